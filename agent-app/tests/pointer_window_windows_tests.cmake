# The pointer ring's window on a display of its own (Wine on an Xvfb that xvfb-run starts around
# the run), over the stand-in web view runtime.
if(XVFB_RUN AND NOT ORVANTA_FUZZ)
  # The Windows tests' list may have made the test already, as a plain Wine program.
  if(NOT TARGET pointer_window_windows_test)
    orvanta_test(pointer_window_windows_test SOURCES pointer_window_windows_test.cpp
      DEPS orvanta_shell orvanta_testing)
  endif()
  target_link_libraries(pointer_window_windows_test PRIVATE orvanta_pointer_window)
  add_dependencies(pointer_window_windows_test webview2_stand_in)
  set_target_properties(pointer_window_windows_test PROPERTIES CROSSCOMPILING_EMULATOR
    "${XVFB_RUN};-a;-s;-screen 0 1280x800x24 -nolisten tcp;${CMAKE_CROSSCOMPILING_EMULATOR}")
  set_tests_properties(pointer_window_windows_test PROPERTIES LABELS windows-display
    ENVIRONMENT "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER=${WEBVIEW2_STAND_IN_FOLDER}")
endif()
