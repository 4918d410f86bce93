#include "screen_x11.hpp"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>
#include <thread>
#include <utility>

#include "key_symbols.hpp"
#include "platform/host_fs.hpp"

#define XK_MISCELLANY
#include <X11/keysymdef.h>

namespace orvanta::shell {

using images::Picture;
using screen::Point;

namespace {

struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

std::string connection_error_text(int code) {
  switch (code) {
    case XCB_CONN_ERROR: return "the connection to the X server broke (the server may have gone away)";
    case XCB_CONN_CLOSED_EXT_NOTSUPPORTED: return "the X server lacks an extension this needs";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT: return "there was not enough memory";
    case XCB_CONN_CLOSED_REQ_LEN_EXCEED: return "a request was too long for the X server";
    case XCB_CONN_CLOSED_PARSE_ERR: return "the display name could not be read";
    case XCB_CONN_CLOSED_INVALID_SCREEN: return "the X server has no such screen";
    default: return "the connection to the X server failed (" + std::to_string(code) + ")";
  }
}

// Why a request gave no reply: the server's error, or the broken connection.
std::string failure_text(xcb_connection_t* connection, xcb_generic_error_t* error, std::string_view what) {
  std::string text;
  if (error != nullptr) {
    text = "the X server refused " + std::string(what) + " (error " + std::to_string(error->error_code) + ")";
    std::free(error);
  } else {
    text = connection_error_text(xcb_connection_has_error(connection));
  }
  return text;
}

bool has_extension(xcb_connection_t* connection, xcb_extension_t* extension) {
  const xcb_query_extension_reply_t* data = xcb_get_extension_data(connection, extension);
  return data != nullptr && data->present != 0;
}

constexpr std::chrono::milliseconds kLentKeySettle{60};

// The shared memory segment that screen grabs land in.
struct SharedSegment {
  xcb_shm_seg_t id = 0;
  void* memory = nullptr;
  std::size_t size = 0;
};

}  // namespace

struct XDisplay::Parts {
  xcb_connection_t* connection = nullptr;
  xcb_screen_t* screen = nullptr;
  bool randr_monitors = false;
  bool shm = false;
  bool blue_first = true;
  std::optional<std::string> unreadable_pixels;  // why the root's pixels cannot be read
  SharedSegment segment;

  ~Parts() {
    drop_segment();
    if (connection != nullptr) xcb_disconnect(connection);
  }

  void drop_segment() {
    if (segment.memory == nullptr) return;
    if (xcb_connection_has_error(connection) == 0) xcb_shm_detach(connection, segment.id);
    ::shmdt(segment.memory);
    segment = {};
  }

