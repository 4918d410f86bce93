# The WebView2 runtime as the program finds and starts it: the interfaces it uses, declared here,
# and the look-up of the installed runtime's library.
orvanta_library(orvanta_webview2_runtime
  SOURCES webview2_runtime_windows.cpp
  DEPS orvanta_platform orvanta_base
  PRIVATE_DEPS advapi32 ole32)
target_include_directories(orvanta_webview2_runtime PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
