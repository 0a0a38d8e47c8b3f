#pragma once

#include <string>
#include <vector>

#include "identity/probes/platform.h"

namespace wren {

// One warning a setting: "LANG=de_DE.UTF-8 here; the code uses the system's language, en_US.UTF-8, as every
// program on this machine does". Characters a terminal would act on are shown as \xHH.
std::vector<std::string> SessionWarnings(const std::vector<IgnoredSessionSetting>& ignored);

}  // namespace wren
