#pragma once

#include <string>

#include "app/licence/licence_system.h"

namespace wren {

// The wren-licence command: parses `argv`, asks `system` for files, the time and this machine's code where the
// command needs them, appends its answer to `out` and diagnostics to `err`, and returns the exit status (0 the
// licence holds or the command did its work, 1 a genuine licence that does not hold here, 2 a usage error or a
// file that is not a licence or key, 4 a licence this key did not sign). The secret key never reaches `out` or
// `err`.
int RunWrenLicence(int argc, const char* const* argv, LicenceSystem& system, std::string& out, std::string& err);

}  // namespace wren
