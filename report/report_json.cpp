/*
 * Writes the four kinds of report as JSON text. Each ReportJson overload builds an ordered_json
 * object, so the order of the statements is the order of the keys, and prints it through Dump. The
 * small helpers turn a missing value into null, which keeps a key present even when it has nothing
 * to say. The reports are only read here: verdicts, causes and hints were settled before.
 */
#include "report/report_json.h"

#include <nlohmann/json.hpp>

namespace wren {
namespace {

using Json = nlohmann::ordered_json;

// The `replace` handler keeps one bad byte in a text from making dump() throw and losing the whole
// report.
std::string Dump(const Json& json) { return json.dump(2, ' ', false, Json::error_handler_t::replace); }

Json TextOrNull(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

Json OptionalText(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// The code and its two parts, which every report of one code opens with.
template <typename Rows>
Json CodeJson(const Rows& rows) {
  return Json{{"machine_code", rows.machine_code},
              {"hardware_part", rows.hardware_part},
              {"environment_part", rows.environment_part}};
}

Json DamageJson(const DamageReport& damage) {
  // The steps alone decide: without one the whole object is null, whatever the other members say.
  if (damage.steps.empty()) {
    return nullptr;
  }
  return Json{{"steps", damage.steps}, {"repaired_code", OptionalText(damage.repaired_code)},
              {"repaired", damage.repaired}, {"uncertain", damage.uncertain}};
}

Json ChangeCauseJson(const PieceComparison& row) {
  return row.change ? Json(CauseKey(row.change->cause)) : Json(nullptr);
}

Json ChangeHintJson(const PieceComparison& row) { return row.change ? Json(row.change->hint) : Json(nullptr); }

}  // namespace

// kChanged shares the last return with any value out of range, so an unknown cause reads as a
// plain change.
const char* CauseKey(ChangeCause cause) {
  switch (cause) {
    case ChangeCause::kDamagedInTransit:
      return "damaged_in_transit";
    case ChangeCause::kDriveUnreadableNow:
      return "drive_unreadable_now";
    case ChangeCause::kDriveUnreadableBefore:
      return "drive_unreadable_before";
    case ChangeCause::kLegacyReading:
      return "wren_1x_session";
    case ChangeCause::kChanged:
      break;
  }
  return "changed";
}

std::string ReportJson(const MachineReport& report) {
  const PressRows& rows = report.rows;
  Json json = CodeJson(rows);
  // Gathered apart during the loop and added after it, so that "reasons" follows all the pieces.
  // It has a key for every piece, null where there is no reason.
  Json reasons = Json::object();
  for (const PieceFacts& facts : kPieces) {
    const std::string key(facts.key);
    json[key] = rows.texts[IndexOf(facts.piece)];
    // The two disk keys are set inside the loop to stand directly behind the disk serial.
    if (facts.piece == Piece::kDiskSerial) {
      json["disk"] = TextOrNull(rows.disk);
      json["disk_serial_source"] = TextOrNull(rows.disk_serial_source);
    }
    reasons[key] = TextOrNull(rows.reasons[IndexOf(facts.piece)]);
  }
  json["reasons"] = std::move(reasons);
  // Beside the pieces, never in them: where the code was made, and why it may name a kind of machine.
  const Virtualization& virtualization = report.virtualization;
  json["virtualization"] = Json{{"hypervisor", OptionalText(virtualization.hypervisor)},
                                {"container", OptionalText(virtualization.container)},
                                {"evidence", virtualization.evidence}};
  json["warnings"] = report.warnings;
  // Beside the pieces too: the language and the zone as Wren 1.x read them in this process, and its code.
  const LegacyCode& legacy = report.legacy;
  // "differs" is worked out here from the legacy reading itself; the two "_from" keys are null
  // when no variable is named.
  json["legacy"] = Json{{"machine_code", legacy.code},
                        {"time_zone", legacy.texts[IndexOf(Piece::kTimeZone)]},
                        {"language", legacy.texts[IndexOf(Piece::kLanguage)]},
                        {"time_zone_from", TextOrNull(legacy.zone_variable)},
                        {"language_from", TextOrNull(legacy.language_variable)},
                        {"differs", DiffersFromMachine(legacy)}};
  return Dump(json);
}

std::string ReportJson(const DecodeReport& report) {
  const DecodedRows& rows = report.rows;
  Json json = CodeJson(rows);
  for (const PieceFacts& facts : kPieces) {
    // The hardware pieces stand in the code as the substitutions left them.
    const bool coded = facts.piece == Piece::kProcessorSignature || facts.piece == Piece::kDiskSerial;
    // The prefix keeps a coded text from being taken for the piece as read: a piece with key "x"
    // is written as "coded_x". The branches below put each derived value right behind the piece it
    // belongs to.
    json[(coded ? "coded_" : "") + std::string(facts.key)] = rows.texts[IndexOf(facts.piece)];
    if (facts.piece == Piece::kProcessorSignature) {
      json["filler"] = rows.filler;
    } else if (facts.piece == Piece::kOsCode) {
      json["os_version"] = report.os_version;
    } else if (facts.piece == Piece::kLanguage) {
      json["locale"] = OptionalText(report.locale);
    }
  }
  json["damage"] = DamageJson(report.damage);
  return Dump(json);
}

std::string ReportJson(const ComparisonReport& report) {
  Json pieces = Json::array();
  // Every piece gets a row, the equal ones too; those have "same": true and null for cause and
  // hint.
  for (const PieceComparison& row : report.pieces) {
    pieces.push_back(Json{{"piece", kPieces[IndexOf(row.piece)].key},
                          {"old", row.first},
                          {"new", row.second},
                          {"same", !row.differs},
                          {"cause", ChangeCauseJson(row)},
                          {"hint", ChangeHintJson(row)}});
  }
  // Codes that agree only through an uncertain repair arrive as "equal": false with
  // "equal_if_repair_right": true, so a reader of "equal" alone is not misled.
  return Dump(Json{{"equal", report.equal},
                   {"equal_if_repair_right", report.equal_if_repair_right},
                   {"pieces", pieces},
                   {"damage", Json{{"old", DamageJson(report.old_damage)}, {"new", DamageJson(report.new_damage)}}}});
}

std::string ReportJson(const MatchReport& report) {
  Json tolerated = Json::array();
  for (const PieceFacts& facts : kPieces) {
    if (report.tolerated[IndexOf(facts.piece)]) {
      tolerated.push_back(facts.key);
    }
  }
  Json differing = Json::array();
  // Only the pieces that differ have rows here, unlike in a comparison, and tolerated ones are
  // among them.
  for (const PieceComparison& row : report.differing) {
    differing.push_back(Json{{"piece", kPieces[IndexOf(row.piece)].key},
                             {"licensed", row.first},
                             {"current", row.second},
                             {"tolerated", row.tolerated},
                             {"cause", ChangeCauseJson(row)},
                             {"hint", ChangeHintJson(row)}});
  }
  // "matches" can be true beside a differing piece that is not tolerated: when the licence holds
  // through the 1.x code, ReportMatch sets `holds` and the detail but leaves the rows of the first
  // comparison. Take the verdict from "matches", never from the rows. "next_step" is null when the
  // licence holds.
  return Dump(Json{{"matches", report.holds},
                   {"holds_if_repair_right", report.holds_if_repair_right},
                   {"detail", OptionalText(report.legacy_detail)},
                   {"tolerated", tolerated},
                   {"differing", differing},
                   {"next_step", OptionalText(report.next_step)},
                   {"damage", Json{{"licensed", DamageJson(report.licensed_damage)},
                                   {"current", DamageJson(report.current_damage)}}}});
}

}  // namespace wren
