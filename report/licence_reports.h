#pragma once

#include <optional>
#include <string>
#include <vector>

#include "licence/licence_check.h"
#include "report/reports.h"

namespace wren {

// A check of a licence: its verdict and reason, the licence read, the code it was held against, and, when the
// codes were compared, each piece that differs with both texts and whether the licence tolerates it.
struct LicenceCheckReport {
  LicenceCheck check;
  std::optional<std::string> detail;  // of a check on this machine where its 1.x code counts (LicenceCheckHere)
  std::string current_code;
  std::vector<PieceComparison> differing;
};

LicenceCheckReport ReportLicenceCheck(const LicenceCheck& check, const DecodedMachineCode& current);

// The JSON of a check (`wren-licence check --json`), and of a licence's fields as the file states them, marked
// as not checked (`wren-licence show --json`). Two-space indented, without a final newline.
std::string ReportJson(const LicenceCheckReport& report);
std::string ShownLicenceJson(const Licence& licence);

// The key a verdict has in JSON: "holds", "other_machine", ...
const char* VerdictKey(LicenceVerdict verdict);

}  // namespace wren
