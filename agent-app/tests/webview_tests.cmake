# The web view host against the stand-in WebView2 runtime (webview2_stand_in.cmake), in windows
# on a display of the test's own. The Windows tests of this folder have already made the test
# program from its file name; here it gets the web view and the stand-in's folder.
target_link_libraries(webview_host_windows_test PRIVATE orvanta_webview)
target_compile_definitions(webview_host_windows_test PRIVATE
  WEBVIEW2_STAND_IN_FOLDER="${WEBVIEW2_STAND_IN_FOLDER}")
add_dependencies(webview_host_windows_test webview2_stand_in)
run_on_test_display(webview_host_windows_test)
# Its case without a runtime must not meet the runtime look-up test's registry entry.
set_tests_properties(webview_host_windows_test PROPERTIES RESOURCE_LOCK webview2_runtime_entry)
