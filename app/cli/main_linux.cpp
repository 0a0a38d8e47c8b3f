#include <csignal>
#include <string>

#include "app/console/standard_streams.h"
#include "app/cli/wren_code_command.h"
#include "identity/probes/platform.h"

int main(int argc, char** argv) {
  // A reader that went away (wren-code | head -c0) is a write error to report, not a signal that kills silently.
  std::signal(SIGPIPE, SIG_IGN);
  std::string out;
  std::string err;
  const wren::OutputTarget target =
      wren::IsTerminal(wren::StandardOutput()) ? wren::OutputTarget::kTerminal : wren::OutputTarget::kFileOrPipe;
  const int status = wren::RunWrenCode(argc, argv, wren::NativePlatform(), target, out, err);
  return wren::WriteOutput(wren::StandardOutput(), wren::StandardError(), out, err, status, "wren-code");
}
