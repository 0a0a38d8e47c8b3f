#pragma once

#include <string>
#include <vector>

#include "identity/probes/platform.h"

namespace wren {

// One warning a setting: "LANG=de_DE.UTF-8 here; the code uses the system's language, en_US.UTF-8; a program
// started without this session's settings (a service, another user's) gets it too, and Wren 1.x used this
// session's (wren-code --legacy)". Never "as every program does": this session's programs follow the variable.
// Characters a terminal would act on are shown as \xHH.
std::vector<std::string> SessionWarnings(const std::vector<IgnoredSessionSetting>& ignored);

}  // namespace wren
