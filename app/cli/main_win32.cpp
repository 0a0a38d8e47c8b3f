/*
 * Starts wren-code on Windows by handing the wide arguments to RunWithWideArguments, whose
 * callback runs the command on narrow ones and fills two strings.
 */
#include <string>

#include "app/cli/wren_code_command.h"
#include "app/console/standard_streams.h"
#include "app/console/wide_main.h"
#include "identity/probes/platform.h"

int wmain(int argc, wchar_t** argv) {
  return wren::RunWithWideArguments(argc, argv, "wren-code",
                                    [](int count, const char* const* arguments, std::string& out, std::string& err) {
                                      // Asked before the command runs, because whether the code is
                                      // escaped or exact is settled while the text is built.
                                      const wren::OutputTarget target = wren::IsTerminal(wren::StandardOutput())
                                                                            ? wren::OutputTarget::kTerminal
                                                                            : wren::OutputTarget::kFileOrPipe;
                                      return wren::RunWrenCode(count, arguments, wren::NativePlatform(), target, out,
                                                               err);
                                    });
}
