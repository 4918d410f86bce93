// Entries of a test tree that are no regular files and that only some systems put in a folder.
// A named pipe must be passed over without being opened for a read that waits: POSIX puts named
// pipes in folders, Windows has none there (its pipes live under \\.\pipe\). Symbolic links: POSIX
// makes them; Wine makes none (and Windows only with a privilege), so there a tree holds none.
#pragma once

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/path_text.hpp"

namespace orvanta::testing {

#ifdef _WIN32
inline constexpr bool kLinksAreMade = false;
#else
inline constexpr bool kLinksAreMade = true;
#endif

inline void make_named_pipe_where_folders_hold_them(const std::string& path) {
#ifdef _WIN32
  (void)path;
#else
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
#endif
}

// A link at `link` to `target` where links are made; nothing elsewhere.
inline void make_link_where_links_are_made(const std::string& target, const std::string& link) {
  if (kLinksAreMade)
    std::filesystem::create_symlink(platform::path_from_utf8(target), platform::path_from_utf8(link));
}

}  // namespace orvanta::testing
