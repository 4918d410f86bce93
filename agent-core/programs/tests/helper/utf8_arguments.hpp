// The arguments of a stand-in program as UTF-8 texts, on every system: on Windows they are read
// from the wide command line (the narrow argv is in the ANSI code page) by the C runtime's rules,
// elsewhere they are argv. Header-only, for programs that link nothing of ours.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace orvanta::testing {

// A command line split into its words as the C runtime reads it, from its documented rules: the
// program up to the next double quote when it starts with one (no escapes), else up to a blank;
// then words separated by blanks and tabs, where 2n backslashes before a double quote stand for n
// and the quote opens or closes a quoted part, 2n+1 for n and a literal quote, and any other
// backslashes for themselves.
template <typename Char>
std::vector<std::basic_string<Char>> split_like_c_runtime(std::basic_string_view<Char> line) {
  const auto blank = [](Char c) { return c == Char(' ') || c == Char('\t'); };
  std::vector<std::basic_string<Char>> words;
  std::size_t at = 0;
  if (!line.empty() && line[0] == Char('"')) {
    const std::size_t close = line.find(Char('"'), 1);
    words.emplace_back(line.substr(1, close == line.npos ? line.npos : close - 1));
    at = close == line.npos ? line.size() : close + 1;
  } else {
    while (at < line.size() && !blank(line[at])) ++at;
    words.emplace_back(line.substr(0, at));
  }
  for (;;) {
    while (at < line.size() && blank(line[at])) ++at;
    if (at >= line.size()) return words;
    std::basic_string<Char> word;
    bool in_quotes = false;
    while (at < line.size() && (in_quotes || !blank(line[at]))) {
      std::size_t backslashes = 0;
      while (at < line.size() && line[at] == Char('\\')) {
        ++backslashes;
        ++at;
      }
      if (at < line.size() && line[at] == Char('"')) {
        word.append(backslashes / 2, Char('\\'));
        if (backslashes % 2 == 1) {
          word += Char('"');
        } else {
          in_quotes = !in_quotes;
        }
        ++at;
      } else {
        word.append(backslashes, Char('\\'));
        if (at < line.size() && (in_quotes || !blank(line[at]))) word += line[at++];
      }
    }
    words.push_back(word);
  }
}

#ifdef _WIN32
inline std::string utf8_of(std::wstring_view wide) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                         nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr,
                        nullptr);
  return text;
}
#endif

// Every argument, the program's own name first.
inline std::vector<std::string> utf8_arguments([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
#ifdef _WIN32
  std::vector<std::string> args;
  for (const std::wstring& word : split_like_c_runtime(std::wstring_view(::GetCommandLineW()))) {
    args.push_back(utf8_of(word));
  }
  return args;
#else
  return std::vector<std::string>(argv, argv + argc);
#endif
}

// The path that UTF-8 text names.
inline std::filesystem::path path_of(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// The path as UTF-8 text.
inline std::string text_of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace orvanta::testing
