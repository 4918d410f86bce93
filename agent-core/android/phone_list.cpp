/*
 * Reads the text of adb's devices command in two ways: as the serials of phones that are ready,
 * and as a list of every phone with its state. Both start from phone_lines, which drops everything
 * up to the header; its lines are views into the caller's text, and the results copy what they
 * keep.
 */
#include "android/phone_list.hpp"

#include <algorithm>

#include "android/adb_output.hpp"
#include "base/text.hpp"

namespace orvanta::android {
namespace {

// The lines after the header line, or none when there is no header.
std::vector<std::string_view> phone_lines(std::string_view devices_text) {
  std::vector<std::string_view> lines = output_lines(devices_text);
  const auto header = std::find_if(lines.begin(), lines.end(),
                                   [](std::string_view line) { return line.starts_with("List of devices"); });
  // Without a header nothing can be told apart from start-up notes, so both readers give an empty
  // list.
  if (header == lines.end()) return {};
  return {header + 1, lines.end()};
}

}  // namespace

std::optional<std::string> parse_device_line(std::string_view line) {
  const std::vector<std::string_view> words = output_words(line);
  // The state must match exactly: "emulator-5554 offline" gives none, "emulator-5554 device" gives
  // the serial. Blank lines fail the size test, so device_serials needs no check of its own.
  if (words.size() >= 2 && words[1] == "device") return std::string(words[0]);
  return std::nullopt;
}

std::vector<std::string> device_serials(std::string_view devices_text) {
  std::vector<std::string> serials;
  for (const std::string_view line : phone_lines(devices_text)) {
    if (std::optional<std::string> serial = parse_device_line(line)) serials.push_back(std::move(*serial));
  }
  return serials;
}

std::vector<json::Json> parse_devices(std::string_view devices_text) {
  constexpr std::string_view kModel = "model:";
  std::vector<json::Json> phones;
  for (const std::string_view line : phone_lines(devices_text)) {
    // Phones in other states, such as "unauthorized", stay in the list; only blank lines are
    // dropped.
    if (text::trim(line).empty()) continue;
    const std::vector<std::string_view> words = output_words(line);
    std::string model;
    const auto model_word = std::find_if(words.begin(), words.end(),
                                         [&](std::string_view word) { return word.starts_with(kModel); });
    // "model:Pixel_7_Pro" becomes "Pixel 7 Pro"; a line without such a word gets an empty model.
    if (model_word != words.end()) {
      model = std::string(model_word->substr(kModel.size()));
      std::replace(model.begin(), model.end(), '_', ' ');
    }
    json::Json phone = json::Json::object();
    phone["serial"] = words.empty() ? std::string() : std::string(words[0]);
    phone["state"] = words.size() < 2 ? std::string() : std::string(words[1]);
    phone["model"] = std::move(model);
    phones.push_back(std::move(phone));
  }
  return phones;
}

}  // namespace orvanta::android
