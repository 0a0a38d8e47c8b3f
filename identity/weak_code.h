#pragma once

#include <string>
#include <vector>

#include "identity/machine_code.h"

namespace wren {

// Why a press's code may name a kind of machine rather than one machine: no drive serial (the hardware half is
// then the processor model alone), a loopback or default address, the default language. One short sentence
// each, for a vendor's licence server; the code itself is unchanged.
std::vector<std::string> WeakCodeWarnings(const PressRows& rows);

}  // namespace wren
