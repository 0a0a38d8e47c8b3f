#include "identity/transit_damage.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "identity/ascii.h"
#include "identity/character_names.h"
#include "identity/code_format.h"

namespace wren {
namespace {

// One character of the text being repaired, with the unit of the original text it came from.
struct Traced {
  char32_t c;
  std::size_t origin;
};
using TracedText = std::vector<Traced>;

bool IsLineBreak(char32_t c) { return c == U'\r' || c == U'\n' || c == 0x85 || c == 0x2028 || c == 0x2029; }

// Characters that show nothing: what a mail or word processor slips between others.
bool IsInvisible(char32_t c) {
  return c == 0xAD || c == 0x034F || c == 0x061C || c == 0x180E || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF;
}

bool IsNoBreakSpace(char32_t c) { return c == 0xA0 || c == 0x2007 || c == 0x202F; }

// A dash that an autocorrecting editor puts where "-" was typed.
bool IsTypographicDash(char32_t c) {
  return (c >= 0x2010 && c <= 0x2015) || c == 0x2212 || c == 0xFE63 || c == 0xFF0D;
}

bool IsTransitMark(char32_t c) { return IsLineBreak(c) || IsInvisible(c) || IsNoBreakSpace(c) || IsTypographicDash(c); }

TracedText Traces(const CString& text) {
  TracedText traced;
  for (std::size_t unit = 0; unit < text.size();) {
    const char32_t c = CharacterAt(text, unit);
    traced.push_back({c, unit});
    unit += (sizeof(wchar_t) == 2 && c > 0xFFFF) ? 2 : 1;
  }
  return traced;
}

CString TextOf(const TracedText& traced) {
  std::string utf8;
  for (const Traced& t : traced) {
    AppendUtf8(utf8, t.c);
  }
  return FromUtf8(utf8).value_or(CString());
}

// Where the repair stands: the text as far as it got, and what it did.
class Repair {
 public:
  explicit Repair(const CString& text) : characters_before_(CharacterCounts(text)), text_(Traces(text)) {}

  // "> " quote marks at the start of the text and of each line, with the blanks around them.
  void QuoteMarks() {
    TracedText kept;
    bool line_start = true;
    for (std::size_t i = 0; i < text_.size(); ++i) {
      if (line_start) {
        std::size_t end = i;
        for (std::size_t next = i;; next = end) {
          while (next < text_.size() && IsAsciiBlank(text_[next].c)) {
            ++next;
          }
          if (next >= text_.size() || text_[next].c != U'>') {
            break;
          }
          end = next + 1;
        }
        if (end > i) {
          Note("a quote mark \">\"", text_[i].origin, "");
          while (end < text_.size() && IsAsciiBlank(text_[end].c)) {
            ++end;
          }
          i = end;
          if (i >= text_.size()) {
            break;
          }
        }
      }
      kept.push_back(text_[i]);
      line_start = IsLineBreak(text_[i].c);
    }
    text_ = std::move(kept);
  }

  // Quoted-printable: "=" at the end of a line joins it to the next (a soft line break).
  void SoftLineBreaks() {
    TracedText kept;
    for (std::size_t i = 0; i < text_.size(); ++i) {
      std::size_t j = i + 1;
      while (text_[i].c == U'=' && j < text_.size() && IsAsciiBlank(text_[j].c)) {
        ++j;  // a mail program may have added blanks at the end of the line
      }
      if (text_[i].c == U'=' && j < text_.size() && IsLineBreak(text_[j].c)) {
        Note("a quoted-printable soft line break (\"=\" at the end of a line)", text_[i].origin, "");
        i = j + (text_[j].c == U'\r' && j + 1 < text_.size() && text_[j + 1].c == U'\n' ? 1 : 0);
        continue;
      }
      kept.push_back(text_[i]);
    }
    text_ = std::move(kept);
  }

  // Quoted-printable escapes ("=3D", "=C2=A0"): each run of them read as UTF-8; a run that is not stays as it is.
  void QuotedPrintableEscapes() {
    TracedText kept;
    for (std::size_t i = 0; i < text_.size();) {
      std::string bytes;
      std::size_t j = i;
      while (j + 2 < text_.size() && text_[j].c == U'=' && IsAsciiUpperHexDigit(text_[j + 1].c) &&
             IsAsciiUpperHexDigit(text_[j + 2].c)) {
        bytes.push_back(static_cast<char>(*HexDigitValue(text_[j + 1].c) * 16 + *HexDigitValue(text_[j + 2].c)));
        j += 3;
      }
      const std::optional<CString> decoded = bytes.empty() ? std::nullopt : FromUtf8(bytes);
      if (!decoded) {
        kept.push_back(text_[i]);
        ++i;
        continue;
      }
      std::string escapes;
      std::string names;
      for (std::size_t k = i; k < j; ++k) {
        AppendUtf8(escapes, text_[k].c);
      }
      for (const Traced& t : Traces(*decoded)) {
        kept.push_back({t.c, text_[i].origin});
        names += (names.empty() ? "" : ", ") + CharacterName(t.c);
      }
      Note("\"" + escapes + "\"", text_[i].origin, ", quoted-printable for " + names);
      i = j;
    }
    text_ = std::move(kept);
  }

  void LineBreaks() {
    RemoveEach([](char32_t c) { return IsLineBreak(c); }, "a line break");
  }

  // `certain_only`: only those no serial may hold (SerialMayHold), which are transit's for certain.
  void InvisibleCharacters(bool certain_only = false) {
    RemoveEach([certain_only](char32_t c) { return IsInvisible(c) && !(certain_only && SerialMayHold(c)); }, "");
  }

