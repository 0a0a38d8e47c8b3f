// Codes as people paste them after e-mail and chat programs had them: the damage named and repaired only when
// asked, what a change of each piece means, and characters named in errors.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "identity/character_names.h"
#include "identity/machine_code_reader.h"
#include "identity/piece_changes.h"
#include "identity/transit_damage.h"

namespace wren {
namespace {

// The serial WAWCC4N7127456 stands at characters 20 to 33; the "-" that opens the environment part at 34.
constexpr const char* kCode = "FFKFFFFF000706C7417WAWCC4N7127456-QKWUKQUHKGSRKGMQKGKRU";

// The text must be valid UTF-8: value() throws on an empty result, which ends the test that called
// it.
CString Wide(const std::string& utf8) { return FromUtf8(utf8).value(); }

TEST(TransitDamage, EachKindIsNamedWhereItStandsAndTheRepairGivesTheCodeBack) {
  struct Case {
    const char* name;
    std::string pasted;
    // A serial may hold nearly any character, so damage inside it just reads as another serial.
    // Damage before the signature, in the environment part or to the "-" itself leaves no code.
    bool reads_as_it_stands;  // the damage leaves a text that is a code (with another serial) by itself
    // The steps stand in the order the repair takes them, not by position: in the last case the
    // quote mark at 32 comes before the line break at 31. Positions refer to the text as pasted,
    // even after earlier steps have shortened it.
    std::vector<std::string> steps;
  };
  // One spot can take several steps: "=C2=A0" at 36 is first decoded to a no-break space, then
  // read as a space, then dropped before the "-", each time reported at 36. A "\r\n" counts as one
  // break. The zero-width literal is split because a hex escape takes in all hex digits that
  // follow, and the 4 would join it.
  const Case cases[] = {
      {"a hard line break", "FFKFFFFF000706C7417WAWCC4N71\r\n27456-QKWUKQUHKGSRKGMQKGKRU", true,
       {"a line break at character 29"}},
      {"a soft line break", "FFKFFFFF000706C7417WAWCC4N71=\r\n27456-QKWUKQUHKGSRKGMQKGKRU", true,
       {"a quoted-printable soft line break (\"=\" at the end of a line) at character 29"}},
      {"a soft line break and an escape", "FFKFFFFF000706C7417WAWCC4N71=\n27456=C2=A0-QKWUKQUHKGSRKGMQKGKRU", true,
       {"a quoted-printable soft line break (\"=\" at the end of a line) at character 29",
        "\"=C2=A0\" at character 36, quoted-printable for U+00A0 NO-BREAK SPACE",
        "U+00A0 NO-BREAK SPACE at character 36, read as a space",
        "a space before the \"-\" that opens the environment part at character 36"}},
      {"a space after the -", "FFKFFFFF000706C7417WAWCC4N7127456- QKWUKQUHKGSRKGMQKGKRU", false,
       {"a space after the \"-\" that opens the environment part at character 35"}},
      {"a no-break space before the -", "FFKFFFFF000706C7417WAWCC4N7127456\xC2\xA0-QKWUKQUHKGSRKGMQKGKRU", true,
       {"U+00A0 NO-BREAK SPACE at character 34, read as a space",
        "a space before the \"-\" that opens the environment part at character 34"}},
      {"a zero-width space", "FFKFFFFF000706C7417WAWCC\xE2\x80\x8B" "4N7127456-QKWUKQUHKGSRKGMQKGKRU", true,
       {"U+200B ZERO WIDTH SPACE at character 25"}},
      {"a soft hyphen", "FFKFFFFF000706C7417WAWCC4N7127456-QKWU\xC2\xAD" "KQUHKGSRKGMQKGKRU", false,
       {"U+00AD SOFT HYPHEN at character 39"}},
      {"a quote mark", "> FFKFFFFF000706C7417WAWCC4N7127456-QKWUKQUHKGSRKGMQKGKRU", false,
       {"a quote mark \">\" at character 1"}},
      {"an en dash", "FFKFFFFF000706C7417WAWCC4N7127456\xE2\x80\x93QKWUKQUHKGSRKGMQKGKRU", false,
       {"U+2013 EN DASH at character 34, read as \"-\""}},
      {"quoted and wrapped", "> FFKFFFFF000706C7417WAWCC4N71\n>> 27456- QKWUKQUHKGSRKGMQKGKRU", false,
       {"a quote mark \">\" at character 1", "a quote mark \">\" at character 32", "a line break at character 31",
        "a space after the \"-\" that opens the environment part at character 41"}},
  };
  for (const Case& c : cases) {
    // Without being asked to repair, the reader still lists the damage and offers the repaired
    // code, but the result comes from the text as pasted.
    const PastedCode as_pasted = ReadPastedCode(Wide(c.pasted), false);
    EXPECT_EQ(as_pasted.damage, c.steps) << c.name;
    // Has to stop here on failure, because the next line dereferences the optional.
    ASSERT_TRUE(as_pasted.repaired.has_value()) << c.name;
    EXPECT_EQ(ToUtf8(as_pasted.repaired->machine_code), kCode) << c.name;
    EXPECT_FALSE(as_pasted.used_repair) << c.name;
    // Unasked, the text is read as it stands: a code with another serial, or none.
    const auto* read = std::get_if<DecodedMachineCode>(&as_pasted.result);
    EXPECT_EQ(read != nullptr, c.reads_as_it_stands) << c.name;
    if (read != nullptr) {
      // The dangerous case: the text decodes without an error, yet to a code other than the one
      // sent, so the damage list is the only sign of it.
      EXPECT_NE(ToUtf8(read->machine_code), kCode) << c.name;
    }

    // The same text with repair asked for: now the result itself must be the original code.
    const PastedCode repaired = ReadPastedCode(Wide(c.pasted), true);
    EXPECT_TRUE(repaired.used_repair) << c.name;
    ASSERT_TRUE(std::holds_alternative<DecodedMachineCode>(repaired.result)) << c.name;
    EXPECT_EQ(ToUtf8(std::get<DecodedMachineCode>(repaired.result).machine_code), kCode) << c.name;
  }
}

TEST(TransitDamage, PrintableCodesAreNeverTakenForDamage) {
  // Serials of printable ASCII, "=", ">" and inner spaces included, and one that ends in a space before the "-"
  // (a serial "AC -" loses its "-" to the code's substitutions).
  for (const char* code : {kCode, "FFKFFFFF000706C7417WA WCC=4A>1-QKWUKQUHKGSRKGMQKGKRU",
                           "FFKFFFFF000706C7417AC -QKWUKQUHKGSRKGMQKGKRU", "FFKFFFFF000706C7417-QKWUKQUHKGSRKGMQKGKRU",
                           "FFKFFFFF000706C7417\\x0A27456-QKWUKQUHKGSRKGMQKGKRU"}) {
    // Asking for a repair must change nothing where there is no damage.
    for (const bool repair : {false, true}) {
      const PastedCode read = ReadPastedCode(Wide(code), repair);
      EXPECT_TRUE(read.damage.empty()) << code;
      EXPECT_FALSE(read.used_repair) << code;
      ASSERT_TRUE(std::holds_alternative<DecodedMachineCode>(read.result)) << code;
      // With no damage found, the result has to equal what the plain decoder gives for the same
      // text.
      EXPECT_EQ(ToUtf8(std::get<DecodedMachineCode>(read.result).machine_code),
                ToUtf8(std::get<DecodedMachineCode>(DecodeMachineCode(Wide(code))).machine_code));
    }
  }
}

TEST(TransitDamage, DamageWithoutACodeBehindItIsNamedAndNothingIsRepaired) {
  // Taking out the break leaves "helloworld", which is no code either. The damage is still named,
  // but no repair is offered, and the result stays an error although a repair was asked for.
  const PastedCode read = ReadPastedCode(Wide("hello\nworld"), true);
  EXPECT_EQ(read.damage, std::vector<std::string>{"a line break at character 6"});
  EXPECT_FALSE(read.repaired.has_value());
  EXPECT_FALSE(read.used_repair);
  EXPECT_TRUE(std::holds_alternative<DecodeError>(read.result));
  // Printable marks are damage only where the code reads without them: this one fails for its "B" either way.
  const PastedCode printable = ReadPastedCode(Wide("> FFKFFFFF000706C7417AB -QKWUKQUHKGSRKGMQKGKRU"), true);
  EXPECT_TRUE(printable.damage.empty());
  EXPECT_TRUE(std::holds_alternative<DecodeError>(printable.result));
}

TEST(PieceChanges, EachChangeSaysWhatItMeansAndTheDeskWhatToDoNext) {
  // The texts are given as licensed first, then current. The order matters: an empty current
  // serial means the drive cannot be read now, an empty licensed one that it could not be read
  // then.
  struct Case {
    Piece piece;
    const char* licensed;
    const char* current;
    ChangeCause cause;
    const char* in_hint;
  };
  // Damage in transit is recognised when the current serial is the licensed one plus a line break
  // or a no-break space. An ordinary space is no such sign, since drives report spaces of their
  // own, so "WD WCC" against "WDWCC" counts as another drive.
  const Case cases[] = {
      {Piece::kDiskSerial, "WAWCC4N7127456", "WAWCC4N71\r\n27456", ChangeCause::kDamagedInTransit, "in transit"},
      {Piece::kDiskSerial, "WAWCC4N7127456", "WAWCC4N7127456\xC2\xA0", ChangeCause::kDamagedInTransit, "attachment"},
      {Piece::kDiskSerial, "WAWCC4N7127456", "", ChangeCause::kDriveUnreadableNow, "administrator"},
      {Piece::kDiskSerial, "", "WAWCC4N7127456", ChangeCause::kDriveUnreadableBefore, "no drive serial"},
      {Piece::kDiskSerial, "WAWCC4N7127456", "S3Z9NB0K123456", ChangeCause::kChanged, "another drive 0"},
      {Piece::kDiskSerial, "WD WCC", "WDWCC", ChangeCause::kChanged, "another drive 0"},  // a serial's own space
      {Piece::kIpAddress, "192.168.1.20", "192.168.1.21", ChangeCause::kChanged, "host address changed"},
  };
  for (const Case& c : cases) {
    const PieceChange change = ExplainChange(c.piece, c.licensed, c.current);
    EXPECT_EQ(change.cause, c.cause) << c.licensed << " / " << c.current;
    // Only a fragment of the hint is compared, and on failure the whole hint is printed.
    EXPECT_NE(change.hint.find(c.in_hint), std::string::npos) << change.hint;
  }
  const PieceChange transit = ExplainChange(Piece::kDiskSerial, "A", "A\n");
  const PieceChange unreadable = ExplainChange(Piece::kDiskSerial, "A", "");
  const PieceChange address = ExplainChange(Piece::kIpAddress, "1.2.3.4", "1.2.3.5");
  const PieceChange none_before = ExplainChange(Piece::kDiskSerial, "", "A");
  // Several changes give one piece of advice. With transit damage and an unreadable drive together
  // it must speak of running as an administrator; with an unreadable drive and a new address it
  // must ask whether the machine was changed on purpose.
  EXPECT_NE(NextStep(std::vector{transit}).find("ask for the code again"), std::string::npos);
  EXPECT_NE(NextStep(std::vector{transit, unreadable}).find("as an administrator"), std::string::npos);
  EXPECT_NE(NextStep(std::vector{unreadable, address}).find("changed this machine on purpose"), std::string::npos);
  EXPECT_NE(NextStep(std::vector{none_before}).find("issue a new licence"), std::string::npos);
}

TEST(CharacterNames, ErrorsNameTheCharacterAPersonCannotSee) {
  // A visible character is shown in quotes. A space, a control character or a formatting mark
  // would be invisible there, so it gets its number and name. The quotation mark is named too, as
  // it would be lost between quotes.
  EXPECT_EQ(CharacterName(U'x'), "\"x\"");
  EXPECT_EQ(CharacterName(U' '), "U+0020 SPACE");
  EXPECT_EQ(CharacterName(U'"'), "U+0022 QUOTATION MARK");
  EXPECT_EQ(CharacterName(0x0A), "U+000A LINE FEED");
  EXPECT_EQ(CharacterName(0xA0), "U+00A0 NO-BREAK SPACE");
  EXPECT_EQ(CharacterName(0x202E), "U+202E RIGHT-TO-LEFT OVERRIDE");
  // Without a name in the table the number stands alone, with at least four hex digits: U+00E9,
  // but U+1F426.
  EXPECT_EQ(CharacterName(0x1F426), "U+1F426");
  EXPECT_EQ(CharacterName(0xE9), "U+00E9");

  // The decoder names the character it stops at, a bird beyond the 16-bit range as one character.
  const DecodeResult space = DecodeMachineCode(Wide("FFKFFFFF000706C7417WAWCC4N7127456-QKWU KQUHKGSRKGMQKGKRU"));
  ASSERT_TRUE(std::holds_alternative<DecodeError>(space));
  EXPECT_EQ(std::get<DecodeError>(space).reason, "the environment part cannot hold U+0020 SPACE");
  // The "-" is character 34 and "QKWU" takes 35 to 38, which puts the space at 39.
  EXPECT_EQ(std::get<DecodeError>(space).position, 39u);
  const DecodeResult bird = DecodeMachineCode(Wide("FFKF\xF0\x9F\x90\xA6"));
  ASSERT_TRUE(std::holds_alternative<DecodeError>(bird));
  // "FFKF" alone is refused as too short. Here the character that cannot belong is reported ahead
  // of the length, and as one code point even where it is stored as a surrogate pair.
  EXPECT_EQ(std::get<DecodeError>(bird).reason, "the processor signature cannot hold U+1F426");
}

}  // namespace
}  // namespace wren
