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

  // A segment of at least `size` bytes (and not far more), attached by the server and kept for
  // the next grab; false when none can be had.
  bool ensure_segment(std::size_t size) {
    if (segment.memory != nullptr && segment.size >= size && segment.size <= size + size / 2) return true;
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

namespace {

// `pixels` holding the `size` bytes at `bytes`; memory far larger than that is let go first.
void fill(std::vector<std::uint8_t>& pixels, const std::uint8_t* bytes, std::size_t size) {
  if (pixels.capacity() > size + size / 2) std::vector<std::uint8_t>().swap(pixels);
  pixels.assign(bytes, bytes + size);
}

}  // namespace

Status<> XDisplay::grab_into(const DisplayArea& area, Picture& picture) {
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
      fill(picture.pixels, static_cast<const std::uint8_t*>(parts_->segment.memory), size);
      return done;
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
  fill(picture.pixels, xcb_get_image_data(image.get()), size);
  return done;
}

std::optional<Point> XDisplay::pointer() {
  Reply<xcb_query_pointer_reply_t> pointer(xcb_query_pointer_reply(
      parts_->connection, xcb_query_pointer(parts_->connection, parts_->screen->root), nullptr));
  if (!pointer || pointer->same_screen == 0) return std::nullopt;
  return Point{pointer->root_x, pointer->root_y};
}

// The keyboard's mapping as this connection last set or read it, and what it holds pressed.
struct XInput::Keys {
  std::uint8_t min_keycode = 0;
  std::uint8_t per_keycode = 0;
  std::vector<xcb_keysym_t> symbols;  // per_keycode per key code from min_keycode
  std::vector<std::uint8_t> held_keys;
  std::vector<std::uint8_t> held_buttons;

  std::size_t key_count() const { return per_keycode == 0 ? 0 : symbols.size() / per_keycode; }
  xcb_keysym_t symbol(std::size_t key, std::size_t level) const { return symbols[key * per_keycode + level]; }

  // The key code and level (0 plain, 1 shifted) of the keyboard's own keys that carry `wanted`;
  // lent keys are left to the lending.
  std::optional<std::pair<std::uint8_t, int>> find(xcb_keysym_t wanted, const KeyLending& lending) const {
    for (int level = 0; level < std::min<int>(2, per_keycode); ++level) {
      for (std::size_t key = 0; key < key_count(); ++key) {
        const auto code = static_cast<std::uint8_t>(min_keycode + key);
        if (symbol(key, static_cast<std::size_t>(level)) == wanted && !lending.is_lent(code)) {
          return std::pair{code, level};
        }
      }
    }
    return std::nullopt;
  }

  void set(std::uint8_t keycode, const std::vector<xcb_keysym_t>& now) {
    std::copy(now.begin(), now.end(), symbols.begin() + (keycode - min_keycode) * per_keycode);
  }
};

namespace {

// The keyboard's whole mapping as the X server has it now.
Result<Reply<xcb_get_keyboard_mapping_reply_t>> keyboard_mapping(xcb_connection_t* connection) {
  const xcb_setup_t* setup = xcb_get_setup(connection);
  const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
  xcb_generic_error_t* error = nullptr;
  Reply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
      connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, count), &error));
  if (!mapping) return fail(failure_text(connection, error, "the keyboard's mapping"));
  return mapping;
}

Status<> change_key(xcb_connection_t* connection, std::uint8_t keycode, std::uint8_t per_keycode,
                    const std::vector<xcb_keysym_t>& symbols) {
  xcb_generic_error_t* error = xcb_request_check(
      connection, xcb_change_keyboard_mapping_checked(connection, 1, keycode, per_keycode, symbols.data()));
  if (error != nullptr || xcb_connection_has_error(connection) != 0) {
    return fail(failure_text(connection, error, "a change of the keyboard's mapping"));
  }
  return done;
}

}  // namespace

XInput::XInput(std::unique_ptr<XDisplay> display, std::unique_ptr<Keys> keys,
               std::shared_ptr<KeyLending> lending)
    : display_(std::move(display)), keys_(std::move(keys)), lending_(std::move(lending)) {}

Result<std::unique_ptr<XInput>> XInput::open(const std::string& name, std::shared_ptr<KeyLending> lending) {
  ASSIGN_OR_RETURN(std::unique_ptr<XDisplay> display, XDisplay::connect(name));
  xcb_connection_t* connection = display->parts_->connection;
  if (!has_extension(connection, &xcb_test_id)) return fail("the X server offers no synthetic input (XTEST)");
  ASSIGN_OR_RETURN(const Reply<xcb_get_keyboard_mapping_reply_t> mapping, keyboard_mapping(connection));
  auto keys = std::make_unique<Keys>();
  keys->min_keycode = xcb_get_setup(connection)->min_keycode;
  keys->per_keycode = mapping->keysyms_per_keycode;
  const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
  keys->symbols.assign(symbols, symbols + xcb_get_keyboard_mapping_keysyms_length(mapping.get()));
  std::vector<std::uint8_t> empty;
  for (std::size_t key = 0; key < keys->key_count(); ++key) {
    bool none = true;
    for (std::size_t level = 0; level < keys->per_keycode; ++level)
      none = none && keys->symbol(key, level) == 0;
    // Key codes 8 to 255 only: XTEST cannot press others.
    if (none && keys->min_keycode + key >= 8 && keys->min_keycode + key <= 255) {
      empty.push_back(static_cast<std::uint8_t>(keys->min_keycode + key));
    }
  }
  const Keys& read = *keys;
  lending->read_keyboard(
      std::move(empty),
      [&read](std::uint8_t code) -> std::uint32_t {
        const std::size_t key = code - read.min_keycode;
        return code >= read.min_keycode && key < read.key_count() && read.per_keycode > 0
                   ? read.symbol(key, 0)
                   : 0;
      },
      Clock::now());
  return std::unique_ptr<XInput>(new XInput(std::move(display), std::move(keys), std::move(lending)));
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
    // A round trip, so that all of it is done before the connection closes. Lent keys stay lent:
    // programs may not have read their presses yet.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
  }
}

