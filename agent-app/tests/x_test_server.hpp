// An X server of the tests' own (Xvfb) and what the screen tests do on it through a connection of
// their own: a known picture on the root window, a layout of displays, the pointer placed, and a
// small window whose mouse and key events they read.
#pragma once

#include <png.h>
#include <sys/uio.h>
#include <unistd.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "images/picture.hpp"
#include "tests/child_programs.hpp"
#include "tests/desktop_session.hpp"

namespace orvanta::shell::testing {

using namespace std::chrono_literals;

// The test's picture of a desktop: red grows to the right, green downwards, blue in 240-pixel
// checks, with a thin white grid every 120 pixels.
inline void known_pixel(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height,
                        std::uint8_t rgb[3]) {
  rgb[0] = static_cast<std::uint8_t>(x * 255 / std::max<std::uint32_t>(width - 1, 1));
  rgb[1] = static_cast<std::uint8_t>(y * 255 / std::max<std::uint32_t>(height - 1, 1));
  rgb[2] = ((x / 240 + y / 240) % 2) != 0 ? 200 : 40;
  if (x % 120 == 0 || y % 120 == 0) rgb[0] = rgb[1] = rgb[2] = 255;
}

// Writes a 3- or 4-channel picture (red first) as a PNG file, for a person to look at.
inline bool write_png(const std::string& path, const images::Picture& picture) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = picture.width;
  image.height = picture.height;
  image.format = picture.channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, path.c_str(), 0, picture.pixels.data(), 0, nullptr) != 0;
}

struct TestMonitor {
  std::string name;
  bool primary;
  std::int16_t x, y;
  std::uint16_t width, height;
};

class TestXServer {
 public:
  // Starts Xvfb with one screen of `width` x `height`; ok() tells whether it runs.
  TestXServer(std::uint32_t width, std::uint32_t height) : width_(width), height_(height) {
    const std::optional<std::string> xvfb = find_program("Xvfb");
    if (!xvfb) return;
    server_.emplace(std::vector<std::string>{*xvfb, "-displayfd", "1", "-screen", "0",
                                             std::to_string(width) + "x" + std::to_string(height) + "x24",
                                             "-nolisten", "tcp", "-noreset"},
                    EnvChanges{});
    const std::optional<std::string> number = server_->read_line(20s);
    if (!number) return;
    name_ = ":" + *number;
    connection_ = xcb_connect(name_.c_str(), nullptr);
    if (xcb_connection_has_error(connection_) != 0) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    std::free(
        xcb_randr_query_version_reply(connection_, xcb_randr_query_version(connection_, 1, 5), nullptr));
  }

  ~TestXServer() {
    if (connection_ != nullptr) xcb_disconnect(connection_);
  }

  bool ok() const { return connection_ != nullptr && xcb_connection_has_error(connection_) == 0; }
  const std::string& name() const { return name_; }
  xcb_connection_t* connection() const { return connection_; }
  xcb_window_t root() const { return root_; }

  void sync() const {
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  }

  // Ends the X server, as a display that goes away.
  void stop() {
    if (connection_ != nullptr) xcb_disconnect(connection_);
    connection_ = nullptr;
    server_.reset();
  }

  // Paints the known picture as the root window's background.
  void show_known_picture() const {
    show_picture([this](std::uint32_t x, std::uint32_t y, std::uint8_t rgb[3]) {
      known_pixel(x, y, width_, height_, rgb);
    });
  }

  // Paints the root window's background with the colour `pixel(x, y, rgb)` gives each pixel.
  template <typename Pixel>
  void show_picture(Pixel pixel) const {
    const xcb_pixmap_t pixmap = xcb_generate_id(connection_);
    xcb_create_pixmap(connection_, 24, pixmap, root_, static_cast<std::uint16_t>(width_),
                      static_cast<std::uint16_t>(height_));
    const xcb_gcontext_t gc = xcb_generate_id(connection_);
    xcb_create_gc(connection_, gc, pixmap, 0, nullptr);
    // Rows in pieces that stay well inside the largest request the server takes without BIG-REQUESTS.
    const std::uint32_t kRows = std::max<std::uint32_t>(1, 200'000 / (width_ * 4));
    std::vector<std::uint8_t> words(std::size_t{width_} * kRows * 4);
    for (std::uint32_t top = 0; top < height_; top += kRows) {
      const std::uint32_t rows = std::min(kRows, height_ - top);
      for (std::uint32_t y = 0; y < rows; ++y) {
        for (std::uint32_t x = 0; x < width_; ++x) {
          std::uint8_t rgb[3];
          pixel(x, top + y, rgb);
          std::uint8_t* word = &words[(std::size_t{y} * width_ + x) * 4];
          word[0] = rgb[2];
          word[1] = rgb[1];
          word[2] = rgb[0];
          word[3] = 0;
        }
      }
      xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, static_cast<std::uint16_t>(width_),
                    static_cast<std::uint16_t>(rows), 0, static_cast<std::int16_t>(top), 0, 24,
                    static_cast<std::uint32_t>(std::size_t{width_} * rows * 4), words.data());
    }
    xcb_change_window_attributes(connection_, root_, XCB_CW_BACK_PIXMAP, &pixmap);
    xcb_clear_area(connection_, 0, root_, 0, 0, 0, 0);
    xcb_free_gc(connection_, gc);
    xcb_free_pixmap(connection_, pixmap);
    sync();
  }

