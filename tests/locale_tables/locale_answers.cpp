// Prints the answers to the locale questions wren-code asks, so that the compiled-in tables can be held against
// ICU itself. Built twice: against the tables (wren_locale_answers) and against ICU (wren_locale_answers_icu,
// with WREN_ANSWER_FROM_ICU).
//
//   locale_answers --names   the names to ask about: every locale ICU knows, in its POSIX forms, and odd names
//   locale_answers < names   for each name its language identifier, then for every identifier its locale name
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#ifdef WREN_ANSWER_FROM_ICU
#include <unicode/uloc.h>

#include "tools/locale_tables/icu_language_ids.h"
namespace answer = wren::icu;
#else
#include "identity/probes/language/locale_table.h"
namespace answer = wren;
#endif

namespace {

#ifdef WREN_ANSWER_FROM_ICU
void PrintNames() {
  // Names as LANG, LC_ALL and LC_MESSAGES hold them, including forms no system should have.
  for (const char* name :
       {"C", "POSIX", "C.UTF-8", "en_US_POSIX", "", "_", "@", ".", "x", "zh", "zh_CN.UTF-8", "ja_JP.UTF-8",
        "zh_CN.GB18030", "zh_TW.Big5", "zh_Hans_CN", "zh-CN", "sr_RS@latin", "sr_RS@cyrillic", "uz_UZ@cyrillic",
        "ca_ES@valencia", "de_DE@euro", "de_DE.UTF-8@euro", "iw_IL", "in_ID", "no_NO", "nb_NO", "nn_NO",
        "ja_JP.eucJP", "en_US@collation=phonebook", "de_DE@collation=phonebook", "es_ES@collation=traditional",
        "zh_CN@collation=stroke", "root", "und", "art_LOJBAN", "en_US.UTF-8.UTF-8", "EN_us", "zh_cn.utf8", "aa_DJ",
        "tlh", "qaa_QM", "en_POSIX", "en__POSIX", "sr@latin", "sr_Latn", "sr_RS@Latin", "de-DE", "en_us_posix",
        "es_ES@calendar=gregorian", "sr_XX@latin", "pa_Arab_PK", "zh_Hant_TW.Big5", "ca_ES_VALENCIA.UTF-8",
        "en_GB@posix", "en_150", "es_419.UTF-8", "ku_TR.UTF-8", "ckb_IQ", "tg_TJ", "ha_NG", "ks_IN@devanagari", "sr_RS", "uz_UZ", "quz_PE"}) {
    std::cout << name << '\n';
  }
  const int32_t count = uloc_countAvailable();
  for (int32_t i = 0; i < count; ++i) {
    const std::string locale = uloc_getAvailable(i);
    std::cout << locale << '\n' << locale << ".UTF-8\n" << locale << ".ISO-8859-1@euro\n";
  }
}
#endif

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

void PrintAnswers() {
  std::string name;
  while (std::getline(std::cin, name)) {
    const std::optional<std::uint16_t> language_id = answer::LanguageIdForLocaleName(name);
    std::cout << "name " << name << '\t' << (language_id ? Hex(*language_id) : "none") << '\n';
  }
  for (std::uint32_t lcid = 0; lcid <= 0xFFFF; ++lcid) {
    const auto locale = answer::LocaleNameOfLcid(lcid);
    std::cout << "lcid " << Hex(lcid) << '\t' << (locale ? std::string(*locale) : "none") << '\n';
  }
}

}  // namespace

int main(int argc, [[maybe_unused]] char** argv) {
#ifdef WREN_ANSWER_FROM_ICU
  if (argc == 2 && std::string_view(argv[1]) == "--names") {
    PrintNames();
    return std::cout.good() ? 0 : 1;
  }
#endif
  if (argc == 1) {
    PrintAnswers();
  } else {
    std::cerr << "usage: locale_answers < names\n";
    return 2;
  }
  return std::cout.good() ? 0 : 1;
}
