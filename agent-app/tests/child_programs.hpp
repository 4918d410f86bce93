// Starting real programs in the shell's tests, on the system the tests run on.
#pragma once

#ifdef _WIN32
#include "tests/child_programs_windows.hpp"
#else
#include "tests/child_programs_posix.hpp"
#endif
