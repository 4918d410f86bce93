// Byte searches over large texts (the developer file tool's grep). Where the C library has its
// vectorised searches (glibc's memmem and memrchr) they do the work; elsewhere the standard
// library's.
#pragma once

#include <cstddef>
#include <string_view>

namespace orvanta::bytes {

// The offset of the first `needle` in `text` at or after `from`; npos when there is none
// (`from` past the end included). An empty needle is found at `from`.
std::size_t find(std::string_view text, std::string_view needle, std::size_t from = 0);

// The offset of the last `byte` in text[from, to); npos when there is none. Needs from <= to <=
// text.size().
std::size_t find_last(std::string_view text, char byte, std::size_t from, std::size_t to);

}  // namespace orvanta::bytes
