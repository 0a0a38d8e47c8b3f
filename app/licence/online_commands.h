#pragma once

#include <string>

#include "app/licence/licence_command_line.h"
#include "app/licence/licence_system.h"

namespace wren {

// wren-licence activate, renew and ensure, over libwren-online. Exit status of activate and renew: 0 a licence
// was written, 1 refused, 3 try again later (queued, not reachable, 429), 2 usage; of ensure: 0 the product may
// run (licensed, renewed, offline), 1 it may not, 2 usage. The order key is read from a file or standard input,
// and never shown.
int RunOnlineCommand(const Command& command, LicenceSystem& system, std::string& out, std::string& err);

}  // namespace wren