  // No-break spaces become spaces and typographic dashes "-", each said; `certain_only` as above.
  void LookAlikes(bool certain_only = false) {
    for (Traced& t : text_) {
      if (certain_only && SerialMayHold(t.c)) {
        continue;
      }
      if (IsNoBreakSpace(t.c)) {
        Note(CharacterName(t.c), t.origin, ", read as a space");
        t.c = U' ';
      } else if (IsTypographicDash(t.c)) {
        Note(CharacterName(t.c), t.origin, ", read as \"-\"");
        t.c = static_cast<char32_t>(kEnvironmentMark);
      }
    }
  }

  // Blanks just before the "-" that opens the environment part, and every blank after it (the environment part
  // holds none).
  void BlanksAroundTheMark() {
    std::size_t mark = kSignatureLength + kFiller.size();
    while (mark < text_.size() && text_[mark].c != static_cast<char32_t>(kEnvironmentMark)) {
      ++mark;
    }
    if (mark >= text_.size()) {
      return;
    }
    std::size_t before = mark;
    while (before > 0 && IsAsciiBlank(text_[before - 1].c)) {
      --before;
    }
    if (before < mark) {
      Note("a space before the \"-\" that opens the environment part", text_[before].origin, "");
    }
    TracedText kept(text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(before));
    kept.push_back(text_[mark]);
    for (std::size_t i = mark + 1; i < text_.size(); ++i) {
      if (IsAsciiBlank(text_[i].c)) {
        Note(i == mark + 1 ? "a space after the \"-\" that opens the environment part" : "a space in the environment part",
             text_[i].origin, "");
        while (i + 1 < text_.size() && IsAsciiBlank(text_[i + 1].c)) {
          ++i;
        }
        continue;
      }
      kept.push_back(text_[i]);
    }
    text_ = std::move(kept);
  }

  TransitRepair Result() && { return {std::move(steps_), TextOf(text_)}; }

 private:
  template <typename Predicate>
  void RemoveEach(Predicate removed, const std::string& what) {
    TracedText kept;
    for (std::size_t i = 0; i < text_.size(); ++i) {
      if (!removed(text_[i].c)) {
        kept.push_back(text_[i]);
        continue;
      }
      Note(what.empty() ? CharacterName(text_[i].c) : what, text_[i].origin, "");
      // A CR LF pair is one line break.
      if (text_[i].c == U'\r' && i + 1 < text_.size() && text_[i + 1].c == U'\n' && removed(U'\n')) {
        ++i;
      }
    }
    text_ = std::move(kept);
  }

  void Note(const std::string& what, std::size_t origin, const std::string& after) {
    steps_.push_back(what + " at character " + std::to_string(characters_before_[origin] + 1) + after);
  }

  std::vector<std::size_t> characters_before_;  // of each unit of the original text, and of its end
  TracedText text_;
  std::vector<std::string> steps_;
};

CString TrimmedOfBlanks(const CString& text) {
  const std::size_t begin = text.find_first_not_of(L" \t");
  if (begin == CString::npos) {
    return CString();
  }
  return text.substr(begin, text.find_last_not_of(L" \t") - begin + 1);
}

}  // namespace

bool HasTransitMarks(const CString& text) {
  const TracedText traced = Traces(text);
  return std::any_of(traced.begin(), traced.end(), [](const Traced& t) { return IsTransitMark(t.c); });
}

bool SerialMayHold(char32_t c) {
  // A serial's control characters (a line break among them) reach a person only in their escaped form ("\x0A"),
  // which every reader takes for the character itself: raw, they are transit's.
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
    return false;
  }
  // Windows-1252's characters for 0x80-0x9F, the ANSI code page of most Windows machines.
  constexpr char32_t kWindows1252[] = {0x20AC, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030,
                                       0x0160, 0x2039, 0x0152, 0x017D, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                       0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x017E, 0x0178};
  return c <= 0xFF || std::find(std::begin(kWindows1252), std::end(kWindows1252), c) != std::end(kWindows1252);
}

TransitRepair RepairTransitDamage(const CString& text) {
  Repair repair(text);
  repair.QuoteMarks();
  repair.SoftLineBreaks();
  repair.QuotedPrintableEscapes();
  repair.LineBreaks();
  repair.InvisibleCharacters();
  repair.LookAlikes();
  repair.BlanksAroundTheMark();
  return std::move(repair).Result();
}

TransitRepair RepairCertainDamage(const CString& text) {
  Repair repair(text);
  repair.LineBreaks();
  repair.InvisibleCharacters(/*certain_only=*/true);
  repair.LookAlikes(/*certain_only=*/true);
  return std::move(repair).Result();
}

CString WithoutCertainDamage(const CString& text) { return RepairCertainDamage(text).text; }

bool DifferOnlyByTransitDamage(const std::string& first, const std::string& second) {
  if (first == second) {
    return false;
  }
  const std::optional<CString> first_text = FromUtf8(first);
  const std::optional<CString> second_text = FromUtf8(second);
  if (!first_text || !second_text) {
    return false;
  }
  // Only the marks no printable text holds: a serial's own ">", "=" and spaces inside are its own.
  const auto without_marks = [](const CString& text) {
    Repair repair(text);
    repair.SoftLineBreaks();
    repair.LineBreaks();
    repair.InvisibleCharacters();
    repair.LookAlikes();
    return TrimmedOfBlanks(std::move(repair).Result().text);
  };
  return without_marks(*first_text) == without_marks(*second_text);
}

}  // namespace wren
