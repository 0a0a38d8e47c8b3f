/*
 * Turns a finished licence check into a report, and a report or a bare licence into JSON text.
 * ReportLicenceCheck decodes the code inside the licence and sets its differing pieces beside
 * those of the current machine; ReportJson writes the result. ShownLicenceJson skips the check and
 * goes from the licence to text. Both writers take the licence's fields from FieldsJson and print
 * through Dump, so a licence looks the same in either.
 */
#include "report/licence_reports.h"

#include <nlohmann/json.hpp>
#include <optional>

#include "identity/machine_code_reader.h"
#include "identity/pieces.h"
#include "identity/text.h"
#include "licence/calendar.h"
#include "licence/licence_format.h"
#include "licence/licence_keys.h"

namespace wren {
namespace {

using Json = nlohmann::ordered_json;

// With the `replace` handler a byte that is not UTF-8 becomes U+FFFD; the library's default
// handler would throw instead.
std::string Dump(const Json& json) { return json.dump(2, ' ', false, Json::error_handler_t::replace); }

Json FieldsJson(const LicenceFields& fields) {
  // Set up as an array because a default Json is null: a licence that tolerates nothing then gives
  // [], not null. The keys come in the order of kPieces.
  Json tolerated = Json::array();
  for (const PieceFacts& facts : kPieces) {
    if (fields.tolerated[IndexOf(facts.piece)]) {
      tolerated.push_back(facts.key);
    }
  }
  Json extra = Json::object();
  for (const ExtraField& field : fields.extra) {
    // A name that occurs twice keeps its first place and takes the last value.
    extra[field.name] = field.value;
  }
  // A braced list of pairs that each begin with a string becomes an object, and ordered_json keeps
  // the keys in the order written here. A licence without a last day has "expires": null.
  return Json{{"product", fields.product},
              {"licensee", fields.licensee},
              {"issued", FormatDate(fields.issued)},
              {"expires", fields.expires ? Json(FormatDate(*fields.expires)) : Json(nullptr)},
              {"tolerate", tolerated},
              {"code", fields.code},
              {"key_id", fields.key_id},
              {"fields", extra}};
}

}  // namespace

// The switch has no default, so a compiler can warn of a verdict added without a key. kNotALicence
// leaves by `break` and shares the last return with a value out of range.
const char* VerdictKey(LicenceVerdict verdict) {
  switch (verdict) {
    case LicenceVerdict::kHolds:
      return "holds";
    case LicenceVerdict::kOtherMachine:
      return "other_machine";
    case LicenceVerdict::kExpired:
      return "expired";
    case LicenceVerdict::kOtherProduct:
      return "other_product";
    case LicenceVerdict::kNotSignedByKey:
      return "not_signed_by_key";
    case LicenceVerdict::kClockBehind:
      return "clock_behind";
    case LicenceVerdict::kNotALicence:
      break;
  }
  return "not_a_licence";
}

LicenceCheckReport ReportLicenceCheck(const LicenceCheck& check, const DecodedMachineCode& current) {
  LicenceCheckReport report;
  report.check = check;
  const DecodedRows current_rows = RowsOfDecoded(current);
  report.current_code = current_rows.machine_code;
  // Under the other verdicts the report carries the current code but no differing pieces.
  const bool compared = check.verdict == LicenceVerdict::kHolds || check.verdict == LicenceVerdict::kOtherMachine;
  if (!compared || !check.licence) {
    return report;
  }
  // A licence carries its code exactly as Wren composed it.
  const std::optional<CString> code = FromUtf8(check.licence->fields.code);
  // A code that is not UTF-8 goes in as an empty text; when the decoding fails, the report goes
  // back without differences and the verdict stands as the check gave it.
  const DecodeResult decoded = DecodeMachineCodeExactly(code.value_or(CString()));
  const auto* licensed = std::get_if<DecodedMachineCode>(&decoded);
  if (licensed == nullptr) {
    return report;
  }
  const DecodedRows licensed_rows = RowsOfDecoded(*licensed);
  for (const PieceFacts& facts : kPieces) {
    const std::size_t i = IndexOf(facts.piece);
    if (check.differing[i]) {
      // The licensed text comes first and the current one second, as ReportJson names them.
      // Tolerance is read from the check's own `refused` flags, not worked out again, so a row
      // cannot contradict the verdict.
      PieceComparison row{facts.piece, licensed_rows.texts[i], current_rows.texts[i], true, !check.refused[i], {}};
      report.differing.push_back(std::move(row));
    }
  }
  return report;
}

std::string ReportJson(const LicenceCheckReport& report) {
  const LicenceCheck& check = report.check;
  Json differing = Json::array();
  for (const PieceComparison& row : report.differing) {
    differing.push_back(Json{{"piece", kPieces[IndexOf(row.piece)].key},
                             {"licensed", row.first},
                             {"current", row.second},
                             {"tolerated", row.tolerated}});
  }
  // Parts that do not apply are null, so the keys are the same for every verdict; "read_through"
  // is the exception and becomes an empty array when no licence was read.
  return Dump(Json{{"verdict", VerdictKey(check.verdict)},
                   {"holds", check.verdict == LicenceVerdict::kHolds},
                   {"reason", check.reason.empty() ? Json(nullptr) : Json(check.reason)},
                   {"detail", report.detail ? Json(*report.detail) : Json(nullptr)},
                   {"line", check.verdict == LicenceVerdict::kNotALicence ? Json(check.line) : Json(nullptr)},
                   {"licence", check.licence ? FieldsJson(check.licence->fields) : Json(nullptr)},
                   {"signed_by", check.signer ? Json{{"public_key", PublicKeyText(*check.signer)},
                                                     {"key_id", KeyId(*check.signer)},
                                                     {"position", check.signer_position},
                                                     {"keyring_size", check.keyring_size}}
                                              : Json(nullptr)},
                   {"read_through", check.licence ? Json(check.licence->read_through) : Json::array()},
                   {"current_code", report.current_code},
                   {"differing", differing}});
}

std::string ShownLicenceJson(const Licence& licence) {
  Json json{{"checked", false}};
  // update() adds the fields behind "checked", which stays first. The licence's extra fields are
  // nested under "fields", so one named "checked" cannot overwrite the mark.
  json.update(FieldsJson(licence.fields));
  json["read_through"] = licence.read_through;
  return Dump(json);
}

}  // namespace wren
