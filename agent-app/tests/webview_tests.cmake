# The web view host against the stand-in WebView2 runtime (webview2_stand_in.cmake), in windows
# that Wine shows on an X server of the test's own. The Windows tests of this folder have already
# made the test program from its file name; here it gets the web view, the stand-in's folder, and
# xvfb-run around the emulator that runs it.
if(TARGET webview_host_windows_test)
  if(XVFB_RUN)
    target_link_libraries(webview_host_windows_test PRIVATE orvanta_webview)
    target_compile_definitions(webview_host_windows_test PRIVATE
      WEBVIEW2_STAND_IN_FOLDER="${WEBVIEW2_STAND_IN_FOLDER}")
    add_dependencies(webview_host_windows_test webview2_stand_in)
    set_target_properties(webview_host_windows_test PROPERTIES CROSSCOMPILING_EMULATOR
      "${XVFB_RUN};-a;-s;-screen 0 1280x800x24 -nolisten tcp;${CMAKE_CROSSCOMPILING_EMULATOR}")
    set_tests_properties(webview_host_windows_test PROPERTIES LABELS windows-display)
  else()
    # Without an X server its windows cannot be made.
    set_target_properties(webview_host_windows_test PROPERTIES EXCLUDE_FROM_ALL TRUE)
    set_tests_properties(webview_host_windows_test PROPERTIES DISABLED TRUE)
  endif()
endif()
