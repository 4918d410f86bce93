// Start at sign-in through the current user's real Run key: the value written, read back with
// RegGetValueW, and deleted. The value that was there before the test is put back after it.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "autostart.hpp"
#include "base/wide_text_windows.hpp"
#include "run_key.hpp"
#include "startup_paths.hpp"

namespace orvanta::shell {
namespace {

const std::wstring kKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::wstring kValue = L"Orvanta Agent";

struct RegistryValue {
  DWORD type = REG_NONE;
  std::wstring text;  // REG_SZ and REG_EXPAND_SZ
  DWORD number = 0;   // REG_DWORD
};

// The value as RegGetValueW gives it, or nothing when it is not there.
std::optional<RegistryValue> read_value() {
  RegistryValue value;
  DWORD size = 0;
  if (::RegGetValueW(HKEY_CURRENT_USER, kKey.c_str(), kValue.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &value.type,
                     nullptr, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  if (value.type == REG_DWORD) {
    size = sizeof(value.number);
    ::RegGetValueW(HKEY_CURRENT_USER, kKey.c_str(), kValue.c_str(), RRF_RT_REG_DWORD, nullptr, &value.number,
                   &size);
    return value;
  }
  value.text.resize(size / sizeof(wchar_t));
  EXPECT_EQ(
      ::RegGetValueW(HKEY_CURRENT_USER, kKey.c_str(), kValue.c_str(),
                     RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, value.text.data(), &size),
      ERROR_SUCCESS);
  value.text.resize(size / sizeof(wchar_t));
  while (!value.text.empty() && value.text.back() == L'\0') value.text.pop_back();
  return value;
}

void write_value(DWORD type, const void* data, DWORD size) {
  HKEY key = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                              nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(::RegSetValueExW(key, kValue.c_str(), 0, type, static_cast<const BYTE*>(data), size),
            ERROR_SUCCESS);
  ::RegCloseKey(key);
}

void delete_value() { ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey.c_str(), kValue.c_str()); }

void write_text(DWORD type, const std::wstring& text) {
  write_value(type, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

class RunKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    before_ = read_value();
    delete_value();
  }
  void TearDown() override {
    delete_value();
    if (before_ && (before_->type == REG_SZ || before_->type == REG_EXPAND_SZ))
      write_text(before_->type, before_->text);
    if (before_ && before_->type == REG_DWORD) write_value(REG_DWORD, &before_->number, sizeof(DWORD));
  }

  const EnvLookup env = process_environment();
  std::optional<RegistryValue> before_;
};

TEST_F(RunKeyTest, TurningOnWritesTheQuotedProgramPathAndOffDeletesIt) {
  EXPECT_FALSE(autostart_enabled(env));
  // Off while it counts as off: nothing to do.
  EXPECT_TRUE(apply_autostart(env, false));
  EXPECT_EQ(read_value(), std::nullopt);

  ASSERT_TRUE(apply_autostart(env, true));
  const Result<std::string> program = running_program_path();
  ASSERT_TRUE(program);
  EXPECT_TRUE(program->ends_with("autostart_windows_test.exe")) << *program;
  const std::optional<RegistryValue> written = read_value();
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(written->type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(written->text, L"\"" + wide_from_utf8(*program) + L"\"");
  EXPECT_TRUE(autostart_enabled(env));

  // On again refreshes the path over an older one.
  write_text(REG_SZ, L"\"C:\\old\\orvanta-agent.exe\"");
  ASSERT_TRUE(apply_autostart(env, true));
  EXPECT_EQ(read_value()->text, written->text);

  ASSERT_TRUE(apply_autostart(env, false));
  EXPECT_EQ(read_value(), std::nullopt);
  EXPECT_FALSE(autostart_enabled(env));
}

TEST_F(RunKeyTest, TextOfEitherKindCountsAsOnAndAnythingElseAsOff) {
  write_text(REG_EXPAND_SZ, L"%LOCALAPPDATA%\\Programs\\orvanta-agent.exe");
  EXPECT_TRUE(autostart_enabled(env));
  ASSERT_TRUE(apply_autostart(env, false));
  EXPECT_EQ(read_value(), std::nullopt);

  // A value of that name that is not text counts as off, and turning off leaves it in place.
  const DWORD number = 1;
  write_value(REG_DWORD, &number, sizeof(number));
  EXPECT_FALSE(autostart_enabled(env));
  ASSERT_TRUE(apply_autostart(env, false));
  const std::optional<RegistryValue> kept = read_value();
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(kept->number, 1u);
}

}  // namespace
}  // namespace orvanta::shell
