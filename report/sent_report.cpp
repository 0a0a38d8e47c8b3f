/*
 * Recognises a pasted JSON report and takes two codes out of it: the machine's own and the one by
 * the 1.x rule. A first look at the leading character turns away plain codes before the parser
 * runs. The 1.x code is kept only after both codes have been decoded and found to agree outside
 * the language and the zone, so a missing or unfit 1.x entry costs the report that part and not
 * its machine code.
 */
#include "report/sent_report.h"

#include <nlohmann/json.hpp>

#include "identity/machine_code_reader.h"

namespace wren {
namespace {

using Json = nlohmann::json;

// A missing key and a value of another type, null included, both read as nothing, so callers have
// one case to handle.
std::optional<std::string> TextAt(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) {
    return std::nullopt;
  }
  return found->get<std::string>();
}

std::optional<DecodedRows> RowsOfCode(const std::string& code) {
  const DecodeResult decoded = DecodeMachineCodeExactly(FromUtf8(code).value_or(CString()));
  const auto* read = std::get_if<DecodedMachineCode>(&decoded);
  return read != nullptr ? std::optional<DecodedRows>(RowsOfDecoded(*read)) : std::nullopt;
}

}  // namespace

namespace {

// The report's 1.x reading, where its codes differ in the language and the zone alone.
std::optional<LegacyCode> LegacyOf(const Json& report, const std::string& machine_code) {
  const auto found = report.find("legacy");
  if (found == report.end() || !found->is_object()) {
    return std::nullopt;
  }
  const std::optional<std::string> legacy_code = TextAt(*found, "machine_code");
  const std::optional<DecodedRows> machine = RowsOfCode(machine_code);
  const std::optional<DecodedRows> legacy = legacy_code ? RowsOfCode(*legacy_code) : std::nullopt;
  // A code that does not decode ends here too, so the texts indexed below come from two whole
  // codes.
  if (!machine || !legacy || machine->hardware_part != legacy->hardware_part) {
    return std::nullopt;
  }
  for (const Piece piece : {Piece::kOsCode, Piece::kIpAddress}) {
    if (machine->texts[IndexOf(piece)] != legacy->texts[IndexOf(piece)]) {
      return std::nullopt;
    }
  }
  LegacyCode sent;
  sent.machine_code = machine_code;
  sent.code = *legacy_code;
  sent.machine_texts = machine->texts;
  sent.texts = legacy->texts;
  sent.zone_variable = TextAt(*found, "time_zone_from").value_or("");
  sent.language_variable = TextAt(*found, "language_from").value_or("");
  return sent;
}

}  // namespace

std::optional<SentReport> ReadSentReport(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos || text[start] != '{') {
    return std::nullopt;
  }
  // With exceptions off, broken JSON yields a discarded value; that is no object, so it leaves by
  // the same path as JSON without a code.
  const Json report = Json::parse(text.begin(), text.end(), nullptr, false);
  const std::optional<std::string> machine_code = report.is_object() ? TextAt(report, "machine_code") : std::nullopt;
  if (!machine_code) {
    return std::nullopt;
  }
  return SentReport{*machine_code, LegacyOf(report, *machine_code)};
}

}  // namespace wren
