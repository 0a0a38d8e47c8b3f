#include "report/reports.h"

#include "identity/licence_rule.h"
#include "identity/probes/language/language.h"
#include "identity/probes/os_code/os_code.h"
#include "identity/session_warnings.h"
#include "identity/weak_code.h"

namespace wren {
namespace {

// Each piece of two decoded codes, with the change of those that differ.
std::array<PieceComparison, kPieceCount> SideBySide(const DecodedMachineCode& first, const DecodedMachineCode& second,
                                                    const LegacyCode* here) {
  const DecodedRows first_rows = RowsOfDecoded(first);
  const DecodedRows second_rows = RowsOfDecoded(second);
  const PieceFlags differing = DifferingPieces(first, second);
  std::array<PieceComparison, kPieceCount> pieces;
  for (const PieceFacts& facts : kPieces) {
    const std::size_t i = IndexOf(facts.piece);
    PieceComparison& row = pieces[i];
    row.piece = facts.piece;
    row.first = first_rows.texts[i];
    row.second = second_rows.texts[i];
    row.differs = differing[i];
    if (row.differs) {
      row.change = ExplainChange(facts.piece, row.first, row.second, here);
    }
  }
  return pieces;
}

}  // namespace

MachineReport ReportMachine(Platform& platform) {
  MachineReport report;
  const MachineCodePress press = PressMachineCode(platform);
  report.rows = RowsOfPress(press);
  report.legacy = LegacyCodeOf(press, platform.LegacySessionReading());
  report.virtualization = ProbeVirtualization(platform);
  report.warnings = WeakCodeWarnings(report.rows);
  for (std::string& warning : SessionWarnings(platform.IgnoredSessionSettings())) {
    report.warnings.push_back(std::move(warning));
  }
  for (std::string& note : platform.SystemSettingNotes()) {
    report.warnings.push_back(std::move(note));
  }
  return report;
}

DamageReport DamageOf(const ReadCode& read) {
  // The values go by position: used_repair becomes repaired and repair_uncertain becomes
  // uncertain, so the order must follow DamageReport's members.
  return DamageReport{read.damage, read.repaired_code, read.used_repair, read.repair_uncertain};
}

std::string ConfirmTheRepair() {
  return "The code as sent is a machine code too, and the repair changed a character a drive serial may hold "
         "itself (a no-break space, a soft hyphen, a typographic dash): ask the customer for the code again, as "
         "an attachment or as the output of wren-code --json, before you rely on it";
}

DecodeReport ReportDecoded(const ReadCode& read) {
  DecodeReport report;
  report.rows = RowsOfDecoded(*read.code);
  // The version and the locale are read from the decoded texts, so the rows must be filled before
  // them.
  report.os_version = DescribeOsCode(report.rows.texts[IndexOf(Piece::kOsCode)]);
  report.locale = LocaleOfLanguageText(report.rows.texts[IndexOf(Piece::kLanguage)]);
  report.damage = DamageOf(read);
  return report;
}

namespace {

// The reports of every pair of readings of two codes, the codes as read first: a text mail may have damaged has,
// beside the reading repair gives it, one with only what is transit's for certain removed. The first report that
// `settles` is the answer, else the first.
template <typename Report, typename Make, typename Settles>
Report FirstThatSettles(const ReadCode& first, const ReadCode& second, Make make, Settles settles) {
  Report report = make(first, second);
  if (settles(report)) {
    return report;
  }
  const std::optional<ReadCode> first_certain = CertainReading(first);
  const std::optional<ReadCode> second_certain = CertainReading(second);
  for (const ReadCode* a : {&first, first_certain ? &*first_certain : nullptr}) {
    for (const ReadCode* b : {&second, second_certain ? &*second_certain : nullptr}) {
      if (a == nullptr || b == nullptr || (a == &first && b == &second)) {
        continue;
      }
      Report other = make(*a, *b);
      if (settles(other)) {
        return other;
      }
    }
  }
  return report;
}

ComparisonReport ComparisonOf(const ReadCode& old_code, const ReadCode& new_code, const LegacyCode* here) {
  ComparisonReport report;
  report.equal = old_code.code->machine_code == new_code.code->machine_code;
  report.pieces = SideBySide(*old_code.code, *new_code.code, here);
  report.old_damage = DamageOf(old_code);
  report.new_damage = DamageOf(new_code);
  if (report.equal && (RestsOnAnUncertainRepair(report.old_damage) || RestsOnAnUncertainRepair(report.new_damage))) {
    report.equal = false;
    report.equal_if_repair_right = true;
  }
  return report;
}

MatchReport MatchOf(const ReadCode& licensed, const ReadCode& current, const PieceFlags& tolerated,
                    const LegacyCode* here) {
  MatchReport report;
  report.tolerated = tolerated;
  PieceFlags differing{};
  std::vector<PieceChange> refused;
  for (PieceComparison& row : SideBySide(*licensed.code, *current.code, here)) {
    const std::size_t i = IndexOf(row.piece);
    differing[i] = row.differs;
    if (!row.differs) {
      continue;
    }
    row.tolerated = tolerated[i];
    if (!row.tolerated) {
      refused.push_back(*row.change);
    }
    report.differing.push_back(std::move(row));
  }
  report.holds = HoldsLicence(differing, tolerated);
  report.refused = refused.size();
  if (!report.holds) {
    report.next_step = NextStep(refused);
  }
  report.licensed_damage = DamageOf(licensed);
  report.current_damage = DamageOf(current);
  if (report.holds &&
      (RestsOnAnUncertainRepair(report.licensed_damage) || RestsOnAnUncertainRepair(report.current_damage))) {
    report.holds = false;
    report.holds_if_repair_right = true;
    report.next_step = ConfirmTheRepair();
  }
  return report;
}

}  // namespace

// A plain answer through the certain reading of a text beats one that rests on an uncertain repair: the text with
// only transit's marks removed is that code, so the verdict through it is not in doubt.
ComparisonReport ReportComparison(const ReadCode& old_code, const ReadCode& new_code, const LegacyCode* here) {
  return FirstThatSettles<ComparisonReport>(
      old_code, new_code, [here](const ReadCode& a, const ReadCode& b) { return ComparisonOf(a, b, here); },
      [](const ComparisonReport& report) { return report.equal; });
}

MatchReport ReportMatch(const ReadCode& licensed, const ReadCode& current, const PieceFlags& tolerated,
                        const LegacyCode* here) {
  const auto match = [&tolerated, here](const ReadCode& a, const ReadCode& b) {
    return MatchOf(a, b, tolerated, here);
  };
  MatchReport report =
      FirstThatSettles<MatchReport>(licensed, current, match, [](const MatchReport& found) { return found.holds; });
  // A licence of 1.x bound to the code this session gave before 2.0.0.0 holds on the machine that made it; only
  // the language and the zone may be read so, never the hardware part.
  if (report.holds || report.holds_if_repair_right || here == nullptr || !DiffersFromMachine(*here) ||
      ToUtf8(current.code->machine_code) != here->machine_code) {
    return report;
  }
  const ReadCode legacy = ReadPasted(here->code, false);
  if (legacy.code && FirstThatSettles<MatchReport>(licensed, legacy, match, [](const MatchReport& found) {
                       return found.holds;
                     }).holds) {
    report.holds = true;
    report.next_step.reset();
    report.legacy_detail = HoldsAsLegacyCode(*here);
  }
  return report;
}

}  // namespace wren
