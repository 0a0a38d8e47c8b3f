#include "identity/machine_code_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <type_traits>

#include "identity/character_names.h"
#include "identity/code_escapes.h"
#include "identity/code_format.h"
#include "identity/probes/ip_address/ip_address.h"
#include "identity/probes/language/language.h"
#include "identity/probes/os_code/os_code.h"
#include "identity/probes/piece_grammar.h"
#include "identity/probes/time_zone/time_zone.h"
#include "identity/substitution_passes.h"
#include "identity/transit_damage.h"

namespace wren {
namespace {

constexpr std::size_t kHardwareHeadLength = kSignatureLength + kFiller.size();  // 19

// Unicode's White_Space characters and the byte-order mark: what a chat program or an editor may put around a
// pasted code (a no-break space, an ideographic space, a BOM).
bool IsWhiteSpace(wchar_t c) {
  // NOLINTNEXTLINE(bugprone-signed-char-misuse): a wide character, which clang-tidy 14 takes for a char
  const std::uint32_t code = static_cast<std::make_unsigned_t<wchar_t>>(c);
  return (code >= 0x09 && code <= 0x0D) || code == 0x20 || code == 0x85 || code == 0xA0 || code == 0x1680 ||
         (code >= 0x2000 && code <= 0x200A) || code == 0x2028 || code == 0x2029 || code == 0x202F ||
         code == 0x205F || code == 0x3000 || code == 0xFEFF;
}

CString Trimmed(const CString& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsWhiteSpace(text[begin])) {
    ++begin;
  }
  while (end > begin && IsWhiteSpace(text[end - 1])) {
    --end;
  }
  return text.substr(begin, end - begin);
}

// A character that a hardware pass searches for can never survive into a code.
bool RemovedByHardwarePasses(wchar_t c) {
  return std::any_of(kHardwarePasses.begin(), kHardwarePasses.end(), [c](const SubstitutionPass& pass) {
    return pass.searched.size() == 1 && static_cast<wchar_t>(pass.searched[0]) == c;
  });
}

CString ApplyHardwarePasses(std::string_view ascii) {
  CString text = FromAscii(ascii);
  ApplyPasses(text, kHardwarePasses);
  return text;
}

// The character an environment pass put in place of a digit or ".", if `c` is one of those letters.
std::optional<wchar_t> EnvironmentOriginal(wchar_t c) {
  for (const SubstitutionPass& pass : kEnvironmentPasses) {
    if (static_cast<wchar_t>(pass.replacement[0]) == c) {
      return static_cast<wchar_t>(pass.searched[0]);
    }
  }
  return std::nullopt;
}

// A character of a probe text that the environment passes leave as it is: a sign, a lower-case hexadecimal digit
// of the language, a letter of an OS code, or what a default holds besides digits ("+" of "+08", "x" of "0x804").
bool LeftByEnvironmentPasses(wchar_t c) {
  const std::string_view defaults[] = {kDefaultTimeZone, kDefaultLanguage};
  const bool in_default = c < 0x80 && std::any_of(std::begin(defaults), std::end(defaults), [c](std::string_view text) {
                            return text.find(static_cast<char>(c)) != std::string_view::npos;
                          });
  return c == L'-' || IsAsciiLowerHexDigit(c) || IsOsCodeLetter(c) || in_default;
}

DecodeError Error(std::size_t index, std::string reason) { return DecodeError{index + 1, std::move(reason)}; }

// Takes apart a code in its own form (no white space around it, no escaped characters); positions in errors
// count its characters.
DecodeResult DecodeRawCode(CString raw) {
  DecodedMachineCode code;
  code.machine_code = std::move(raw);
  const CString& whole = code.machine_code;
  if (whole.empty()) {
    return Error(0, "the code is empty");
  }

  // Processor signature and filler: always the first 19 characters.
  const CString filler = ApplyHardwarePasses(kFiller);
  for (std::size_t i = 0; i < std::min(whole.size(), kHardwareHeadLength); ++i) {
    const wchar_t c = whole[i];
    if (c == kEnvironmentMark) {
      return Error(i, "a \"-\" inside the first 19 characters, which hold the processor signature and the filler");
    }
    if (i < kSignatureLength) {
      const bool hex = IsAsciiUpperHexDigit(c) || c == L'K';
      if (!hex || RemovedByHardwarePasses(c)) {
        return Error(i, "the processor signature cannot hold " + CharacterName(CharacterAt(whole, i)));
      }
    } else if (c != filler[i - kSignatureLength]) {
      return Error(i, "the filler after the processor signature must be \"" + ToUtf8(filler) + "\"");
    }
  }
  if (whole.size() <= kHardwareHeadLength) {
    return Error(whole.size(), "the code is too short: it ends before the environment part, which starts with \"-\"");
  }

  // Drive serial: everything up to the first "-", which opens the environment part.
  const std::size_t mark = whole.find(kEnvironmentMark, kHardwareHeadLength);
  if (mark == CString::npos) {
    return Error(whole.size(), "there is no \"-\" after the 19th character to open the environment part");
  }
  // A drive may report any byte but the zero byte in its serial, control characters included; only what the
  // hardware passes replace can never stand here.
  for (std::size_t i = kHardwareHeadLength; i < mark; ++i) {
    const wchar_t c = whole[i];
    if (c == 0 || RemovedByHardwarePasses(c)) {
      return Error(i, "the drive serial cannot hold " + CharacterName(CharacterAt(whole, i)));
    }
  }
  code.hardware_part = whole.substr(0, mark);
  code.processor_signature = whole.substr(0, kSignatureLength);
  code.filler = whole.substr(kSignatureLength, filler.size());
  code.disk_serial = whole.substr(kHardwareHeadLength, mark - kHardwareHeadLength);
  code.environment_part = whole.substr(mark);

  // Environment part: undo the passes character by character, then split at the separators.
  CString clear;
  for (std::size_t i = mark + 1; i < whole.size(); ++i) {
    const wchar_t c = whole[i];
    if (IsAsciiDigit(c) || c == kSeparator) {
      return Error(i, "a digit or \".\" cannot appear in the environment part");
    }
    if (const std::optional<wchar_t> original = EnvironmentOriginal(c)) {
      clear.push_back(*original);
    } else if (LeftByEnvironmentPasses(c)) {
      clear.push_back(c);
    } else {
      return Error(i, "the environment part cannot hold " + CharacterName(CharacterAt(whole, i)));
    }
  }
  // Pieces in order; each piece's position in the code is its position in `clear` shifted past the mark.
  std::array<std::size_t, 4> starts{};
  std::array<CString, 4> pieces;
  std::size_t start = 0;
  for (std::size_t piece = 0; piece < 3; ++piece) {
    const std::size_t dot = clear.find(kSeparator, start);
    if (dot == CString::npos) {
      return Error(whole.size(), "the environment part has too few separators: it needs time zone, OS code, "
                                 "language and address");
    }
    starts[piece] = start;
    pieces[piece] = clear.substr(start, dot - start);
    start = dot + 1;
  }
  starts[3] = start;
  pieces[3] = clear.substr(start);
  const auto at = [&](std::size_t piece) { return mark + 1 + starts[piece]; };
  if (!IsTimeZoneText(pieces[0])) {
    return Error(at(0), "the time zone is not " + std::string(kTimeZoneGrammar));
  }
  if (!IsOsCode(pieces[1])) {
    return Error(at(1), "the OS code is not one of " + OsCodeList());
  }
  if (!IsLanguageText(pieces[2])) {
    return Error(at(2), "the language is not " + std::string(kLanguageGrammar));
  }
  if (!IsIpAddressText(pieces[3])) {
    return Error(at(3), "the address is not " + std::string(kIpAddressGrammar));
  }
  code.time_zone = pieces[0];
  code.os_code = pieces[1];
  code.language = pieces[2];
  code.ip_address = pieces[3];
  return code;
}

}  // namespace

