// A stand-in for the PDF reader's program in the tests of what happens when it misbehaves. Built
// twice: as orvanta_test_pdf_hang it never ends, as orvanta_test_pdf_crash it dies of a fault.
// Both first write their process id to the file that ORVANTA_STAND_IN_PID_FILE names, if any.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main() {
  if (const char* pid_file = std::getenv("ORVANTA_STAND_IN_PID_FILE")) {
    const std::string part = std::string(pid_file) + ".part";
    std::ofstream(part) << ::getpid() << "\n";
    std::rename(part.c_str(), pid_file);
  }
#ifdef ORVANTA_STAND_IN_CRASH
  ::raise(SIGSEGV);
#endif
  for (;;) ::pause();
}
