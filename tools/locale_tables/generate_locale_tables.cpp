// Build tool: writes the tables in which the language probe finds a locale name's Windows language identifier and
// wren-code finds an identifier's locale name, from ICU's answers (icu_language_ids.cpp). The programs then need
// no ICU at run time: it would be the largest thing wren-code loads, and relocating its tables would cost more
// than a press's own work.
//
//   generate_locale_tables OUTPUT.inc
//
// Locale names: every POSIX name made of a language ICU knows and a country (with the scripts, variants,
// modifiers and collations ICU's identifiers use) is asked, and its lookup key (locale_key.h) written with its
// identifier only where that differs from what the key's nearest listed parent answers. Identifiers: for each
// primary language, the name most of its 64 identifiers get, and every identifier that gets another.
#include <unicode/uloc.h>
#include <unicode/uvernum.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tools/locale_tables/icu_language_ids.h"
#include "identity/probes/language/locale_key.h"

namespace {

// The parts written one after the other ("sr", "_", "RS").
std::string Joined(std::initializer_list<std::string_view> parts) {
  std::string joined;
  for (const std::string_view part : parts) {
    joined.append(part);
  }
  return joined;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
  return text;
}

// Every locale name worth asking about, in the forms LANG holds them.
std::set<std::string> LocaleNamesToAsk(const std::map<std::uint32_t, std::string>& lcid_names) {
  std::set<std::string> names;
  std::set<std::string> languages;
  std::set<std::string> countries{""};
  std::set<std::string> scripts;
  std::set<std::string> languages_with_scripts;
  std::set<std::pair<std::string, std::string>> variants;  // language, variant
  std::set<std::pair<std::string, std::string>> keywords;  // language, "@collation=..."
  std::set<std::string> countries_with_ids;
  for (const auto& [lcid, name] : lcid_names) {
    names.insert(name);
    const std::string language = wren::icu::LanguageOf(name);
    languages.insert(language);
    if (const std::string script = wren::icu::ScriptOf(name); !script.empty()) {
      scripts.insert(script);
      languages_with_scripts.insert(language);
    }
    if (const std::string variant = wren::icu::VariantOf(name); !variant.empty()) {
      variants.insert({language, variant});
    }
    if (const std::size_t at = name.find('@'); at != std::string::npos) {
      keywords.insert({language, name.substr(at)});
    }
    // ICU also lists some names under codes it does not list as languages: withdrawn two-letter codes (iw_IL, for
    // he_IL) and three-letter codes that extend the language's own (quz_PE, Cusco Quechua, under qu). Asked
    // alone and in the countries that have identifiers.
    if (const std::string country = wren::icu::CountryOf(name); !country.empty()) {
      countries_with_ids.insert(country);
      for (char letter = 'a'; language.size() == 2 && letter <= 'z'; ++letter) {
        names.insert(language + letter);
        names.insert(Joined({language, std::string(1, letter), "_", country}));
      }
    }
  }
  for (char first = 'a'; first <= 'z'; ++first) {
    for (char second = 'a'; second <= 'z'; ++second) {
      const std::string code{first, second};
      names.insert(code);
      for (const std::string& country : countries_with_ids) {
        names.insert(Joined({code, "_", country}));
      }
    }
  }
  for (int32_t i = 0; i < uloc_countAvailable(); ++i) {
    names.insert(uloc_getAvailable(i));
  }
  // ICU reads a three-letter code with a two-letter one as the two-letter code ("deu_DE" as "de_DE").
  for (const std::string& language : std::set<std::string>(languages)) {
    languages.insert(uloc_getISO3Language(language.c_str()));
  }
  for (const char* const* language = uloc_getISOLanguages(); *language != nullptr; ++language) {
    languages.insert(*language);
  }
  countries.insert(countries_with_ids.begin(), countries_with_ids.end());
  for (const char* const* country = uloc_getISOCountries(); *country != nullptr; ++country) {
    countries.insert(*country);
  }
  for (const std::string& country : countries) {
    const std::string territory = country.empty() ? "" : "_" + country;
    for (const std::string& language : languages) {
      names.insert(language + territory);
    }
    for (const std::string& language : languages_with_scripts) {
      for (const std::string& script : scripts) {
        names.insert(Joined({language, "_", script, territory}));
      }
      for (const char* modifier : {"@latin", "@cyrillic", "@devanagari"}) {
        names.insert(Joined({language, territory, modifier}));
      }
    }
    for (const auto& [language, variant] : variants) {
      names.insert(Joined({language, territory.empty() ? "_" : territory, "_", variant}));
      names.insert(Joined({language, territory, "@", Lower(variant)}));
    }
    for (const auto& [language, keyword] : keywords) {
      names.insert(Joined({language, territory, keyword}));
    }
  }
  return names;
}

struct LanguageIdRow {
  std::string key;
  std::uint16_t language_id;  // 0: none
};

// The rows a lookup by key needs to answer every name asked as ICU does; fails on two names of one key that ICU
// answers differently.
std::optional<std::vector<LanguageIdRow>> LanguageIdRows(const std::set<std::string>& names) {
  std::map<std::string, std::pair<std::uint16_t, std::string>> by_key;  // key: identifier, the first name
  bool consistent = true;
  for (const std::string& name : names) {
    const std::uint16_t language_id = wren::icu::LanguageIdForLocaleName(name).value_or(0);
    const std::string key = wren::LocaleKey(name);
    const auto [row, added] = by_key.try_emplace(key, language_id, name);
    if (!added && row->second.first != language_id) {
      std::cerr << "generate_locale_tables: \"" << name << "\" and \"" << row->second.second << "\" share the key \""
                << key << "\" but ICU gives " << std::hex << language_id << " and " << row->second.first << std::dec
                << '\n';
      consistent = false;
    }
  }
  if (!consistent) {
    return std::nullopt;
  }
  // Parents before their children, so that each key is compared with what its listed parents answer.
  std::vector<std::string> keys;
  keys.reserve(by_key.size());
  for (const auto& entry : by_key) {
    keys.push_back(entry.first);
  }
  std::stable_sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
  std::map<std::string, std::uint16_t> listed;
  for (const std::string& key : keys) {
    std::uint16_t inherited = 0;
    for (std::string_view parent = wren::ParentLocaleKey(key); !parent.empty(); parent = wren::ParentLocaleKey(parent)) {
      if (const auto row = listed.find(std::string(parent)); row != listed.end()) {
        inherited = row->second;
        break;
      }
    }
    if (const std::uint16_t language_id = by_key[key].first; language_id != inherited && !key.empty()) {
      listed[key] = language_id;
    }
  }
  std::vector<LanguageIdRow> rows;
  rows.reserve(listed.size());
  for (const auto& [key, language_id] : listed) {
    rows.push_back({key, language_id});
  }
  return rows;
}

// All texts in one array of NUL-terminated strings, each once, addressed by offset: a table of offsets needs no
// relocation when the program is loaded, where a table of pointers would.
class TextPool {
 public:
  std::uint16_t Offset(const std::string& text) {
    if (text.find_first_of("\"\\\n") != std::string::npos) {
      throw std::invalid_argument("a locale name that cannot be written as it is: " + text);
    }
    const auto [entry, added] = offsets_.try_emplace(text, static_cast<std::uint16_t>(size_));
    if (added) {
      literals_ += "  \"" + text + "\\0\"\n";
      size_ += text.size() + 1;
    }
    return entry->second;
  }
  std::size_t size() const { return size_; }
  const std::string& literals() const { return literals_; }

