#include "app/licence/licence_reports.h"

#include <nlohmann/json.hpp>

#include "app/console/exit_status.h"
#include "identity/code_escapes.h"
#include "identity/pieces.h"

namespace wren {
namespace {

using Json = nlohmann::ordered_json;

std::string Dump(const Json& json) { return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n"; }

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
    case LicenceVerdict::kNotALicence:
      break;
  }
  return "not_a_licence";
}

int ExitStatusOf(LicenceVerdict verdict) {
  switch (verdict) {
    case LicenceVerdict::kHolds:
      return kExitOk;
    case LicenceVerdict::kOtherMachine:
    case LicenceVerdict::kExpired:
    case LicenceVerdict::kOtherProduct:
      return kExitCodesDiffer;
    case LicenceVerdict::kNotSignedByKey:
      return kExitNotSignedByKey;
    case LicenceVerdict::kNotALicence:
      break;
  }
  return kExitUsage;
}

Json FieldsJson(const LicenceFields& fields) {
  Json tolerated = Json::array();
  for (const PieceFacts& facts : kPieces) {
    if (fields.tolerated[IndexOf(facts.piece)]) {
      tolerated.push_back(facts.key);
    }
  }
  return Json{{"product", fields.product},
              {"licensee", fields.licensee},
              {"issued", FormatDate(fields.issued)},
              {"expires", fields.expires ? Json(FormatDate(*fields.expires)) : Json(nullptr)},
              {"tolerate", tolerated},
              {"code", fields.code},
              {"key_id", fields.key_id}};
}

void PrintFields(const LicenceFields& fields, std::string& out) {
  const auto row = [&out](const char* name, const std::string& value) {
    out += "  " + std::string(name) + std::string(10 - std::string(name).size(), ' ') +
           (value.empty() ? "(none)" : EscapedForTerminal(value)) + "\n";
  };
  row("product", fields.product);
  row("licensee", fields.licensee);
  row("issued", FormatDate(fields.issued));
  row("expires", fields.expires ? FormatDate(*fields.expires) + " (the last day, UTC)" : "never");
  const std::string tolerated = ToleratedText(fields.tolerated);
  row("tolerates", tolerated);
  row("code", fields.code);
  row("key id", fields.key_id);
}

}  // namespace

int PrintCheck(const LicenceCheck& check, const DecodedMachineCode& current, const std::string& file, bool as_json,
               std::string& out, std::string& err) {
  const DecodedRows current_rows = RowsOfDecoded(current);
  std::optional<DecodedRows> licensed_rows;
  if (check.licence) {
    const std::optional<CString> code = FromUtf8(check.licence->fields.code);
    const DecodeResult decoded = DecodeMachineCodeExactly(code.value_or(CString()));
    if (const auto* licensed = std::get_if<DecodedMachineCode>(&decoded)) {
      licensed_rows = RowsOfDecoded(*licensed);
    }
  }
  const bool compared = check.verdict == LicenceVerdict::kHolds || check.verdict == LicenceVerdict::kOtherMachine;
  if (check.verdict == LicenceVerdict::kNotALicence) {
    err += "wren-licence: " + EscapedForTerminal(ValidUtf8(file)) + " is not a licence" +
           (check.line > 0 ? " (line " + std::to_string(check.line) + ")" : "") + ": " + check.reason + "\n";
  }
  if (as_json) {
    Json differing = Json::array();
    if (compared && licensed_rows) {
      for (const PieceFacts& facts : kPieces) {
        const std::size_t i = IndexOf(facts.piece);
        if (check.differing[i]) {
          differing.push_back(Json{{"piece", facts.key},
                                   {"licensed", licensed_rows->texts[i]},
                                   {"current", current_rows.texts[i]},
                                   {"tolerated", !check.refused[i]}});
        }
      }
    }
    out += Dump(Json{{"verdict", VerdictKey(check.verdict)},
                     {"holds", check.verdict == LicenceVerdict::kHolds},
                     {"reason", check.reason.empty() ? Json(nullptr) : Json(check.reason)},
                     {"line", check.verdict == LicenceVerdict::kNotALicence ? Json(check.line) : Json(nullptr)},
                     {"licence", check.licence ? FieldsJson(check.licence->fields) : Json(nullptr)},
                     {"current_code", current_rows.machine_code},
                     {"differing", differing}});
    return ExitStatusOf(check.verdict);
  }
  switch (check.verdict) {
    case LicenceVerdict::kHolds:
      out += "The licence holds.\n";
      break;
    case LicenceVerdict::kNotSignedByKey:
      out += "The licence was not signed by this key: " + check.reason + ".\n";
      return ExitStatusOf(check.verdict);
    case LicenceVerdict::kNotALicence:
      return ExitStatusOf(check.verdict);
    default:
      out += "The licence does not hold: " + check.reason + ".\n";
      break;
  }
  if (check.verdict == LicenceVerdict::kOtherMachine && licensed_rows) {
    for (const PieceFacts& facts : kPieces) {
      const std::size_t i = IndexOf(facts.piece);
      if (check.refused[i]) {
        out += "  " + std::string(facts.label) + ": licensed " + EscapedForTerminal(licensed_rows->texts[i]) +
               ", here " + EscapedForTerminal(current_rows.texts[i]) + "\n";
      }
    }
  }
  if (check.licence) {
    PrintFields(check.licence->fields, out);
  }
  return ExitStatusOf(check.verdict);
}

void PrintShown(const Licence& licence, bool as_json, std::string& out) {
  if (as_json) {
    Json json{{"checked", false}};
    json.update(FieldsJson(licence.fields));
    out += Dump(json);
    return;
  }
  out += "NOT CHECKED: the fields as the file states them. Only \"wren-licence check\" with the vendor's public\n"
         "key says whether the licence is genuine and holds.\n";
  PrintFields(licence.fields, out);
}

}  // namespace wren
