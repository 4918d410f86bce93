# What `cmake --install` puts under the install prefix, in the places of the XDG desktop: the
# program in bin/, its entry of the application menu in share/applications/ (written at install
# time, with the installed program's full path) and its icon in the hicolor icon theme. The test
# build is installed only when its component is asked for by name (--component testing).
include(GNUInstallDirs)

install(TARGETS orvanta-agent RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The PDF reader's and the reaper's programs, which the agent starts from its own folder.
foreach(helper orvanta-pdf-text orvanta-reaper)
  if(TARGET ${helper})
    install(TARGETS ${helper} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/tray_icon.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps RENAME orvanta-agent.png)
install(CODE "
  set(ORVANTA_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(ORVANTA_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
  set(ORVANTA_ENTRY_FILE \"${CMAKE_CURRENT_BINARY_DIR}/orvanta-agent.desktop\")
  include(\"${CMAKE_CURRENT_SOURCE_DIR}/install_desktop_entry.cmake\")")

if(TARGET orvanta-agent-testing)
  install(TARGETS orvanta-agent-testing RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    COMPONENT testing EXCLUDE_FROM_ALL)
endif()