 private:
  std::map<std::string, std::uint16_t> offsets_;
  std::string literals_;
  std::size_t size_ = 0;
};

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04x", value);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: generate_locale_tables OUTPUT.inc\n";
    return 2;
  }
  std::map<std::uint32_t, std::string> lcid_names;
  for (std::uint32_t lcid = 0; lcid <= 0xFFFF; ++lcid) {
    if (const std::optional<std::string> name = wren::icu::LocaleNameOfLcid(lcid)) {
      lcid_names[lcid] = *name;
    }
  }
  std::map<std::uint32_t, std::string> names_of_specific_lcids = lcid_names;
  names_of_specific_lcids.erase(0);
  for (auto row = names_of_specific_lcids.begin(); row != names_of_specific_lcids.end();) {
    row = row->second == "root" ? names_of_specific_lcids.erase(row) : std::next(row);
  }
  const std::optional<std::vector<LanguageIdRow>> language_id_rows =
      LanguageIdRows(LocaleNamesToAsk(names_of_specific_lcids));
  if (!language_id_rows) {
    return 1;
  }

  TextPool text;
  std::string language_ids;
  for (const LanguageIdRow& row : *language_id_rows) {
    language_ids += "  {" + std::to_string(text.Offset(row.key)) + ", " + Hex(row.language_id) + "},  // " + row.key + "\n";
  }
  // Per primary language (the low 10 bits), the name most of its identifiers get; the others are listed.
  const auto answer_of = [&lcid_names](std::uint32_t lcid) {
    const auto name = lcid_names.find(lcid);
    return name != lcid_names.end() ? name->second : std::string();
  };
  std::vector<std::string> common_names;
  for (std::uint32_t primary = 0; primary < 0x400; ++primary) {
    std::map<std::string, int> counts;
    for (std::uint32_t lcid = primary; lcid <= 0xFFFF; lcid += 0x400) {
      ++counts[answer_of(lcid)];
    }
    common_names.push_back(
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; })
            ->first);
  }
  const auto reference_to = [&text](const std::string& name) {
    return name.empty() ? std::string("0") : std::to_string(text.Offset(name) + 1);
  };
  std::string primary_names;
  for (std::uint32_t primary = 0; primary < 0x400; ++primary) {
    primary_names += reference_to(common_names[primary]) + (primary % 16 == 15 ? ",\n" : ", ");
  }
  std::string exact_names;
  for (std::uint32_t lcid = 0; lcid <= 0xFFFF; ++lcid) {
    if (const std::string answer = answer_of(lcid); answer != common_names[lcid & 0x3FF]) {
      exact_names += "  {" + Hex(lcid) + ", " + reference_to(answer) + "},  // " + answer + "\n";
    }
  }
  if (text.size() >= 0xFFFF) {
    std::cerr << "generate_locale_tables: " << text.size() << " bytes of text do not fit 16-bit offsets\n";
    return 1;
  }

  std::ofstream out(argv[1]);
  out << "// Written by tools/locale_tables/generate_locale_tables.cpp from ICU " << U_ICU_VERSION
      << "; do not edit (tools/locale_tables/README.md says how to write it again).\n\n"
      << "constexpr char kLocaleText[] =\n" << text.literals() << "  ;\n\n"
      << "// Locale keys (offsets into kLocaleText) in byte order, with their language identifier (0: none).\n"
      << "constexpr LanguageIdRow kLanguageIdRows[] = {\n" << language_ids << "};\n\n"
      << "// By primary language (identifier & 0x3FF): 1 + the offset of the locale name most of its identifiers "
         "get; 0: none.\n"
      << "constexpr std::uint16_t kLocaleNameOfPrimaryLanguage[0x400] = {\n" << primary_names << "};\n\n"
      << "// The identifiers that get another name (1 + its offset; 0: none), in order.\n"
      << "constexpr LocaleNameRow kLocaleNameRows[] = {\n" << exact_names << "};\n";
  if (!out) {
    std::cerr << "generate_locale_tables: cannot write " << argv[1] << '\n';
    return 1;
  }
  std::cerr << "generate_locale_tables: " << language_id_rows->size() << " locale keys, " << text.size()
            << " bytes of text\n";
  return 0;
}
