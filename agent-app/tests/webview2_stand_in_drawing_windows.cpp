#include "webview2_stand_in_drawing_windows.hpp"

#include "webview2_stand_in_module_windows.hpp"

namespace orvanta::shell::stand_in {
namespace {

constexpr wchar_t kClassName[] = L"OrvantaWebViewStandInView";

}  // namespace

Drawing::Drawing(HWND parent) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = this_module();
  window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  window_class.lpszClassName = kClassName;
  ::RegisterClassExW(&window_class);
  // Visible from the start, as a view is until it is hidden; at the bounds (none yet) it covers nothing.
  window_ = ::CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0, 0, parent,
                              nullptr, this_module(), nullptr);
  if (window_ != nullptr) ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  refresh();
}

void Drawing::set_parent(HWND parent) {
  if (window_ != nullptr) ::SetParent(window_, parent);
}

void Drawing::set_bounds(RECT bounds) {
  if (window_ == nullptr) return;
  ::MoveWindow(window_, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top,
               TRUE);
  refresh();
}

void Drawing::set_visible(bool visible) {
  if (window_ != nullptr) ::ShowWindow(window_, visible ? SW_SHOWNA : SW_HIDE);
}

void Drawing::set_background(Colour colour) {
  background_ = colour;
  refresh();
}

void Drawing::set_pointer_page(bool pointer_page) {
  pointer_page_ = pointer_page;
  refresh();
}

void Drawing::close() {
  if (window_ == nullptr) return;
  ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  ::DestroyWindow(window_);
  window_ = nullptr;
}

// A window that draws nothing is cut to an empty region, so that it covers none of its
// parent's pixels; one that draws is whole and painted again.
void Drawing::refresh() {
  if (window_ == nullptr) return;
  const bool draws = pointer_page_ || background_.a == 255;
  ::SetWindowRgn(window_, draws ? nullptr : ::CreateRectRgn(0, 0, 0, 0), TRUE);
  ::InvalidateRect(window_, nullptr, TRUE);
}

void Drawing::paint() {
  PAINTSTRUCT paint{};
  const HDC context = ::BeginPaint(window_, &paint);
  const COLORREF colour = pointer_page_ ? RGB(255, 0, 0) : RGB(background_.r, background_.g, background_.b);
  if (pointer_page_ || background_.a == 255) {
    const HBRUSH brush = ::CreateSolidBrush(colour);
    RECT area{};
    ::GetClientRect(window_, &area);
    ::FillRect(context, &area, brush);
    ::DeleteObject(brush);
  }
  ::EndPaint(window_, &paint);
}

LRESULT CALLBACK Drawing::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* drawing = reinterpret_cast<Drawing*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (drawing != nullptr && message == WM_PAINT) {
    drawing->paint();
    return 0;
  }
  if (message == WM_ERASEBKGND) return 1;  // painted whole in WM_PAINT
  return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace orvanta::shell::stand_in
