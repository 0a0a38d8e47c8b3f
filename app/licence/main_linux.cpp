#include <csignal>
#include <string>

#include "app/console/standard_streams.h"
#include "app/licence/licence_system.h"
#include "app/licence/wren_licence_command.h"

int main(int argc, char** argv) {
  // A reader that went away is a write error to report, not a signal that kills silently.
  std::signal(SIGPIPE, SIG_IGN);
  std::string out;
  std::string err;
  const int status = wren::RunWrenLicence(argc, argv, wren::NativeLicenceSystem(), out, err);
  return wren::WriteOutput(wren::StandardOutput(), wren::StandardError(), out, err, status, "wren-licence");
}
