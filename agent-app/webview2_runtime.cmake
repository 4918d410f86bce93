# The WebView2 runtime as the program finds and starts it: the interfaces it uses, declared here,
# and the look-up of the installed runtime's library.
