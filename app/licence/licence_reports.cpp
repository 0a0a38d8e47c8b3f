/*
 * Puts the outcome of a licence check, or a licence read without one, into words or JSON for
 * wren-licence. A check first reports an unreadable licence on `err`, then builds one report that
 * either becomes JSON or is told in sentences, followed by the fields the licence states. The
 * unchecked path prints the same fields under a warning. Text is only appended to the caller's
 * strings, and the exit status of a check follows from the verdict alone, so both forms return the
 * same one.
 */
#include "app/licence/licence_reports.h"

#include <algorithm>

#include "app/console/exit_status.h"
#include "identity/code_escapes.h"
#include "identity/pieces.h"
#include "report/licence_reports.h"

namespace wren {
namespace {

// Four verdicts share one status, that of a licence that does not hold; the printed reason tells
// them apart. There is no default label, so a verdict added to the enum but not listed here ends
// as kExitUsage, like kNotALicence.
int ExitStatusOf(LicenceVerdict verdict) {
  switch (verdict) {
    case LicenceVerdict::kHolds:
      return kExitOk;
    case LicenceVerdict::kOtherMachine:
    case LicenceVerdict::kExpired:
    case LicenceVerdict::kOtherProduct:
    case LicenceVerdict::kClockBehind:
      return kExitCodesDiffer;
    case LicenceVerdict::kNotSignedByKey:
      return kExitNotSignedByKey;
    case LicenceVerdict::kNotALicence:
      break;
  }
  return kExitUsage;
}

// A licence's fields for a person. A name the vendor chose is shown in quotes, so that what a licence leaves
// out reads in words no name can be ("any product", not a product named "(none)").
void PrintFields(const LicenceFields& fields, std::string& out) {
  // Pads the name to ten columns: "key id" (6) gets four spaces, "tolerates" (9) gets one. A name
  // may have at most ten characters, because the subtraction is unsigned and would wrap round to a
  // huge count.
  const auto row = [&out](const char* name, const std::string& value) {
    out += "  " + std::string(name) + std::string(10 - std::string(name).size(), ' ') + value + "\n";
  };
  const auto named = [](const std::string& value, const char* when_empty) {
    return value.empty() ? std::string(when_empty) : "\"" + EscapedForTerminal(value) + "\"";
  };
  row("product", named(fields.product, "any product: the licence names none"));
  row("licensee", named(fields.licensee, "not named"));
  row("issued", FormatDate(fields.issued));
  row("expires", fields.expires ? FormatDate(*fields.expires) + " (the last day, UTC)" : "never");
  const std::string tolerated = ToleratedText(fields.tolerated);
  // Tested before the list of pieces, so that a licence tolerating all of them says what this
  // means instead of naming each one.
  const bool any_machine =
      std::all_of(fields.tolerated.begin(), fields.tolerated.end(), [](bool tolerated) { return tolerated; });
  row("tolerates", any_machine        ? "every piece: any machine"
                   : tolerated.empty() ? "no piece: every piece must be as licensed"
                                       : tolerated);
  row("code", EscapedForTerminal(fields.code));
  row("key id", EscapedForTerminal(fields.key_id));
  for (const ExtraField& field : fields.extra) {
    out += "  field     " + field.name + ": " + named(field.value, "\"\"") + "\n";
  }
}

// What mail or an editor had done to the file, undone to read it, as wren-code --decode names what transit did to
// a code.
void PrintReadThrough(const Licence& licence, std::string& out) {
  if (licence.read_through.empty()) {
    return;
  }
  std::string through;
  for (const std::string& step : licence.read_through) {
    through += (through.empty() ? "" : ", ") + step;
  }
  out += "  read through " + through + "\n";
}

}  // namespace

int PrintCheck(const LicenceCheckHere& here, const DecodedMachineCode& current, const std::string& file, bool as_json,
               std::string& out, std::string& err) {
  const LicenceCheck& check = here.check;
  // The diagnostic goes to `err` for JSON too, and names a line only when its number is above 0.
  // There is no return here, because the JSON report is still due on `out`.
  if (check.verdict == LicenceVerdict::kNotALicence) {
    err += "wren-licence: " + EscapedForTerminal(ValidUtf8(file)) + " is not a licence" +
           (check.line > 0 ? " (line " + std::to_string(check.line) + ")" : "") + ": " + check.reason + "\n";
  }
  LicenceCheckReport report = ReportLicenceCheck(check, current);
  report.detail = here.detail;
  if (as_json) {
    out += ReportJson(report) + "\n";
    return ExitStatusOf(check.verdict);
  }
  switch (check.verdict) {
    case LicenceVerdict::kHolds:
      out += here.detail ? "The licence " + *here.detail + ".\n" : "The licence holds.\n";
      break;
    // Returns before the fields are printed, since no key of this check vouches for them.
    case LicenceVerdict::kNotSignedByKey:
      out += "The licence was not signed by this key: " + check.reason + ".\n";
      return ExitStatusOf(check.verdict);
    case LicenceVerdict::kNotALicence:
      return ExitStatusOf(check.verdict);
    default:
      out += "The licence does not hold: " + check.reason + ".\n";
      if (here.detail) {
        out += "  " + *here.detail + "\n";
      }
      break;
  }
  if (check.verdict == LicenceVerdict::kOtherMachine) {
    // Tolerated differences are passed over: the rows explain why the licence does not hold, and a
    // difference it allows is no reason.
    for (const PieceComparison& row : report.differing) {
      if (!row.tolerated) {
        out += "  " + std::string(kPieces[IndexOf(row.piece)].label) + ": licensed " + EscapedForTerminal(row.first) +
               ", here " + EscapedForTerminal(row.second) + "\n";
      }
    }
  }
  // Reached when the licence holds and also when machine, date, product or clock speaks against
  // it, so that the reader can compare the reason with the fields.
  if (check.licence) {
    PrintFields(check.licence->fields, out);
    PrintReadThrough(*check.licence, out);
  }
  // With one key there is nothing to tell apart, so the position appears only for a keyring of two
  // or more, as in "key 2 of 3".
  if (check.signer && check.keyring_size > 1) {
    out += "  signed by the keyring's key " + std::to_string(check.signer_position) + " of " +
           std::to_string(check.keyring_size) + ", " + PublicKeyText(*check.signer) + "\n";
  }
  return ExitStatusOf(check.verdict);
}

void PrintShown(const Licence& licence, bool as_json, std::string& out) {
  if (as_json) {
    out += ShownLicenceJson(licence) + "\n";
    return;
  }
  out += "NOT CHECKED: the fields as the file states them. Only \"wren-licence check\" with the vendor's public\n"
         "key says whether the licence is genuine and holds.\n";
  PrintFields(licence.fields, out);
  PrintReadThrough(licence, out);
}

}  // namespace wren
