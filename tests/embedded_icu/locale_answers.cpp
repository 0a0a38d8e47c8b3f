// Prints what ICU answers for the locale calls wren-code makes, so that a wren-code with ICU linked in can be
// compared with one that uses the shared library.
//
//   locale_answers --names   the names to ask about: every locale ICU knows, in its POSIX forms, and odd names
//   locale_answers < names   for each name its language identifier, then for every identifier its locale name
#include <unicode/uloc.h>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "app/cli/code_reports.h"
#include "identity/probes/language_linux.h"

namespace {

void PrintNames() {
  // Names as LANG, LC_ALL and LC_MESSAGES hold them, including forms no system should have.
  for (const char* name : {"C", "POSIX", "C.UTF-8", "en_US_POSIX", "", "_", "@", ".", "x", "zh", "zh_CN.UTF-8", "ja_JP.UTF-8", "zh_CN.GB18030",
                           "zh_TW.Big5", "zh_Hans_CN", "zh-CN", "sr_RS@latin", "sr_RS@cyrillic", "uz_UZ@cyrillic",
                           "ca_ES@valencia", "de_DE@euro", "de_DE.UTF-8@euro", "iw_IL", "in_ID", "no_NO", "nb_NO",
                           "nn_NO", "ja_JP.eucJP", "en_US@collation=phonebook", "de_DE@collation=phonebook",
                           "es_ES@collation=traditional", "zh_CN@collation=stroke", "root", "und", "art_LOJBAN",
                           "en_US.UTF-8.UTF-8", "EN_us", "zh_cn.utf8", "aa_DJ", "tlh", "qaa_QM"}) {
    std::cout << name << '\n';
  }
  const int32_t count = uloc_countAvailable();
  for (int32_t i = 0; i < count; ++i) {
    const std::string locale = uloc_getAvailable(i);
    std::cout << locale << '\n' << locale << ".UTF-8\n" << locale << ".ISO-8859-1@euro\n";
  }
}

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

void PrintAnswers() {
  std::string name;
  while (std::getline(std::cin, name)) {
    const auto language_id = wren::LanguageIdForLocaleName(name);
    std::cout << "name " << name << '\t' << (language_id ? Hex(*language_id) : "none") << '\n';
  }
  for (std::uint32_t id = 0; id <= 0xFFFF; ++id) {
    std::cout << "id " << Hex(id) << '\t' << wren::LocaleNameOfLanguageId(id).value_or("none") << '\n';
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--names") {
    PrintNames();
  } else if (argc == 1) {
    PrintAnswers();
  } else {
    std::cerr << "usage: locale_answers [--names]\n";
    return 2;
  }
  return std::cout.good() ? 0 : 1;
}
