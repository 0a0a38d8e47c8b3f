#include "identity/probes/language.h"

#include <cstdio>

#include "identity/globals.h"
#include "identity/probes/platform.h"
#include "identity/probes/probe_notes.h"

namespace wren {

CString LanguageText(std::optional<std::uint16_t> language_id) {
  if (!language_id) {
    return FromAscii(kDefaultLanguage);
  }
  char digits[8] = {};
  std::snprintf(digits, sizeof digits, "%x", static_cast<unsigned int>(*language_id));
  return FromAscii(digits);
}

void CollectLanguage() {
  std::string& note = CurrentProbeNotes().language;
  note.clear();
  g_strLanguage = FromAscii(kDefaultLanguage);
  const std::optional<std::uint16_t> language_id = CurrentPlatform().SystemDefaultLanguage();
  if (!language_id) {
    NoteIfUnexplained(note, "the system language has no Windows language identifier");
  }
  const CString strTest = LanguageText(language_id);
  g_strLanguage = strTest;
}

}  // namespace wren
