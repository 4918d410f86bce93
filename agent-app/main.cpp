// The desktop program. Its shell (window, tray, single instance) is not in this build yet.
#include <cstdio>

int main() {
  std::fputs("Orvanta Agent: the desktop shell is not in this build yet.\n", stderr);
  return 1;
}
