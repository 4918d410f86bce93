// A named pipe among a tree's entries: an entry that is no regular file, which a search must
// pass over without opening it for a read that waits. POSIX puts named pipes in folders;
// Windows has none there (its pipes live under \\.\pipe\), so on Windows nothing is made.
#pragma once

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <string>

#include <gtest/gtest.h>

namespace orvanta::testing {

inline void make_named_pipe_where_folders_hold_them(const std::string& path) {
#ifdef _WIN32
  (void)path;
#else
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
#endif
}

}  // namespace orvanta::testing
