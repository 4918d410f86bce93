// A stand-in File Explorer for the file manager test: writes the command line it was started
// with, as UTF-8, to explorer-command-line.txt beside itself, and ends.
#include <windows.h>

#include <string>

#include "base/wide_text_windows.hpp"

int wmain() {
  std::wstring path(MAX_PATH, L'\0');
  path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  path = path.substr(0, path.rfind(L'\\') + 1) + L"explorer-command-line.txt";
  const std::string bytes = orvanta::utf8_from_wide(::GetCommandLineW());
  const HANDLE file =
      ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(file);
  return 0;
}
