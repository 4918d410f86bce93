# The pointer ring's window on a display of the test's own, over the stand-in web view runtime.
# The Windows tests of this folder have already made the test program from its file name.
target_link_libraries(pointer_window_windows_test PRIVATE orvanta_pointer_window)
add_dependencies(pointer_window_windows_test webview2_stand_in)
run_on_test_display(pointer_window_windows_test)
set_tests_properties(pointer_window_windows_test PROPERTIES
  ENVIRONMENT "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER=${WEBVIEW2_STAND_IN_FOLDER}")