  // A segment of at least `size` bytes, attached by the server; false when none can be had.
  bool ensure_segment(std::size_t size) {
    if (segment.memory != nullptr && segment.size >= size) return true;
    drop_segment();
    const int id = ::shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0) return false;
    void* memory = ::shmat(id, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {
      ::shmctl(id, IPC_RMID, nullptr);
      return false;
    }
    const xcb_shm_seg_t seg = xcb_generate_id(connection);
    xcb_generic_error_t* error = xcb_request_check(
        connection, xcb_shm_attach_checked(connection, seg, static_cast<std::uint32_t>(id), 0));
    // Marked for removal at once: it goes when both sides have let go of it.
    ::shmctl(id, IPC_RMID, nullptr);
    if (error != nullptr || xcb_connection_has_error(connection) != 0) {
      std::free(error);
      ::shmdt(memory);
      return false;
    }
    segment = {seg, memory, size};
    return true;
  }
};

XDisplay::XDisplay(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
XDisplay::~XDisplay() = default;

Result<std::unique_ptr<XDisplay>> XDisplay::connect(const std::string& name) {
  const char* from_environment = std::getenv("DISPLAY");
  const std::string shown = !name.empty() ? name : from_environment != nullptr ? from_environment : "";
  if (shown.empty()) return fail("no X display is set (DISPLAY is empty)");
  int screen_number = 0;
  auto parts = std::make_unique<Parts>();
  parts->connection = xcb_connect(shown.c_str(), &screen_number);
  if (const int error = xcb_connection_has_error(parts->connection); error != 0) {
    return fail("the X display '" + shown + "' could not be reached: " + connection_error_text(error));
  }
  const xcb_setup_t* setup = xcb_get_setup(parts->connection);
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
  for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) return fail("the X display '" + shown + "' has no such screen");
  parts->screen = screens.data;

  if (has_extension(parts->connection, &xcb_randr_id)) {
    Reply<xcb_randr_query_version_reply_t> version(xcb_randr_query_version_reply(
        parts->connection, xcb_randr_query_version(parts->connection, 1, 5), nullptr));
    parts->randr_monitors = version && (version->major_version > 1 ||
                                        (version->major_version == 1 && version->minor_version >= 5));
  }
  if (has_extension(parts->connection, &xcb_shm_id)) {
    Reply<xcb_shm_query_version_reply_t> version(
        xcb_shm_query_version_reply(parts->connection, xcb_shm_query_version(parts->connection), nullptr));
    parts->shm = version != nullptr;
  }

  // The root's pixels are read as 32-bit words with red, green and blue in one byte each.
  std::uint8_t bits_per_pixel = 0;
  for (xcb_format_iterator_t format = xcb_setup_pixmap_formats_iterator(setup); format.rem > 0;
       xcb_format_next(&format)) {
    if (format.data->depth == parts->screen->root_depth) bits_per_pixel = format.data->bits_per_pixel;
  }
  std::uint32_t red_mask = 0;
  std::uint32_t blue_mask = 0;
  for (xcb_depth_iterator_t depth = xcb_screen_allowed_depths_iterator(parts->screen); depth.rem > 0;
       xcb_depth_next(&depth)) {
    for (xcb_visualtype_iterator_t visual = xcb_depth_visuals_iterator(depth.data); visual.rem > 0;
         xcb_visualtype_next(&visual)) {
      if (visual.data->visual_id == parts->screen->root_visual) {
        red_mask = visual.data->red_mask;
        blue_mask = visual.data->blue_mask;
      }
    }
  }
  const bool words = bits_per_pixel == 32 && setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
  if (words && red_mask == 0xFF0000u && blue_mask == 0xFFu) {
    parts->blue_first = true;
  } else if (words && red_mask == 0xFFu && blue_mask == 0xFF0000u) {
    parts->blue_first = false;
  } else {
    parts->unreadable_pixels = "the display's pixels (depth " + std::to_string(parts->screen->root_depth) +
                               ", " + std::to_string(bits_per_pixel) +
                               " bits) are in a form this program cannot read";
  }
  return std::unique_ptr<XDisplay>(new XDisplay(std::move(parts)));
}

bool XDisplay::broken() const { return xcb_connection_has_error(parts_->connection) != 0; }

Result<DisplayArea> XDisplay::primary_area() {
  xcb_connection_t* connection = parts_->connection;
  const xcb_window_t root = parts_->screen->root;
  if (parts_->randr_monitors) {
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_randr_get_monitors_reply_t> monitors(
        xcb_randr_get_monitors_reply(connection, xcb_randr_get_monitors(connection, root, 1), &error));
    if (!monitors) return fail(failure_text(connection, error, "the list of displays"));
    std::optional<DisplayArea> first;
    for (xcb_randr_monitor_info_iterator_t monitor = xcb_randr_get_monitors_monitors_iterator(monitors.get());
         monitor.rem > 0; xcb_randr_monitor_info_next(&monitor)) {
      const DisplayArea area{monitor.data->x, monitor.data->y, monitor.data->width, monitor.data->height};
      if (monitor.data->primary != 0) return area;
      if (!first) first = area;
    }
    if (first) return *first;
  } else {
    // Without the list of displays: the whole screen, after a round trip that finds a broken link.
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, root), &error));
    if (!geometry) return fail(failure_text(connection, error, "the screen's size"));
    return DisplayArea{0, 0, geometry->width, geometry->height};
  }
  return DisplayArea{0, 0, parts_->screen->width_in_pixels, parts_->screen->height_in_pixels};
}

