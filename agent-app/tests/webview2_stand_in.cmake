# The stand-in WebView2 runtime: a library of our own in the layout of an installed runtime's
# folder, which the Windows program's tests give it in place of the real one (the real runtime is
# a browser that cannot run under Wine). It plays the page from a script and logs what the
# program asked of it; see webview2_stand_in_script.hpp.
add_library(webview2_stand_in SHARED
  webview2_stand_in.def
  webview2_stand_in_controller_windows.cpp
  webview2_stand_in_drawing_windows.cpp
  webview2_stand_in_entry_windows.cpp
  webview2_stand_in_events_windows.cpp
  webview2_stand_in_files_windows.cpp
  webview2_stand_in_loop_windows.cpp
  webview2_stand_in_player.cpp
  webview2_stand_in_runtime_windows.cpp
  webview2_stand_in_script.cpp
  webview2_stand_in_text.cpp
  webview2_stand_in_view_windows.cpp)
target_link_libraries(webview2_stand_in PRIVATE orvanta_options orvanta_base orvanta_programs ole32 gdi32 user32)
target_include_directories(webview2_stand_in PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/..)
set_target_properties(webview2_stand_in PROPERTIES
  OUTPUT_NAME EmbeddedBrowserWebView
  PREFIX ""
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/webview2-stand-in/EBWebView/x64
  ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/webview2-stand-in)
# The folder to give the program as WEBVIEW2_BROWSER_EXECUTABLE_FOLDER.
set(WEBVIEW2_STAND_IN_FOLDER ${CMAKE_CURRENT_BINARY_DIR}/webview2-stand-in)

# Its own test loads the library and draws its views.
target_compile_definitions(webview2_stand_in_windows_test PRIVATE
  WEBVIEW2_STAND_IN_FOLDER="${WEBVIEW2_STAND_IN_FOLDER}")
target_link_libraries(webview2_stand_in_windows_test PRIVATE shlwapi ole32)
add_dependencies(webview2_stand_in_windows_test webview2_stand_in)
run_on_test_display(webview2_stand_in_windows_test)
