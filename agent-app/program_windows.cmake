# The Windows program orvanta-agent.exe: its start-up, window, tray, resources and the folder that
# the install step makes, with a zip of it.

# The folder picker, the system's file dialog.
orvanta_library(orvanta_folder_picker
  SOURCES folder_picker_windows.cpp
  DEPS orvanta_shell
  PRIVATE_DEPS ole32 uuid shell32)

# The window, the tray and set-up, over the web views and the pointer ring.
orvanta_library(orvanta_app_windows
  SOURCES app_setup_windows.cpp main_window_windows.cpp start_failure_windows.cpp tray_app_windows.cpp
  DEPS orvanta_shell orvanta_folder_picker orvanta_webview orvanta_pointer_window
  PRIVATE_DEPS dwmapi advapi32 user32)

# The resources through the toolchain's windres: the icon, the version information and the
# manifest (per-monitor DPI awareness, common controls 6, Windows 10 and 11, asInvoker).
# orvanta-agent.ico was made once from tray_icon.png: the 32 x 32 PNG as it is, behind an icon
# file's header and its one directory entry (32 x 32, 32 bits per pixel, the PNG's size, at
# offset 22), which Windows reads since Vista.
enable_language(RC)

# WIN32: the GUI subsystem, so no console window opens; wWinMain with -municode. The main thread
# is the UI thread, where start-up, set-up and the window's work run: its stack is 8 MiB
# (-Wl,--stack; Windows gives 1 MiB by default).
add_executable(orvanta-agent WIN32 main_windows.cpp orvanta-agent.rc)
target_link_libraries(orvanta-agent PRIVATE orvanta_options orvanta_app_windows orvanta_shell ole32)
target_link_options(orvanta-agent PRIVATE -municode -Wl,--stack,8388608)
set_source_files_properties(orvanta-agent.rc PROPERTIES
  OBJECT_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/orvanta-agent.ico;${CMAKE_CURRENT_SOURCE_DIR}/orvanta-agent.manifest")
# The PDF reader, which the agent starts from its own folder.
if(TARGET orvanta-pdf-text)
  add_dependencies(orvanta-agent orvanta-pdf-text)
endif()

# `cmake --install <build> --prefix <dir>` makes <dir>/Orvanta Agent/ with the two programs
# (statically linked: they import only Windows' own DLLs) and then <dir>/orvanta-agent-windows.zip
# of that folder.
set(program_folder "Orvanta Agent")
install(TARGETS orvanta-agent RUNTIME DESTINATION "${program_folder}")
if(TARGET orvanta-pdf-text)
  install(TARGETS orvanta-pdf-text RUNTIME DESTINATION "${program_folder}")
endif()
install(CODE "
  set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  message(STATUS \"Zipping: \${root}/orvanta-agent-windows.zip\")
  file(REMOVE \"\${root}/orvanta-agent-windows.zip\")
  execute_process(COMMAND \"\${CMAKE_COMMAND}\" -E tar cf orvanta-agent-windows.zip --format=zip
                          \"${program_folder}\"
                  WORKING_DIRECTORY \"\${root}\" RESULT_VARIABLE zipped)
  if(NOT zipped EQUAL 0)
    message(FATAL_ERROR \"The zip of the program's folder could not be made.\")
  endif()
")
