#include "app/cli/code_reports.h"

#include <unicode/uloc.h>

#include <iomanip>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>

#include "identity/probes/ip_address.h"
#include "identity/probes/language.h"
#include "identity/probes/os_code.h"
#include "identity/probes/time_zone.h"

namespace wren {
namespace {

using Json = nlohmann::ordered_json;

Json TextOrNull(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

std::string TimeZoneMeaning(const CString& time_zone) {
  if (time_zone == FromAscii(kDefaultTimeZone)) {
    return "the default: the local time could not be computed";
  }
  if (time_zone == L"0") {
    return "UTC";
  }
  return "UTC" + std::string(time_zone[0] == L'-' ? "" : "+") + ToUtf8(time_zone);
}

// The locale name of a language text of the code ("804" gives "zh_CN"); nothing for the default.
std::optional<std::string> LocaleOfLanguage(const CString& language) {
  if (language == FromAscii(kDefaultLanguage)) {
    return std::nullopt;
  }
  return LocaleNameOfLanguageId(static_cast<std::uint32_t>(std::stoul(std::wstring(language), nullptr, 16)));
}

std::string LanguageMeaning(const CString& language) {
  if (language == FromAscii(kDefaultLanguage)) {
    return "the default: no language identifier was found";
  }
  return LocaleOfLanguage(language).value_or("no locale name known");
}

std::string AddressMeaning(const CString& address) {
  return address == FromAscii(kDefaultIpAddress) ? "the default: the host name did not resolve" : "";
}

void PrintRow(std::ostream& out, const std::string& label, const CString& text, const std::string& meaning) {
  out << std::left << std::setw(21) << label << ToUtf8(text);
  if (!meaning.empty()) {
    out << "   (" << meaning << ")";
  }
  out << '\n';
}

struct ReadCode {
  std::optional<DecodedMachineCode> code;
  std::optional<DecodeError> error;
};

ReadCode Read(const std::string& text) {
  const std::optional<CString> wide = FromUtf8(text);
  if (!wide) {
    return {std::nullopt, DecodeError{0, "the text is not valid UTF-8"}};
  }
  DecodeResult result = DecodeMachineCode(*wide);
  if (auto* error = std::get_if<DecodeError>(&result)) {
    return {std::nullopt, *error};
  }
  return {std::get<DecodedMachineCode>(std::move(result)), std::nullopt};
}

void ReportError(std::ostream& err, const std::string& which, const DecodeError& error) {
  err << "wren-code: " << which << " is not a machine code";
  if (error.position > 0) {
    err << " (character " << error.position << ")";
  }
  err << ": " << error.reason << '\n';
}

Json DecodedJson(const DecodedMachineCode& code) {
  const std::optional<std::string> locale = LocaleOfLanguage(code.language);
  return Json{
      {"machine_code", ToUtf8(code.machine_code)},
      {"hardware_part", ToUtf8(code.hardware_part)},
      {"environment_part", ToUtf8(code.environment_part)},
      {"processor_signature", ToUtf8(code.processor_signature)},
      {"filler", ToUtf8(code.filler)},
      {"disk_serial", ToUtf8(code.disk_serial)},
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
  char name[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = uloc_getLocaleForLCID(language_id, name, sizeof name, &status);
  if (U_FAILURE(status) || length <= 0) {
    return std::nullopt;
  }
  return std::string(name, static_cast<std::size_t>(length));
}

void PrintPress(const MachineCodePress& press, bool as_json, std::ostream& out) {
  if (!as_json) {
    out << ToUtf8(press.machine_code) << '\n';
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
  out << report.dump(2) << '\n';
}

int PrintDecoded(const std::string& code_text, bool as_json, std::ostream& out, std::ostream& err) {
  const ReadCode read = Read(code_text);
  if (!read.code) {
    ReportError(err, "the code", *read.error);
    return kExitUsage;
  }
  const DecodedMachineCode& code = *read.code;
  if (as_json) {
    out << DecodedJson(code).dump(2) << '\n';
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

int PrintComparison(const std::string& old_text, const std::string& new_text, bool as_json, std::ostream& out,
                    std::ostream& err) {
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
    out << Json{{"equal", equal}, {"pieces", rows}}.dump(2) << '\n';
    return equal ? kExitOk : kExitCodesDiffer;
  }
  std::size_t width = 8;
  for (const PieceDifference& piece : pieces) {
    width = std::max({width, ToUtf8(piece.old_text).size() + 2, ToUtf8(piece.new_text).size() + 2});
  }
  out << std::left << std::setw(21) << "piece" << std::setw(static_cast<int>(width)) << "old"
      << std::setw(static_cast<int>(width)) << "new" << "result\n";
  int differing = 0;
  for (const PieceDifference& piece : pieces) {
    out << std::left << std::setw(21) << piece.label << std::setw(static_cast<int>(width)) << ToUtf8(piece.old_text)
        << std::setw(static_cast<int>(width)) << ToUtf8(piece.new_text);
    if (piece.same) {
      out << "same\n";
    } else {
      ++differing;
      out << "differs: " << piece.hint << '\n';
    }
  }
  if (equal) {
    out << "\nThe codes are equal.\n";
  } else {
    out << "\nThe codes differ in " << differing << (differing == 1 ? " piece.\n" : " pieces.\n");
  }
  return equal ? kExitOk : kExitCodesDiffer;
}

}  // namespace wren
