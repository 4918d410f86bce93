// Start at sign-in on Windows: a string value of the current user's Run key. These are the value's
// rules as plain logic; the registry calls belong to the Windows build.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvanta::shell::run_key {

// Under HKEY_CURRENT_USER.
inline constexpr std::string_view kKeyPath = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::string_view kValueName = "Orvanta Agent";

// The kinds of registry value the rules tell apart.
enum class ValueKind { Text, ExpandableText, Other };

// A value as read from the key: its kind and, for text, its data.
struct Value {
  ValueKind kind = ValueKind::Other;
  std::string data;
};

// The value's data: the program's full path between double quotes, with no arguments.
std::string value_data(std::string_view program_path);

// Start at sign-in is on exactly when the value exists and can be read as text.
bool counts_as_on(const std::optional<Value>& value);

// What turning start at sign-in off does to the key.
enum class OffStep {
  Nothing,      // the value counts as off: succeed without touching the key
  DeleteValue,  // delete the value
};
OffStep off_step(const std::optional<Value>& value);

}  // namespace orvanta::shell::run_key
