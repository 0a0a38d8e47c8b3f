// Prints, for each POSIX locale name on standard input, the BCP-47 tags it could have on Windows: language,
// script and country, the script being the one its modifier names or CLDR's likely subtags give (from the shared
// ICU and its data); language and country; language and script; and the identifier ICU's canonical form has,
// which is what Wren answered before scripts counted.
// Run by make_table.py.
#include <unicode/uloc.h>

#include <cstdio>
#include <iostream>
#include <string>

int main() {
  std::string name;
  while (std::getline(std::cin, name)) {
    std::string rest = name, modifier, territory;
    if (auto at = rest.find('@'); at != std::string::npos) { modifier = rest.substr(at + 1); rest.resize(at); }
    if (auto dot = rest.find('.'); dot != std::string::npos) rest.resize(dot);
    std::string language = rest;
    if (auto u = rest.find('_'); u != std::string::npos) { territory = rest.substr(u + 1); language = rest.substr(0, u); }
    std::string script = modifier == "latin" ? "Latn" : modifier == "cyrillic" ? "Cyrl"
                       : modifier == "devanagari" ? "Deva" : "";
    if (script.empty()) {
      char likely[ULOC_FULLNAME_CAPACITY] = {}, found[ULOC_SCRIPT_CAPACITY] = {};
      UErrorCode status = U_ZERO_ERROR;
      uloc_addLikelySubtags((language + "_" + territory).c_str(), likely, sizeof likely, &status);
      uloc_getScript(likely, found, sizeof found, &status);
      if (U_SUCCESS(status)) script = found;
    }
    char canonical[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    uloc_canonicalize(name.c_str(), canonical, sizeof canonical, &status);
    const unsigned icu = U_SUCCESS(status) ? (uloc_getLCID(canonical) & 0xFFFF) : 0;
    // A modifier that is no script and no currency is a variant: ca_ES@valencia is ca-ES-valencia.
    const bool is_variant = !modifier.empty() && modifier != "euro" && modifier != "latin" &&
                            modifier != "cyrillic" && modifier != "devanagari";
    const std::string variant = is_variant ? "-" + modifier : "";
    std::printf("%s\t%s-%s-%s%s\t%s-%s%s\t%s-%s\t%x\n", name.c_str(), language.c_str(), script.c_str(),
                territory.c_str(), variant.c_str(), language.c_str(), territory.c_str(), variant.c_str(),
                language.c_str(), script.c_str(), icu);
  }
}
