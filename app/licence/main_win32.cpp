/*
 * Hands the wide-character arguments to RunWithWideArguments, whose UTF-8 form of them reaches the
 * command through the lambda; the lambda adds the native system, which the wrapper does not know.
 */
#include <string>

#include "app/console/wide_main.h"
#include "app/licence/licence_system.h"
#include "app/licence/wren_licence_command.h"

int wmain(int argc, wchar_t** argv) {
  return wren::RunWithWideArguments(argc, argv, "wren-licence",
                                    [](int count, const char* const* arguments, std::string& out, std::string& err) {
                                      return wren::RunWrenLicence(count, arguments, wren::NativeLicenceSystem(), out,
                                                                  err);
                                    });
}
