/*
 * Finds both files through environment variables: the script is read whole in one go, while the
 * log stays open for as long as its Log object lives. A missing variable or a file that cannot be
 * opened is no error; the script is then empty and the log silent.
 */
#include <windows.h>

#include <optional>

#include "base/environment.hpp"
#include "base/wide_text_windows.hpp"
#include "webview2_stand_in_files_windows.hpp"

namespace orvanta::shell::stand_in {

std::string script_text() {
  const std::optional<std::string> name = environment_variable("ORVANTA_WEBVIEW_STAND_IN_SCRIPT");
  if (!name) return {};
  // All sharing is allowed, so a test may still write, rename or delete the file meanwhile.
  const platform::UniqueHandle file(::CreateFileW(wide_from_utf8(*name).c_str(), GENERIC_READ,
                                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return {};
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
  return text;
}

Log::Log() {
  const std::optional<std::string> name = environment_variable("ORVANTA_WEBVIEW_STAND_IN_LOG");
  if (!name) return;
  // Appending only: every write lands at the end, also when another program writes there too.
  file_ = platform::UniqueHandle(::CreateFileW(wide_from_utf8(*name).c_str(), FILE_APPEND_DATA,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                               nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

void Log::line(const std::string& text) const {
  if (!file_) return;
  // Text and line end go out in a single write; with two, another writer's line could land between
  // them.
  const std::string line = text + "\n";
  DWORD written = 0;
  ::WriteFile(file_.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace orvanta::shell::stand_in
