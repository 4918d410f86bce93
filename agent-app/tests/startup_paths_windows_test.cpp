// Start-up's inputs on Windows, read from the real system: the environment as UTF-16 (text of
// every kind, an unpaired surrogate refused where valid Unicode is asked for), COMPUTERNAME into
// the device name, and the known folders into the state folder.
#include <windows.h>
// After windows.h:
#include <knownfolders.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/wide_text_windows.hpp"
#include "device_name.hpp"
#include "startup_paths.hpp"
#include "tests/scoped_variable_windows.hpp"

namespace orvanta::shell {
namespace {

using testing::ScopedVariable;

TEST(StartupPathsWindows, TheEnvironmentIsReadAsUtf16) {
  const EnvLookup env = process_environment();
  const struct {
    std::optional<std::wstring> value;
    std::optional<std::string> read;
  } cases[] = {
      {L"https://cloud.example", "https://cloud.example"},
      {L"", ""},
      {std::nullopt, std::nullopt},
      {L"Zo\u00eb", "Zo\xc3\xab"},
      {L"\u72b6\u614b", "\xe7\x8a\xb6\xe6\x85\x8b"},
      {L"\U0001D11E", "\xf0\x9d\x84\x9e"},
      {std::wstring(5000, L'x'), std::string(5000, 'x')},  // longer than a first guess at its size
  };
  for (const auto& c : cases) {
    const ScopedVariable variable(L"ORVANTA_CLOUD_URL", c.value);
    EXPECT_EQ(env("ORVANTA_CLOUD_URL"), c.read);
    EXPECT_EQ(cloud_url_override(env), c.read);
  }
  // An unpaired surrogate is no valid Unicode: no cloud address override.
  const ScopedVariable unpaired(L"ORVANTA_CLOUD_URL", std::wstring(L"https://a\xD800"));
  ASSERT_TRUE(env("ORVANTA_CLOUD_URL").has_value());
  EXPECT_EQ(cloud_url_override(env), std::nullopt);
}

TEST(StartupPathsWindows, TheDeviceNameIsComputerNameElsePc) {
  const EnvLookup env = process_environment();
  const struct {
    std::optional<std::wstring> computer_name;
    std::string device_name;
  } cases[] = {
      {L"DESK-42", "DESK-42"},
      {L"  desk 42 ", "  desk 42 "},  // kept untrimmed
      {L"Zo\u00eb-PC", "Zo\xc3\xab-PC"},
      {L"   ", "PC"},
      {L"\t", "PC"},
      {L"", "PC"},
      {std::nullopt, "PC"},
      {std::wstring(L"PC-\xDC00"), "PC"},  // not valid Unicode
  };
  for (const auto& c : cases) {
    const ScopedVariable variable(L"COMPUTERNAME", c.computer_name);
    EXPECT_EQ(decide_device_name(env("COMPUTERNAME"), host_name()), c.device_name);
  }
}

TEST(StartupPathsWindows, TheStateFolderLiesInTheKnownLocalAppDataFolder) {
  const std::optional<AccountFolders> folders = account_folders(process_environment());
  ASSERT_TRUE(folders.has_value());
  PWSTR profile = nullptr;
  PWSTR local = nullptr;
  ASSERT_EQ(::SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &profile), S_OK);
  ASSERT_EQ(::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local), S_OK);
  EXPECT_EQ(folders->home, utf8_from_wide(profile));
  EXPECT_EQ(folders->local_data, utf8_from_wide(local));
  EXPECT_EQ(default_state_dir(folders->local_data), utf8_from_wide(local) + "\\Orvanta Agent");
  ASSERT_FALSE(folders->extra_search_folders.empty());
  EXPECT_EQ(folders->extra_search_folders.front(), utf8_from_wide(local) + "\\Microsoft\\WindowsApps");
  EXPECT_EQ(folders->extra_search_folders.back(), utf8_from_wide(profile) + "\\scoop\\shims");
  ::CoTaskMemFree(profile);
  ::CoTaskMemFree(local);
}

}  // namespace
}  // namespace orvanta::shell
