#pragma once

#include <string>

#include "identity/machine_code_reader.h"
#include "licence/legacy_check.h"
#include "licence/licence_check.h"

namespace wren {

// A check's answer for a person or as JSON, and its exit status. `current` is the code the licence was held
// against (this machine's, where a licence of 1.x may hold through its 1.x code).
int PrintCheck(const LicenceCheckHere& here, const DecodedMachineCode& current, const std::string& file, bool as_json,
               std::string& out, std::string& err);

// A licence's fields, marked as not checked.
void PrintShown(const Licence& licence, bool as_json, std::string& out);

}  // namespace wren
