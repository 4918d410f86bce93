# The runtime's look-up and the call of its entry, against a dummy of the runtime's library laid
# out as a fixed-version runtime folder is (EBWebView\x64\EmbeddedBrowserWebView.dll).
set(webview2_dummy_folder ${CMAKE_CURRENT_BINARY_DIR}/webview2_dummy_runtime)
add_library(webview2_dummy_runtime SHARED webview2_dummy_runtime.cpp)
target_link_libraries(webview2_dummy_runtime PRIVATE orvanta_options)
target_include_directories(webview2_dummy_runtime PRIVATE ${PROJECT_SOURCE_DIR}/agent-app)
set_target_properties(webview2_dummy_runtime PROPERTIES
  OUTPUT_NAME EmbeddedBrowserWebView PREFIX ""
  RUNTIME_OUTPUT_DIRECTORY ${webview2_dummy_folder}/EBWebView/x64
  ARCHIVE_OUTPUT_DIRECTORY ${webview2_dummy_folder})
# The test itself is made by the Windows tests' list (its name ends in _windows_test); it gets the
# runtime's library and the dummy here.
target_link_libraries(webview2_runtime_windows_test PRIVATE orvanta_webview2_runtime)
target_compile_definitions(webview2_runtime_windows_test PRIVATE
  WEBVIEW2_DUMMY_FOLDER="${webview2_dummy_folder}")
add_dependencies(webview2_runtime_windows_test webview2_dummy_runtime)
# The test writes the runtime's entry of the account's registry (the Wine prefix is shared): the
# tests that must find no runtime there do not run meanwhile.
set_tests_properties(webview2_runtime_windows_test PROPERTIES RESOURCE_LOCK webview2_runtime_entry)
