/*
 * Maps a Windows version pair to a two-character code and leaves it in a global string. Collection
 * clears the probe note, asks the current platform for the version, and supplies a reason when the
 * code is the unknown one; the global is set either way.
 */
#include "identity/probes/os_code.h"

#include <algorithm>
#include <array>

#include "identity/globals.h"
#include "identity/probes/probe_notes.h"

namespace wren {
namespace {

struct OsCodeRow {
  std::uint32_t major;
  std::uint32_t minor;
  const char* code;
};

// 6.2 and 6.3 share "W8" on purpose.
constexpr std::array<OsCodeRow, 8> kOsCodes{{
    {5, 0, "20"},
    {5, 1, "XP"},
    {5, 2, "03"},
    {6, 0, "WV"},
    {6, 1, "W7"},
    {6, 2, "W8"},
    {6, 3, "W8"},
    {10, 0, "W0"},
}};

constexpr const char* kUnknownOsCode = "XX";

}  // namespace

CString OsCodeForVersion(OsVersionPair version) {
  for (const OsCodeRow& row : kOsCodes) {
    // Both numbers must match exactly: 6.1 gives "W7", while 6.4 matches no row and falls through
    // to "XX".
    if (row.major == version.major && row.minor == version.minor) {
      return FromAscii(row.code);
    }
  }
  return FromAscii(kUnknownOsCode);
}

bool IsOsCode(const CString& code) {
  const auto has_code = [&code](const OsCodeRow& row) { return code == FromAscii(row.code); };
  return code == FromAscii(kUnknownOsCode) || std::any_of(kOsCodes.begin(), kOsCodes.end(), has_code);
}

void CollectOsCode() {
  std::string& note = CurrentProbeNotes().os_code;
  note.clear();
  CString osName;
  osName = OsCodeForVersion(CurrentPlatform().OsVersion());
  if (osName == FromAscii(kUnknownOsCode)) {
    NoteIfUnexplained(note, "the operating system is not a Windows version with a code of its own");
  }
  g_strOsCode = osName;
}

}  // namespace wren
