// The person's text of an error that a std::error_code carries. An errno (generic_category, as
// std::filesystem reports most errors) and an error of the operating system (system_category) are
// different numbers on Windows: each is described by its own source.
#pragma once

#include <string>
#include <system_error>

namespace orvanta {

// An errno: the C runtime's text (strerror), then " (os error N)". An error of the operating
// system: the system's text (strerror on POSIX, FormatMessageW on Windows), then " (os error N)".
// An error of any other category: that category's message.
std::string error_text(const std::error_code& error);

}  // namespace orvanta
