// A program that reads the keyboard through Xlib, as Tk and other older toolkits do: a window
// with the keyboard's focus that turns each key press into text with Xutf8LookupString (through
// an input context of Xlib's own input method) and writes it on a line of its own. It refreshes
// its keyboard mapping on MappingNotify, and may take a while over each key (as a busy program
// does), so that the keys wait in its queue meanwhile.
//
//   xlib_typing_client DISPLAY MILLISECONDS_PER_KEY
// Writes "ready" once its window has the focus.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: xlib_typing_client DISPLAY MILLISECONDS_PER_KEY\n");
    return 2;
  }
  std::setlocale(LC_ALL, "C.UTF-8");
  XSetLocaleModifiers("@im=none");
  Display* display = XOpenDisplay(argv[1]);
  if (display == nullptr) {
    std::fprintf(stderr, "cannot open display %s\n", argv[1]);
    return 1;
  }
  const std::chrono::milliseconds per_key(std::atoi(argv[2]));
  const Window root = DefaultRootWindow(display);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.event_mask = KeyPressMask | KeyReleaseMask | FocusChangeMask;
  const Window window = XCreateWindow(display, root, 0, 0, 300, 200, 0, CopyFromParent, InputOutput,
                                      CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
  XMapRaised(display, window);
  XSync(display, False);
  XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
  XSync(display, False);

  XIM method = XOpenIM(display, nullptr, nullptr, nullptr);
  XIC context = method != nullptr ? XCreateIC(method, XNInputStyle, XIMPreeditNothing | XIMStatusNothing,
                                              XNClientWindow, window, XNFocusWindow, window, nullptr)
                                  : nullptr;
  if (context == nullptr) {
    std::fprintf(stderr, "no input context\n");
    return 1;
  }
  XSetICFocus(context);
  std::printf("ready\n");
  std::fflush(stdout);

  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (XFilterEvent(&event, None) != 0) continue;
    if (event.type == MappingNotify) {
      XRefreshKeyboardMapping(&event.xmapping);
      continue;
    }
    if (event.type != KeyPress) continue;
    std::this_thread::sleep_for(per_key);
    char text[64];
    KeySym symbol = NoSymbol;
    Status status = 0;
    const int length = Xutf8LookupString(context, &event.xkey, text, sizeof text - 1, &symbol, &status);
    if (length > 0 && (status == XLookupChars || status == XLookupBoth)) {
      std::printf("%.*s\n", length, text);
      std::fflush(stdout);
    }
  }
}
