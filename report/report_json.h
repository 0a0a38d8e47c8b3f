#pragma once

#include <string>

#include "report/reports.h"

namespace wren {

// The one JSON form of each report: what `wren-code --json` prints, what libwren's wren_report_json gives and
// what Python reads its objects from. Two-space indented, without a final newline. Text that is not UTF-8 (a
// locale name in a reason) comes out with U+FFFD in its place.
std::string ReportJson(const MachineReport& report);
std::string ReportJson(const DecodeReport& report);
std::string ReportJson(const ComparisonReport& report);
std::string ReportJson(const MatchReport& report);

// The key a cause of change has in JSON: "damaged_in_transit", "drive_unreadable_now", ...
const char* CauseKey(ChangeCause cause);

}  // namespace wren
