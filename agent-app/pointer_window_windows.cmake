# The pointer ring's window on Windows: a layered click-through window cut to the ring's outline,
# showing the ring page in a web view of its own.
orvanta_library(orvanta_pointer_window
  SOURCES pointer_window_windows.cpp
  DEPS orvanta_webview orvanta_shell
  PRIVATE_DEPS dwmapi gdi32 user32)
