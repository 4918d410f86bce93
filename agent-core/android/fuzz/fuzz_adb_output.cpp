// Reads arbitrary bytes as what adb printed, the way the Android tools read it: the phone lists,
// the screen dump summary and the shell command checks give their values, never a crash, and
// keep their limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "android/adb_output.hpp"
#include "android/phone_list.hpp"
#include "android/shell_quoting.hpp"
#include "android/shell_tools.hpp"
#include "android/ui_dump.hpp"
#include "base/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvanta::android;
  const AdbOutput output{std::string(reinterpret_cast<const char*>(data), size), "", true};
  const std::string text = output_text(output);
  if (!orvanta::text::is_valid_utf8(text)) std::abort();

  for (const std::string& serial : device_serials(text)) {
    if (serial.empty()) std::abort();
  }
  (void)parse_devices(text);

  const std::vector<std::string> lines = summarize_ui_dump(text);
  if (lines.size() > kMaxDumpLines) std::abort();
  for (const std::string& line : lines) {
    if (!line.starts_with("tap (") && !line.starts_with("no bounds")) std::abort();
  }

  (void)check_shell_command(text);
  const std::string quoted = shell_quote(text);
  if (quoted.size() < 2 || quoted.front() != '\'' || quoted.back() != '\'') std::abort();
  return 0;
}