Result<Picture> XDisplay::grab(const DisplayArea& area) {
  if (parts_->unreadable_pixels) return fail(*parts_->unreadable_pixels);
  if (area.width == 0 || area.height == 0) return fail("the display has no pixels");
  if (area.width > 0x7FFF || area.height > 0x7FFF) return fail("the display is too large to read");
  xcb_connection_t* connection = parts_->connection;
  const xcb_window_t root = parts_->screen->root;
  const auto x = static_cast<std::int16_t>(std::clamp<std::int32_t>(area.x, -0x8000, 0x7FFF));
  const auto y = static_cast<std::int16_t>(std::clamp<std::int32_t>(area.y, -0x8000, 0x7FFF));
  const auto width = static_cast<std::uint16_t>(area.width);
  const auto height = static_cast<std::uint16_t>(area.height);
  const std::size_t size = std::size_t{area.width} * area.height * 4;

  Picture picture;
  picture.width = area.width;
  picture.height = area.height;
  picture.channels = 4;
  picture.bgr = parts_->blue_first;
  if (parts_->shm && parts_->ensure_segment(size)) {
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_shm_get_image_reply_t> image(
        xcb_shm_get_image_reply(connection,
                                xcb_shm_get_image(connection, root, x, y, width, height, ~0u,
                                                  XCB_IMAGE_FORMAT_Z_PIXMAP, parts_->segment.id, 0),
                                &error));
    if (image && image->size == size) {
      const auto* bytes = static_cast<const std::uint8_t*>(parts_->segment.memory);
      picture.pixels.assign(bytes, bytes + size);
      return picture;
    }
    std::free(error);
    if (xcb_connection_has_error(connection) != 0)
      return fail(connection_error_text(xcb_connection_has_error(connection)));
    // The shared segment did not serve; the plain request below says why, if anything is wrong.
    parts_->drop_segment();
    parts_->shm = false;
  }
  xcb_generic_error_t* error = nullptr;
  Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(
      connection, xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, x, y, width, height, ~0u),
      &error));
  if (!image) return fail(failure_text(connection, error, "to hand over the screen's pixels"));
  if (static_cast<std::size_t>(xcb_get_image_data_length(image.get())) != size) {
    return fail("the X server handed over pixels of another size");
  }
  const std::uint8_t* bytes = xcb_get_image_data(image.get());
  picture.pixels.assign(bytes, bytes + size);
  return picture;
}

std::optional<Point> XDisplay::pointer() {
  Reply<xcb_query_pointer_reply_t> pointer(xcb_query_pointer_reply(
      parts_->connection, xcb_query_pointer(parts_->connection, parts_->screen->root), nullptr));
  if (!pointer || pointer->same_screen == 0) return std::nullopt;
  return Point{pointer->root_x, pointer->root_y};
}

// The keyboard's mapping as this connection last set or read it, and what was pressed or lent.
struct XInput::Keys {
  std::uint8_t min_keycode = 0;
  std::uint8_t per_keycode = 0;
  std::vector<xcb_keysym_t> symbols;  // per_keycode per key code from min_keycode
  std::vector<std::uint8_t> spare;    // key codes without any symbol, lent in turn
  std::size_t next_spare = 0;
  std::set<std::uint8_t> lent;
  std::vector<std::uint8_t> held_keys;
  std::vector<std::uint8_t> held_buttons;

  std::size_t key_count() const { return per_keycode == 0 ? 0 : symbols.size() / per_keycode; }
  xcb_keysym_t symbol(std::size_t key, std::size_t level) const { return symbols[key * per_keycode + level]; }

  // The key code and level (0 plain, 1 shifted) that carry `wanted`.
  std::optional<std::pair<std::uint8_t, int>> find(xcb_keysym_t wanted) const {
    for (int level = 0; level < std::min<int>(2, per_keycode); ++level) {
      for (std::size_t key = 0; key < key_count(); ++key) {
        if (symbol(key, static_cast<std::size_t>(level)) == wanted) {
          return std::pair{static_cast<std::uint8_t>(min_keycode + key), level};
        }
      }
    }
    return std::nullopt;
  }
};

