// Reading the output of adb's devices command, plain and with -l: the serials of the phones that
// are ready, and the list of phones with their state and model.
//
// Lines before the first one that begins with "List of devices" (the notes of a server that is
// starting) are ignored, and that header too; every later line describes one phone: its serial,
// its state ("device" when it is ready) and, with -l, words of the form key:value.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"

namespace orvanta::android {

// The serial of a line whose second word is exactly "device"; nothing for any other line.
std::optional<std::string> parse_device_line(std::string_view line);

// The serials of the ready phones in the plain devices output, in its order; none without a
// header line.
std::vector<std::string> device_serials(std::string_view devices_text);

// One {"serial", "state", "model"} object per phone line of the devices -l output, in its order;
// blank lines are skipped. The model is the first word starting with "model:", after those six
// characters, with each underscore turned into a blank.
std::vector<json::Json> parse_devices(std::string_view devices_text);

}  // namespace orvanta::android
