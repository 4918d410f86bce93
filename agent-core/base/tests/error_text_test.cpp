// The texts of errors of both kinds: an errno (as std::filesystem reports it) and an error of the
// operating system are different numbers with different texts on Windows, the same on POSIX.
#include "base/error_text.hpp"

#include <algorithm>
#include <future>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

namespace orvanta {
namespace {

struct Case {
  std::error_code error;
  // The texts this system may give: Windows' own wording, and Wine's where it words it otherwise.
  std::vector<std::string_view> texts;
};

TEST(ErrorText, EachKindOfErrorGetsItsOwnText) {
  const std::error_code no_state = std::make_error_code(std::future_errc::no_state);
#ifdef _WIN32
  const Case cases[] = {
      {{2, std::generic_category()}, {"No such file or directory (os error 2)"}},
      {{2, std::system_category()},
       {"The system cannot find the file specified. (os error 2)", "File not found. (os error 2)"}},
      {{20, std::generic_category()}, {"Not a directory (os error 20)"}},
      {{5, std::system_category()}, {"Access is denied. (os error 5)", "Access denied. (os error 5)"}},
      {no_state, {"No associated state"}},
  };
#else
  const Case cases[] = {
      {{2, std::generic_category()}, {"No such file or directory (os error 2)"}},
      {{2, std::system_category()}, {"No such file or directory (os error 2)"}},
      {{20, std::generic_category()}, {"Not a directory (os error 20)"}},
      {{5, std::system_category()}, {"Input/output error (os error 5)"}},
      {no_state, {"No associated state"}},
  };
#endif
  for (const Case& c : cases) {
    const std::string text = error_text(c.error);
    EXPECT_TRUE(std::find(c.texts.begin(), c.texts.end(), text) != c.texts.end())
        << c.error.category().name() << " " << c.error.value() << ": " << text;
  }
}

}  // namespace
}  // namespace orvanta
