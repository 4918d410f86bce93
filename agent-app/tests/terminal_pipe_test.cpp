// Which pipe names are the terminals of the MSYS and Cygwin kind.
#include <gtest/gtest.h>

#include "terminal_pipe.hpp"

namespace orvanta::shell {
namespace {

TEST(TerminalPipe, NamesOfTheTerminalsAreKnownAndOthersAreNot) {
  const struct {
    const char* name;
    bool terminal;
  } cases[] = {
      {"\\msys-1888ae32e00d56aa-pty0-to-master", true},
      {"\\msys-1888ae32e00d56aa-pty12-from-master", true},
      {"\\cygwin-e022582115c10879-pty3-to-master", true},
      {"\\msys-1888ae32e00d56aa-pty0-to-master-nat", true},
      {"\\cygwin-e022582115c10879-pty0-from-master-nat", true},
      {"msys-1888ae32e00d56aa-pty0-to-master", false},   // no leading backslash
      {"\\msys--pty0-to-master", false},                 // no key
      {"\\msys-1888ae32e00d56aa-pty-to-master", false},  // no terminal number
      {"\\msys-1888ae32e00d56aa-ptyx-to-master", false},
      {"\\msys-1888ae32e00d56zz-pty0-to-master", false},  // not hexadecimal
      {"\\msys-1888ae32e00d56aa-pty0-to-master-other", false},
      {"\\msys-1888ae32e00d56aa-pty0", false},
      {"\\MSYS-1888ae32e00d56aa-pty0-to-master", false},
      {"\\Winsock2\\CatalogChangeListener-1a4-0", false},
      {"\\wine-pipe-1234", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(names_terminal_pipe(c.name), c.terminal) << c.name;
}

}  // namespace
}  // namespace orvanta::shell
