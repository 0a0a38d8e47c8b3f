#include <csignal>
#include <iostream>

#include "app/cli/wren_code_command.h"

int main(int argc, char** argv) {
  // A reader that went away (wren-code | head -c0) is a write error to report, not a signal that kills silently.
  std::signal(SIGPIPE, SIG_IGN);
  return wren::RunWrenCode(argc, argv, std::cout, std::cerr);
}
