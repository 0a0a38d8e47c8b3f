#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "identity/ascii.h"
#include "identity/probes/platform.h"
#include "identity/probes/probed_text.h"
#include "identity/substitution_passes.h"

namespace wren {

// The two-character code of a Windows version pair; "XX" for any pair outside the table.
CString OsCodeForVersion(OsVersionPair version);

// True for every code CollectOsCode can leave: the codes of the version table and "XX".
bool IsOsCode(const CString& code);

// True for a character that some OS code holds and the environment passes leave as it is (its letters).
bool IsOsCodeLetter(wchar_t c);

// True when the environment passes keep every letter of these codes and make none of them: the reader takes a
// letter that stands in an OS code for the code, so a code "WN" would read back as "W7" ("7" becomes "N").
constexpr bool OsCodeLettersSurviveThePasses(std::initializer_list<std::string_view> codes) {
  for (const std::string_view code : codes) {
    for (const char letter : code) {
      if (IsAsciiDigit(letter)) {
        continue;  // digits pass one-to-one and are read back
      }
      for (const SubstitutionPass& pass : kEnvironmentPasses) {
        if (pass.searched.find(letter) != std::string_view::npos ||
            pass.replacement.find(letter) != std::string_view::npos) {
          return false;
        }
      }
    }
  }
  return true;
}

// Every OS code, for a person: "20, XP, 03, WV, W7, W8, W0 or XX".
std::string OsCodeList();

// The Windows versions an OS code stands for, in words: "Windows 8 or 8.1 (6.2, 6.3)"; "unknown" for a text
// that is no OS code.
std::string DescribeOsCode(std::string_view os_code);

// The OS code of the machine `platform` describes.
ProbedText CollectOsCode(Platform& platform);

}  // namespace wren