XInput::XInput(std::unique_ptr<XDisplay> display, std::unique_ptr<Keys> keys)
    : display_(std::move(display)), keys_(std::move(keys)) {}

Result<std::unique_ptr<XInput>> XInput::open(const std::string& name) {
  ASSIGN_OR_RETURN(std::unique_ptr<XDisplay> display, XDisplay::connect(name));
  xcb_connection_t* connection = display->parts_->connection;
  if (!has_extension(connection, &xcb_test_id)) return fail("the X server offers no synthetic input (XTEST)");
  const xcb_setup_t* setup = xcb_get_setup(connection);
  auto keys = std::make_unique<Keys>();
  keys->min_keycode = setup->min_keycode;
  const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
  xcb_generic_error_t* error = nullptr;
  Reply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
      connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, count), &error));
  if (!mapping) return fail(failure_text(connection, error, "the keyboard's mapping"));
  keys->per_keycode = mapping->keysyms_per_keycode;
  const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
  keys->symbols.assign(symbols, symbols + xcb_get_keyboard_mapping_keysyms_length(mapping.get()));
  for (std::size_t key = 0; key < keys->key_count(); ++key) {
    bool empty = true;
    for (std::size_t level = 0; level < keys->per_keycode; ++level)
      empty = empty && keys->symbol(key, level) == 0;
    // Key codes 8 to 255 only: XTEST cannot press others.
    if (empty && keys->min_keycode + key >= 8 && keys->min_keycode + key <= 255) {
      keys->spare.push_back(static_cast<std::uint8_t>(keys->min_keycode + key));
    }
  }
  return std::unique_ptr<XInput>(new XInput(std::move(display), std::move(keys)));
}

XInput::~XInput() {
  xcb_connection_t* connection = display_->parts_->connection;
  if (xcb_connection_has_error(connection) == 0) {
    const xcb_window_t root = display_->parts_->screen->root;
    for (auto key = keys_->held_keys.rbegin(); key != keys_->held_keys.rend(); ++key) {
      xcb_test_fake_input(connection, XCB_KEY_RELEASE, *key, XCB_CURRENT_TIME, root, 0, 0, 0);
    }
    for (auto button = keys_->held_buttons.rbegin(); button != keys_->held_buttons.rend(); ++button) {
      xcb_test_fake_input(connection, XCB_BUTTON_RELEASE, *button, XCB_CURRENT_TIME, root, 0, 0, 0);
    }
    const std::vector<xcb_keysym_t> nothing(keys_->per_keycode, 0);
    for (const std::uint8_t key : keys_->lent) {
      xcb_change_keyboard_mapping(connection, 1, key, keys_->per_keycode, nothing.data());
    }
    // A round trip, so that all of it is done before the connection closes.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
  }
}

Status<> XInput::fake(std::uint8_t type, std::uint8_t detail, std::int16_t x, std::int16_t y) {
  xcb_connection_t* connection = display_->parts_->connection;
  xcb_generic_error_t* error =
      xcb_request_check(connection, xcb_test_fake_input_checked(connection, type, detail, XCB_CURRENT_TIME,
                                                                display_->parts_->screen->root, x, y, 0));
  if (error != nullptr || xcb_connection_has_error(connection) != 0) {
    return fail(failure_text(connection, error, "the input"));
  }
  return done;
}

Status<> XInput::move_to(std::int32_t x, std::int32_t y) {
  return fake(XCB_MOTION_NOTIFY, 0, static_cast<std::int16_t>(std::clamp<std::int32_t>(x, -0x8000, 0x7FFF)),
              static_cast<std::int16_t>(std::clamp<std::int32_t>(y, -0x8000, 0x7FFF)));
}

