#include "app/cli/code_reports.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "identity/probes/ip_address.h"
#include "identity/probes/language.h"
#include "identity/probes/locale_table.h"
#include "identity/probes/os_code.h"
#include "identity/probes/time_zone.h"

namespace wren {
namespace {

using Json = nlohmann::ordered_json;

Json TextOrNull(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

// JSON text of a report. Text from the environment (a locale name in a reason) need not be UTF-8: bytes that are
// not become U+FFFD rather than an error.
std::string Dump(const Json& json) { return json.dump(2, ' ', false, Json::error_handler_t::replace); }

std::string Utc(int hours) {
  if (hours == 0) {
    return "UTC";
  }
  return "UTC" + std::string(hours > 0 ? "+" : "") + std::to_string(hours);
}

// The code keeps the local hour at the instant 0, so zones 12 hours apart meet: +13 reads as -11, +14 as -10,
// -12 as 12. A zone with minutes reaches it as the whole hour below it (+5:30 as 5, -3:30 as -4).
std::string TimeZoneMeaning(const CString& time_zone) {
  if (time_zone == FromAscii(kDefaultTimeZone)) {
    return "the default: the local time could not be computed";
  }
  const int hours = std::stoi(std::wstring(time_zone));
  std::string zones = Utc(hours);
  if (hours == 12) {
    zones += " or UTC-12";
  } else if (hours <= -10) {
    zones += " or " + Utc(hours + 24);
  }
  return zones + ", in whole hours";
}

// The locale name of a language text of the code ("804" gives "zh_CN"); nothing for the default.
std::optional<std::string> LocaleOfLanguage(const CString& language) {
  if (language == FromAscii(kDefaultLanguage)) {
    return std::nullopt;
  }
  return LocaleNameOfLanguageId(static_cast<std::uint32_t>(std::stoul(std::wstring(language), nullptr, 16)));
}

// Columns on a terminal: a wide East Asian character takes two, a control or combining character none.
std::size_t DisplayWidth(const CString& text) {
  std::size_t width = 0;
  for (const wchar_t c : text) {
    // NOLINTNEXTLINE(bugprone-signed-char-misuse): a wide character, which clang-tidy 14 takes for a char
    const std::uint32_t code = static_cast<std::make_unsigned_t<wchar_t>>(c);
    if (code < 0x20 || (code >= 0x7F && code < 0xA0) || (code >= 0x300 && code < 0x370) ||
        (code >= 0xDC00 && code < 0xE000)) {  // a low surrogate belongs to the character before it
      continue;
    }
    const bool wide = (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
                      (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
                      (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
                      (code >= 0xFFE0 && code <= 0xFFE6) || (code >= 0xD800 && code < 0xDC00) ||
                      code >= 0x20000;
    width += wide ? 2 : 1;
  }
  return width;
}

// `text` and then spaces up to `width` columns.
std::string Padded(const CString& text, std::size_t width) {
  const std::size_t used = DisplayWidth(text);
  return ToUtf8(text) + std::string(used < width ? width - used : 0, ' ');
}

std::string LanguageMeaning(const CString& language) {
  if (language == FromAscii(kDefaultLanguage)) {
    return "the default: no language identifier was found";
  }
  if ((std::stoul(std::wstring(language), nullptr, 16) & 0x3FFu) == 0) {
    return "no locale: an identifier that stands for a default";
  }
  return LocaleOfLanguage(language).value_or("no locale name known");
}

std::string AddressMeaning(const CString& address) {
  return address == FromAscii(kDefaultIpAddress) ? "the default: the host name did not resolve" : "";
}

// `text` and spaces up to `width` bytes (for ASCII labels).
std::string PaddedLabel(const std::string& text, std::size_t width) {
  return text + std::string(text.size() < width ? width - text.size() : 0, ' ');
}

void PrintRow(std::string& out, const std::string& label, const CString& text, const std::string& meaning) {
  out += PaddedLabel(label, 21) + ToUtf8(text);
  if (!meaning.empty()) {
    out += "   (" + meaning + ")";
  }
  out += '\n';
}

struct ReadCode {
  std::optional<DecodedMachineCode> code;
  std::optional<DecodeError> error;
};

ReadCode Read(const std::string& text) {
  const std::optional<CString> wide = FromUtf8(text);
  if (!wide) {
    const std::size_t byte = FirstInvalidUtf8Byte(text).value_or(0);
    return {std::nullopt, DecodeError{0, "the text is not valid UTF-8 (byte " + std::to_string(byte + 1) + ")"}};
  }
  DecodeResult result = DecodeMachineCode(*wide);
  if (auto* error = std::get_if<DecodeError>(&result)) {
    return {std::nullopt, *error};
  }
  return {std::get<DecodedMachineCode>(std::move(result)), std::nullopt};
}

void ReportError(std::string& err, const std::string& which, const DecodeError& error) {
  err += "wren-code: " + which + " is not a machine code";
  if (error.position > 0) {
    err += " (character " + std::to_string(error.position) + ")";
  }
  err += ": " + error.reason + '\n';
}

Json DecodedJson(const DecodedMachineCode& code) {
  const std::optional<std::string> locale = LocaleOfLanguage(code.language);
  return Json{
      {"machine_code", ToUtf8(code.machine_code)},
      {"hardware_part", ToUtf8(code.hardware_part)},
      {"environment_part", ToUtf8(code.environment_part)},
      {"coded_processor_signature", ToUtf8(code.processor_signature)},
      {"filler", ToUtf8(code.filler)},
      {"coded_disk_serial", ToUtf8(code.disk_serial)},
      {"time_zone", ToUtf8(code.time_zone)},
      {"os_code", ToUtf8(code.os_code)},
      {"os_version", DescribeOsCode(code.os_code)},
      {"language", ToUtf8(code.language)},
      {"locale", locale ? Json(*locale) : Json(nullptr)},
      {"ip_address", ToUtf8(code.ip_address)},
  };
}

}  // namespace

std::optional<std::string> LocaleNameOfLanguageId(std::uint32_t language_id) {
  // Identifiers without a primary language (0, 0x400, 0x800, 0xC00, 0x1000) stand for defaults, not a locale.
  if ((language_id & 0x3FFu) == 0) {
    return std::nullopt;
  }
  const std::optional<std::string_view> name = LocaleNameOfLcid(language_id);
  if (!name || *name == "root") {
    return std::nullopt;
  }
  return std::string(*name);
}

void PrintPress(const MachineCodePress& press, bool as_json, std::string& out) {
  if (!as_json) {
    out += ToUtf8(press.machine_code) + '\n';
    return;
  }
  const Json report{
      {"machine_code", ToUtf8(press.machine_code)},
      {"hardware_part", ToUtf8(press.hardware_part)},
      {"environment_part", ToUtf8(press.environment_part)},
      {"processor_signature", ToUtf8(press.processor_signature)},
      {"disk_serial", ToUtf8(press.disk_serial.text)},
      {"disk", TextOrNull(press.disk_serial.disk)},
      {"disk_serial_source", TextOrNull(press.disk_serial.source)},
      {"time_zone", ToUtf8(press.time_zone.text)},
      {"os_code", ToUtf8(press.os_code.text)},
      {"language", ToUtf8(press.language.text)},
      {"ip_address", ToUtf8(press.ip_address.text)},
      {"reasons",
       Json{
           {"disk_serial", TextOrNull(press.disk_serial.why)},
           {"time_zone", TextOrNull(press.time_zone.why)},
           {"os_code", TextOrNull(press.os_code.why)},
           {"language", TextOrNull(press.language.why)},
           {"ip_address", TextOrNull(press.ip_address.why)},
       }},
  };
  out += Dump(report) + '\n';
}

int PrintDecoded(const std::string& code_text, bool as_json, std::string& out, std::string& err) {
  const ReadCode read = Read(code_text);
  if (!read.code) {
    ReportError(err, "the code", *read.error);
    return kExitUsage;
  }
  const DecodedMachineCode& code = *read.code;
  if (as_json) {
    out += Dump(DecodedJson(code)) + '\n';
    return kExitOk;
  }
  PrintRow(out, "processor signature", code.processor_signature, "as it stands: the substitutions cannot be undone");
  PrintRow(out, "filler", code.filler, "");
  PrintRow(out, "drive serial", code.disk_serial,
           code.disk_serial.empty() ? "none: drive 0 could not be read" : "as it stands");
  PrintRow(out, "time zone", code.time_zone, TimeZoneMeaning(code.time_zone));
  PrintRow(out, "OS code", code.os_code, DescribeOsCode(code.os_code));
  PrintRow(out, "language", code.language, LanguageMeaning(code.language));
  PrintRow(out, "host address", code.ip_address, AddressMeaning(code.ip_address));
  return kExitOk;
}

int PrintComparison(const std::string& old_text, const std::string& new_text, bool as_json, std::string& out,
                    std::string& err) {
  const ReadCode old_read = Read(old_text);
  const ReadCode new_read = Read(new_text);
  if (!old_read.code || !new_read.code) {
    if (!old_read.code) {
      ReportError(err, "the old code", *old_read.error);
    }
    if (!new_read.code) {
      ReportError(err, "the new code", *new_read.error);
    }
    return kExitUsage;
  }
  const std::vector<PieceDifference> pieces = ComparePieces(*old_read.code, *new_read.code);
  const bool equal = old_read.code->machine_code == new_read.code->machine_code;
  if (as_json) {
    Json rows = Json::array();
    for (const PieceDifference& piece : pieces) {
      rows.push_back(Json{{"piece", piece.key},
                          {"old", ToUtf8(piece.old_text)},
                          {"new", ToUtf8(piece.new_text)},
                          {"same", piece.same},
                          {"hint", piece.same ? Json(nullptr) : Json(piece.hint)}});
    }
    out += Dump(Json{{"equal", equal}, {"pieces", rows}}) + '\n';
    return equal ? kExitOk : kExitCodesDiffer;
  }
  std::size_t width = 8;
  for (const PieceDifference& piece : pieces) {
    width = std::max({width, DisplayWidth(piece.old_text) + 2, DisplayWidth(piece.new_text) + 2});
  }
  out += PaddedLabel("piece", 21) + Padded(L"old", width) + Padded(L"new", width) + "result\n";
  int differing = 0;
  for (const PieceDifference& piece : pieces) {
    out += PaddedLabel(piece.label, 21) + Padded(piece.old_text, width) + Padded(piece.new_text, width);
    if (piece.same) {
      out += "same\n";
    } else {
      ++differing;
      out += std::string("differs: ") + piece.hint + '\n';
    }
  }
  if (equal) {
    out += "\nThe codes are equal.\n";
  } else {
    out += "\nThe codes differ in " + std::to_string(differing) + (differing == 1 ? " piece.\n" : " pieces.\n");
  }
  return equal ? kExitOk : kExitCodesDiffer;
}

}  // namespace wren
