# The web views of the main window and the pointer ring, the command bridge over web messages and
# the page files served from the program.
orvanta_library(orvanta_webview
  SOURCES
    webview_environment_windows.cpp webview_host_windows.cpp webview_page_files_windows.cpp
    webview_text_windows.cpp
  DEPS orvanta_shell orvanta_webview2_runtime
  PRIVATE_DEPS ole32 shlwapi user32)
