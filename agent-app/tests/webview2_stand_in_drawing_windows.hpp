// What the stand-in runtime draws of a view, so that tests of the screen can see it: a child
// window of the view's parent at the view's bounds, shown while the view is visible, in the
// view's default background colour when that is opaque, and pure red all over when the page is
// the pointer ring's. A transparent view of any other page draws nothing: the parent's pixels
// stay as they are.
#pragma once

#include <windows.h>

#include <cstdint>

namespace orvanta::shell::stand_in {

struct Colour {
  std::uint8_t a = 255;
  std::uint8_t r = 255;
  std::uint8_t g = 255;
  std::uint8_t b = 255;
};

class Drawing {
 public:
  explicit Drawing(HWND parent);
  Drawing(const Drawing&) = delete;
  Drawing& operator=(const Drawing&) = delete;
  ~Drawing() { close(); }

  void set_parent(HWND parent);
  void set_bounds(RECT bounds);
  void set_visible(bool visible);
  void set_background(Colour colour);
  void set_pointer_page(bool pointer_page);
  // Destroys the window; nothing is drawn after.
  void close();

 private:
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void paint();
  void refresh();

  HWND window_ = nullptr;
  Colour background_;
  bool pointer_page_ = false;
};

}  // namespace orvanta::shell::stand_in
