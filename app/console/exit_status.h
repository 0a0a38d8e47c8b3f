#pragma once

namespace wren {

// Exit statuses of the command-line programs (wren-code, wren-licence).
inline constexpr int kExitOk = 0;
inline constexpr int kExitCodesDiffer = 1;  // wren-code: the codes differ; wren-licence: the licence does not hold
inline constexpr int kExitUsage = 2;
inline constexpr int kExitOutputFailed = 3;
inline constexpr int kExitNotSignedByKey = 4;  // wren-licence: altered, forged or another key's
// wren-code --repair: the codes are equal, or the licence holds, only as repaired, and the repair changed a
// character that a drive serial may hold itself.
inline constexpr int kExitIfRepairRight = 4;

}  // namespace wren