Status<> XInput::press_button(std::uint8_t button) {
  TRY(fake(XCB_BUTTON_PRESS, button));
  keys_->held_buttons.push_back(button);
  return done;
}

Status<> XInput::release_button(std::uint8_t button) {
  auto& held = keys_->held_buttons;
  if (const auto at = std::find(held.begin(), held.end(), button); at != held.end()) held.erase(at);
  return fake(XCB_BUTTON_RELEASE, button);
}

Result<std::uint8_t> XInput::map_spare_key(std::uint32_t symbol) {
  if (keys_->spare.empty()) return fail("the keyboard has no spare key for this character");
  // From the highest key code down, as other tools that lend keys do.
  const std::uint8_t key = keys_->spare[keys_->spare.size() - 1 - keys_->next_spare++ % keys_->spare.size()];
  std::vector<xcb_keysym_t> symbols(keys_->per_keycode, 0);
  symbols[0] = symbol;
  if (symbols.size() > 1) symbols[1] = symbol;
  xcb_connection_t* connection = display_->parts_->connection;
  xcb_generic_error_t* error = xcb_request_check(
      connection,
      xcb_change_keyboard_mapping_checked(connection, 1, key, keys_->per_keycode, symbols.data()));
  if (error != nullptr || xcb_connection_has_error(connection) != 0) {
    return fail(failure_text(connection, error, "a change of the keyboard's mapping"));
  }
  keys_->lent.insert(key);
  std::copy(symbols.begin(), symbols.end(),
            keys_->symbols.begin() + (key - keys_->min_keycode) * keys_->per_keycode);
  return key;
}

Result<std::uint8_t> XInput::lend_keys(std::uint32_t symbol, std::u32string_view upcoming) {
  ASSIGN_OR_RETURN(const std::uint8_t key, map_spare_key(symbol));
  // The next characters the keyboard lacks get spare keys now too, so that one wait serves them all.
  std::vector<std::uint32_t> lent{symbol};
  for (const char32_t c : upcoming) {
    if (lent.size() >= keys_->spare.size()) break;
    const std::uint32_t next = key_for_character(c);
    if (keys_->find(next) || std::find(lent.begin(), lent.end(), next) != lent.end()) continue;
    TRY(map_spare_key(next));
    lent.push_back(next);
  }
  // Applications learn of a new mapping from an event they handle in their own time (GTK
  // refreshes its keymap lazily): they get a moment before the keys come.
  std::this_thread::sleep_for(kLentKeySettle);
  return key;
}

Result<std::uint8_t> XInput::press_key(std::uint32_t symbol) {
  std::uint8_t key = 0;
  if (const auto found = keys_->find(symbol)) {
    key = found->first;
  } else {
    ASSIGN_OR_RETURN(key, lend_keys(symbol, {}));
  }
  TRY(fake(XCB_KEY_PRESS, key));
  keys_->held_keys.push_back(key);
  return key;
}

Status<> XInput::release_key(std::uint8_t keycode) {
  auto& held = keys_->held_keys;
  if (const auto at = std::find(held.rbegin(), held.rend(), keycode); at != held.rend())
    held.erase(std::next(at).base());
  return fake(XCB_KEY_RELEASE, keycode);
}

Status<> XInput::tap(std::uint8_t keycode) {
  TRY(fake(XCB_KEY_PRESS, keycode));
  return fake(XCB_KEY_RELEASE, keycode);
}

Status<> XInput::type_character(char32_t c, std::u32string_view upcoming) {
  const std::uint32_t symbol = key_for_character(c);
  const std::optional<std::pair<std::uint8_t, int>> found = keys_->find(symbol);
  if (!found) {
    ASSIGN_OR_RETURN(const std::uint8_t lent, lend_keys(symbol, upcoming));
    return tap(lent);
  }
  if (found->second == 0) return tap(found->first);
  ASSIGN_OR_RETURN(const std::uint8_t shift, press_key(XK_Shift_L));
  Status<> typed = tap(found->first);
  Status<> released = release_key(shift);
  if (!typed) return typed;
  return released;
}

}  // namespace orvanta::shell
