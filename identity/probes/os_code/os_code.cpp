/*
 * Translates Windows versions into two-character codes and codes back into words, all from one
 * table, so recognition, listing and description follow any row added to it. Collection asks the
 * platform for a version and gives the unknown code with a reason when there is no version or no
 * row fits. A compile-time check guards the table against codes that would not read back.
 */
#include "identity/probes/os_code/os_code.h"

#include <algorithm>
#include <array>

#include "identity/ascii.h"

namespace wren {
namespace {

// One row per code: the versions it stands for are major.first_minor to major.last_minor.
struct OsCodeRow {
  const char* code;
  std::uint32_t major;
  std::uint32_t first_minor;
  std::uint32_t last_minor;
  const char* windows;
};

// 6.2 and 6.3 share "W8" on purpose.
constexpr std::array<OsCodeRow, 7> kOsCodes{{
    {"20", 5, 0, 0, "Windows 2000"},
    {"XP", 5, 1, 1, "Windows XP"},
    {"03", 5, 2, 2, "Windows Server 2003 or XP x64"},
    {"WV", 6, 0, 0, "Windows Vista or Server 2008"},
    {"W7", 6, 1, 1, "Windows 7 or Server 2008 R2"},
    {"W8", 6, 2, 3, "Windows 8 or 8.1"},
    {"W0", 10, 0, 0, "Windows 10 or 11"},
}};

constexpr const char* kUnknownOsCode = "XX";
constexpr const char* kUnknownOsWords = "another system: an unknown Windows version, or not Windows";

// A row added to the table with a letter the environment passes make ("WN") would read back as another code:
// the build refuses it.
constexpr bool EveryOsCodeReadsBack() {
  for (const OsCodeRow& row : kOsCodes) {
    if (!OsCodeLettersSurviveThePasses({row.code})) {
      return false;
    }
  }
  return OsCodeLettersSurviveThePasses({kUnknownOsCode});
}
// The unknown code is checked as well, since it is emitted like the others but has no row.
static_assert(EveryOsCodeReadsBack(), "every OS code, and the unknown one, reads back as itself");

}  // namespace

CString OsCodeForVersion(OsVersionPair version) {
  for (const OsCodeRow& row : kOsCodes) {
    // Both ends of the minor range count: 6.3 lies within 2 to 3 and gives "W8", while 6.4 gives
    // "XX".
    if (row.major == version.major && version.minor >= row.first_minor && version.minor <= row.last_minor) {
      return FromAscii(row.code);
    }
  }
  return FromAscii(kUnknownOsCode);
}

bool IsOsCode(const CString& code) {
  const auto has_code = [&code](const OsCodeRow& row) { return code == FromAscii(row.code); };
  return code == FromAscii(kUnknownOsCode) || std::any_of(kOsCodes.begin(), kOsCodes.end(), has_code);
}

bool IsOsCodeLetter(wchar_t c) {
  const auto holds = [c](const char* code) {
    // The bound of two relies on each code having two characters. Digits are left out, so "W7"
    // contributes only 'W' and "20" contributes nothing.
    return std::any_of(code, code + 2, [c](char k) { return !IsAsciiDigit(k) && static_cast<wchar_t>(k) == c; });
  };
  return holds(kUnknownOsCode) || std::any_of(kOsCodes.begin(), kOsCodes.end(),
                                              [&holds](const OsCodeRow& row) { return holds(row.code); });
}

std::string OsCodeList() {
  std::string list;
  for (const OsCodeRow& row : kOsCodes) {
    list += std::string(row.code) + ", ";
  }
  // Drops the ", " after the last row; the table must not be empty, or the subtraction would wrap.
  list.resize(list.size() - 2);
  return list + " or " + kUnknownOsCode;
}

std::string DescribeOsCode(std::string_view os_code) {
  if (os_code == kUnknownOsCode) {
    return kUnknownOsWords;
  }
  for (const OsCodeRow& row : kOsCodes) {
    if (os_code == row.code) {
      std::string versions;
      // Writes out each minor version in the range, so "W8" ends in "(6.2, 6.3)".
      for (std::uint32_t minor = row.first_minor; minor <= row.last_minor; ++minor) {
        versions += (versions.empty() ? "" : ", ") + std::to_string(row.major) + "." + std::to_string(minor);
      }
      return std::string(row.windows) + " (" + versions + ")";
    }
  }
  return "unknown";
}

ProbedText CollectOsCode(Platform& platform) {
  const std::optional<OsVersionPair> version = platform.WindowsVersion();
  CString osName;
  // A missing version and an unlisted one both become "XX" and share the reason below.
  osName = version ? OsCodeForVersion(*version) : FromAscii(kUnknownOsCode);
  if (osName == FromAscii(kUnknownOsCode)) {
    return {osName, "the operating system is not a Windows version with a code of its own"};
  }
  return {osName, ""};
}

}  // namespace wren
