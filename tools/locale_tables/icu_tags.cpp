// Prints, for each POSIX locale name on standard input, the BCP-47 tags it could have on Windows: language,
// script and country; language and country; language and script; then the identifier ICU's canonical form has;
// and the script CLDR's likely subtags give, where glibc writes the locale in another one. The script is the one
// the modifier names, else the one glibc's own data for the locale is written in (the letters of its month and
// day names), else CLDR's likely one. CLDR's language aliases apply (tl is fil).
// Run by make_reference_table.py.
#include <unicode/uloc.h>
#include <unicode/uscript.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

namespace {

// The script of the first letter in the LC_TIME section of glibc's source for a locale (its <Uxxxx> symbols),
// following "copy"; empty when there is none.
std::string GlibcScript(const std::string& file, int depth = 0) {
  std::ifstream source("/usr/share/i18n/locales/" + file);
  std::string line;
  bool in_time = false;
  while (std::getline(source, line)) {
    if (line.rfind("LC_TIME", 0) == 0) {
      in_time = true;
      continue;
    }
    if (!in_time) {
      continue;
    }
    if (line.rfind("END LC_TIME", 0) == 0) {
      break;
    }
    if (const std::size_t copy = line.find("copy \""); copy != std::string::npos && depth < 4) {
      const std::size_t end = line.find('"', copy + 6);
      return GlibcScript(line.substr(copy + 6, end - copy - 6), depth + 1);
    }
    for (std::size_t at = line.find("<U"); at != std::string::npos; at = line.find("<U", at + 2)) {
      const std::string digits = line.substr(at + 2, line.find('>', at) - at - 2);
      const auto c = static_cast<UChar32>(std::stoul(digits, nullptr, 16));
      UErrorCode status = U_ZERO_ERROR;
      const UScriptCode script = uscript_getScript(c, &status);
      if (U_SUCCESS(status) && script != USCRIPT_COMMON && script != USCRIPT_INHERITED &&
          script != USCRIPT_UNKNOWN) {
        return uscript_getShortName(script);
      }
    }
  }
  return "";
}

}  // namespace

int main() {
  std::string name;
  while (std::getline(std::cin, name)) {
    std::string rest = name, modifier, territory;
    if (auto at = rest.find('@'); at != std::string::npos) { modifier = rest.substr(at + 1); rest.resize(at); }
    if (auto dot = rest.find('.'); dot != std::string::npos) rest.resize(dot);
    std::string language = rest;
    if (auto u = rest.find('_'); u != std::string::npos) { territory = rest.substr(u + 1); language = rest.substr(0, u); }
    if (language == "tl") language = "fil";
    char likely[ULOC_FULLNAME_CAPACITY] = {}, found[ULOC_SCRIPT_CAPACITY] = {};
    UErrorCode likely_status = U_ZERO_ERROR;
    uloc_addLikelySubtags((language + "_" + territory).c_str(), likely, sizeof likely, &likely_status);
    uloc_getScript(likely, found, sizeof found, &likely_status);
    const std::string likely_script = U_SUCCESS(likely_status) ? found : "";
    std::string script = modifier == "latin" ? "Latn" : modifier == "cyrillic" ? "Cyrl"
                       : modifier == "devanagari" ? "Deva" : "";
    std::string glibc;
    if (script.empty()) {
      glibc = GlibcScript(rest + (modifier.empty() ? "" : "@" + modifier));
      // Han characters say nothing of which Chinese, Japanese or Korean script CLDR means.
      const bool han = likely_script == "Hans" || likely_script == "Hant" || likely_script == "Jpan" ||
                       likely_script == "Kore";
      script = glibc.empty() || han ? likely_script : glibc;
    }
    char canonical[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    const std::string plain = language + (territory.empty() ? "" : "_" + territory);
    uloc_canonicalize(plain.c_str(), canonical, sizeof canonical, &status);
    const unsigned icu = U_SUCCESS(status) ? (uloc_getLCID(canonical) & 0xFFFF) : 0;
    // A modifier that is no script and no currency is a variant: ca_ES@valencia is ca-ES-valencia.
    const bool is_variant = !modifier.empty() && modifier != "euro" && modifier != "latin" &&
                            modifier != "cyrillic" && modifier != "devanagari";
    const std::string variant = is_variant ? "-" + modifier : "";
    std::printf("%s\t%s-%s-%s%s\t%s-%s%s\t%s-%s\t%x\t%s\n", name.c_str(), language.c_str(), script.c_str(),
                territory.c_str(), variant.c_str(), language.c_str(), territory.c_str(), variant.c_str(),
                language.c_str(), script.c_str(), icu,
                !glibc.empty() && script == glibc && glibc != likely_script ? likely_script.c_str() : "");
  }
}
