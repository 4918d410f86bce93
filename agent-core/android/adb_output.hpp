// Reading what adb printed: its output as text, as lines and as words, and the words a failing
// run gives for itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "android/adb_runner.hpp"

namespace orvanta::android {

// Standard output decoded as UTF-8 (U+FFFD for bad bytes), white space removed from its end only.
std::string output_text(const AdbOutput& output);

// The lines of a text: split at line feeds, a carriage return just before a line feed dropped;
// an empty text has no lines and a final line feed adds none.
std::vector<std::string_view> output_lines(std::string_view text);

// The pieces of a text between the characters for which `is_break` holds; empty pieces dropped.
std::vector<std::string_view> split_words(std::string_view text, bool (*is_break)(char32_t));

// The words of a text, split at Unicode white space; empty pieces dropped.
std::vector<std::string_view> output_words(std::string_view text);

// The texts joined with the separator between them.
std::string joined(const std::vector<std::string>& texts, std::string_view separator);

// What a failing run said: its standard error when there is one, else its output text.
std::string failure_message(const AdbOutput& output);

// The same, or a sentence saying adb gave no reason when it said nothing at all.
std::string failure_words(const AdbOutput& output);

}  // namespace orvanta::android