  // Replaces the displays the server reports (RandR monitors).
  void set_monitors(const std::vector<TestMonitor>& monitors) const {
    for (const TestMonitor& monitor : monitors) {
      Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
          connection_,
          xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(monitor.name.size()),
                          monitor.name.c_str()),
          nullptr));
      xcb_randr_monitor_info_t info{};
      info.name = atom->atom;
      info.primary = monitor.primary ? 1 : 0;
      info.x = monitor.x;
      info.y = monitor.y;
      info.width = monitor.width;
      info.height = monitor.height;
      info.width_in_millimeters = monitor.width / 4;
      info.height_in_millimeters = monitor.height / 4;
      // Sent by hand: this libxcb's own SetMonitor hands the server a vector it never filled in.
      xcb_protocol_request_t request{};
      request.count = 2;
      request.ext = &xcb_randr_id;
      request.opcode = XCB_RANDR_SET_MONITOR;
      request.isvoid = 1;
      xcb_randr_set_monitor_request_t header{};
      header.window = root_;
      iovec parts[4] = {};
      parts[2] = {&header, sizeof header};
      parts[3] = {&info, sizeof info};
      xcb_send_request(connection_, 0, parts + 2, &request);
    }
    sync();
  }

  void warp_pointer(std::int16_t x, std::int16_t y) const {
    xcb_warp_pointer(connection_, XCB_NONE, root_, 0, 0, 0, 0, x, y);
    sync();
  }

  std::pair<std::int16_t, std::int16_t> pointer() const {
    Reply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr));
    return {reply->root_x, reply->root_y};
  }

  // The keyboard's mapping: the symbol of `keycode` at `level` (0 plain, 1 shifted).
  std::uint32_t key_symbol(std::uint8_t keycode, int level = 0) const {
    Reply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, keycode, 1), nullptr));
    if (!mapping || mapping->keysyms_per_keycode <= level) return 0;
    return xcb_get_keyboard_mapping_keysyms(mapping.get())[level];
  }

  // The pixels of a rectangle of the root window, red first.
  images::Picture grab(std::int16_t x, std::int16_t y, std::uint16_t width, std::uint16_t height) const {
    Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(
        connection_, xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, x, y, width, height, ~0u),
        nullptr));
    images::Picture picture{width, height, 3, false, {}};
    if (!image) return picture;
    const std::uint8_t* words = xcb_get_image_data(image.get());
    for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
      picture.pixels.insert(picture.pixels.end(), {words[i * 4 + 2], words[i * 4 + 1], words[i * 4]});
    }
    return picture;
  }

 private:
  struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
  };
  template <typename T>
  using Reply = std::unique_ptr<T, FreeReply>;

  std::uint32_t width_;
  std::uint32_t height_;
  std::optional<ChildProgram> server_;
  std::string name_;
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
};

// One mouse or key event that reached the test's window.
struct SeenEvent {
  std::uint8_t
      type;  // XCB_BUTTON_PRESS, XCB_BUTTON_RELEASE, XCB_KEY_PRESS, XCB_KEY_RELEASE, XCB_MOTION_NOTIFY
  std::uint8_t detail;  // the button or key code
  std::int16_t x, y;    // in the window
  std::uint16_t state;  // the modifiers and buttons held
};

// A plain window of the test's own at a fixed place, with the keyboard's focus, whose mouse and
// key events are read over a connection of its own.
class EventWindow {
 public:
  EventWindow(const std::string& display, std::int16_t x, std::int16_t y, std::uint16_t width,
              std::uint16_t height) {
    connection_ = xcb_connect(display.c_str(), nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    window_ = xcb_generate_id(connection_);
    const std::uint32_t values[] = {screen->white_pixel, 1,
                                    XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                        XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE |
                                        XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, x, y, width, height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(connection_, window_);
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window_, XCB_CURRENT_TIME);
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  }
  ~EventWindow() { xcb_disconnect(connection_); }
  EventWindow(const EventWindow&) = delete;
  EventWindow& operator=(const EventWindow&) = delete;

  // Every mouse and key event until none came for `quiet`.
  std::vector<SeenEvent> events(std::chrono::milliseconds quiet = 300ms) {
    std::vector<SeenEvent> seen;
    auto last = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - last < quiet) {
      xcb_generic_event_t* event = xcb_poll_for_event(connection_);
      if (event == nullptr) {
        std::this_thread::sleep_for(5ms);
        continue;
      }
      last = std::chrono::steady_clock::now();
      const std::uint8_t type = event->response_type & 0x7F;
      if (type == XCB_BUTTON_PRESS || type == XCB_BUTTON_RELEASE || type == XCB_KEY_PRESS ||
          type == XCB_KEY_RELEASE || type == XCB_MOTION_NOTIFY) {
        // Button, key and motion events share their layout.
        const auto* input = reinterpret_cast<const xcb_button_press_event_t*>(event);
        seen.push_back({type, input->detail, input->event_x, input->event_y, input->state});
      }
      std::free(event);
    }
    return seen;
  }

 private:
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t window_ = 0;
};

}  // namespace orvanta::shell::testing