void XInput::give_back_quiet_keys(const std::string& name, KeyLending& lending) {
  const std::vector<KeyLending::Loan> loans = lending.take_quiet(Clock::now());
  if (loans.empty()) return;
  Result<std::unique_ptr<XDisplay>> display = XDisplay::connect(name);
  if (!display) {
    lending.given_back(loans, false);
    return;
  }
  xcb_connection_t* connection = (*display)->parts_->connection;
  Result<Reply<xcb_get_keyboard_mapping_reply_t>> mapping = keyboard_mapping(connection);
  if (!mapping) {
    lending.given_back(loans, false);
    return;
  }
  const std::uint8_t per_keycode = (*mapping)->keysyms_per_keycode;
  const std::uint8_t min_keycode = xcb_get_setup(connection)->min_keycode;
  const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping->get());
  const std::vector<xcb_keysym_t> nothing(per_keycode, 0);
  std::vector<KeyLending::Loan> emptied;
  std::vector<KeyLending::Loan> others;  // changed by another program meanwhile, or refused
  for (const KeyLending::Loan& loan : loans) {
    const bool ours = per_keycode > 0 && symbols[(loan.key - min_keycode) * per_keycode] == loan.symbol;
    (ours && change_key(connection, loan.key, per_keycode, nothing) ? emptied : others).push_back(loan);
  }
  lending.given_back(emptied, true);
  lending.given_back(others, false);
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

Result<std::variant<std::uint8_t, XInput::Clock::time_point>> XInput::lend_keys(
    std::uint32_t symbol, std::u32string_view upcoming) {
  // The next characters the keyboard lacks get spare keys now too: fewer changes of the mapping,
  // each of which every program fetches again.
  std::vector<std::uint32_t> wanted{symbol};
  for (const char32_t c : upcoming) {
    if (wanted.size() > 0xFF) break;  // more than there are key codes
    const std::uint32_t next = key_for_character(c);
    if (!keys_->find(next, *lending_) && std::find(wanted.begin(), wanted.end(), next) == wanted.end())
      wanted.push_back(next);
  }
  const KeyLending::Taken taken = lending_->take(wanted, Clock::now());
  if (taken.loans.empty()) {
    if (taken.wait_until) return std::variant<std::uint8_t, Clock::time_point>(*taken.wait_until);
    return fail("the keyboard has no spare key for this character");
  }
  xcb_connection_t* connection = display_->parts_->connection;
  for (const KeyLending::Loan& loan : taken.loans) {
    std::vector<xcb_keysym_t> symbols(keys_->per_keycode, 0);
    symbols[0] = loan.symbol;
    if (symbols.size() > 1) symbols[1] = loan.symbol;
    if (Status<> changed = change_key(connection, loan.key, keys_->per_keycode, symbols); !changed) {
      lending_->mapped(taken.loans, false, Clock::now());
      return fail(std::move(changed).error());
    }
    keys_->set(loan.key, symbols);
  }
  // Programs hear of the new mapping before the press that follows it, and look the key up
  // afresh when they take that press from their queue: no wait is needed here.
  lending_->mapped(taken.loans, true, Clock::now());
  return std::variant<std::uint8_t, Clock::time_point>(taken.loans.front().key);
}

Result<std::uint8_t> XInput::press_key(std::uint32_t symbol) {
  std::optional<std::uint8_t> key = lending_->press_lent(symbol, Clock::now());
  if (!key) {
    if (const auto found = keys_->find(symbol, *lending_)) key = found->first;
  }
  while (!key) {
    ASSIGN_OR_RETURN(const auto lent, lend_keys(symbol, {}));
    if (const auto* code = std::get_if<std::uint8_t>(&lent)) {
      key = *code;
    } else {
      std::this_thread::sleep_until(std::get<Clock::time_point>(lent));
    }
  }
  TRY(fake(XCB_KEY_PRESS, *key));
  keys_->held_keys.push_back(*key);
  return *key;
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

Result<std::optional<XInput::Clock::time_point>> XInput::type_character(char32_t c,
                                                                        std::u32string_view upcoming) {
  const std::uint32_t symbol = key_for_character(c);
  if (const std::optional<std::uint8_t> lent = lending_->press_lent(symbol, Clock::now())) {
    TRY(tap(*lent));
    return std::optional<Clock::time_point>();
  }
  const std::optional<std::pair<std::uint8_t, int>> found = keys_->find(symbol, *lending_);
  if (!found) {
    ASSIGN_OR_RETURN(const auto lent, lend_keys(symbol, upcoming));
    if (const auto* again = std::get_if<Clock::time_point>(&lent))
      return std::optional<Clock::time_point>(*again);
    TRY(tap(std::get<std::uint8_t>(lent)));
    return std::optional<Clock::time_point>();
  }
  if (found->second == 0) {
    TRY(tap(found->first));
    return std::optional<Clock::time_point>();
  }
  ASSIGN_OR_RETURN(const std::uint8_t shift, press_key(XK_Shift_L));
  Status<> typed = tap(found->first);
  Status<> released = release_key(shift);
  if (!typed) return fail(std::move(typed).error());
  if (!released) return fail(std::move(released).error());
  return std::optional<Clock::time_point>();
}

}  // namespace orvanta::shell