DecodeResult DecodeMachineCode(const CString& text) {
  const CString pasted = Trimmed(text);
  const UnescapedCode code = UnescapeCode(pasted);
  DecodeResult result = DecodeRawCode(code.text);
  if (auto* error = std::get_if<DecodeError>(&result); error != nullptr && error->position > 0) {
    // Shown where the reader sees it: in the code as pasted, counted in characters (a UTF-16 surrogate pair
    // is one), so that a position is the same on every system.
    const std::size_t unit = code.origins[std::min(error->position - 1, code.origins.size() - 1)];
    error->position = CharactersIn(pasted, unit) + 1;
  }
  return result;
}

PastedCode ReadPastedCode(const CString& text, bool repair) {
  const CString pasted = Trimmed(text);
  PastedCode read{DecodeMachineCode(pasted), {}, std::nullopt, false};
  // A code that reads as it stands and carries no mark of transit is taken as it is: its serial may hold any
  // printable character, "=", ">" and spaces included.
  const bool marked = HasTransitMarks(pasted);
  if (std::holds_alternative<DecodedMachineCode>(read.result) && !marked) {
    return read;
  }
  TransitRepair repaired = RepairTransitDamage(pasted);
  DecodeResult again = DecodeMachineCode(repaired.text);
  // Printable characters that transit may have added ("> ", "=20", a space by the "-") are damage only where
  // the code reads without them; otherwise the text is simply no code.
  if (repaired.steps.empty() || (!marked && std::holds_alternative<DecodeError>(again))) {
    return read;
  }
  read.damage = std::move(repaired.steps);
  if (auto* code = std::get_if<DecodedMachineCode>(&again)) {
    // Another reading: only what is transit's for certain removed, the characters a serial may hold kept.
    TransitRepair certain = RepairCertainDamage(pasted);
    const DecodeResult kept = DecodeMachineCode(certain.text);
    const auto* other = std::get_if<DecodedMachineCode>(&kept);
    read.repair_uncertain = other != nullptr && other->machine_code != code->machine_code;
    if (read.repair_uncertain) {
      read.certain = *other;
      read.certain_damage = std::move(certain.steps);
    }
    read.repaired = std::move(*code);
    if (repair) {
      read.result = *read.repaired;
      read.used_repair = true;
    }
  }
  return read;
}

DecodeResult DecodeMachineCodeExactly(const CString& code) { return DecodeRawCode(code); }

PieceFlags DifferingPieces(const DecodedMachineCode& old_code, const DecodedMachineCode& new_code) {
  std::array<const CString*, kPieceCount> old_texts{};
  ForEachPiece(old_code, [&old_texts](Piece piece, const CString& text) { old_texts[IndexOf(piece)] = &text; });
  PieceFlags differing{};
  ForEachPiece(new_code, [&](Piece piece, const CString& text) {
    differing[IndexOf(piece)] = *old_texts[IndexOf(piece)] != text;
  });
  return differing;
}

DecodedRows RowsOfDecoded(const DecodedMachineCode& code) {
  DecodedRows rows{ToUtf8(code.machine_code), ToUtf8(code.hardware_part), ToUtf8(code.environment_part),
                   ToUtf8(code.filler), {}};
  ForEachPiece(code, [&rows](Piece piece, const CString& text) { rows.texts[IndexOf(piece)] = ToUtf8(text); });
  return rows;
}

}  // namespace wren
