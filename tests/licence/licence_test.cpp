// Licences: the format survives what e-mail and editors do and nothing else; every refusal is checked as
// carefully as the licence that holds.
#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "identity/legacy_code.h"
#include "identity/machine_code.h"
#include "identity/machine_code_reader.h"
#include "identity/text.h"
#include "licence/calendar.h"
#include "licence/legacy_check.h"
#include "licence/licence_check.h"
#include "licence/licence_format.h"
#include "licence/licence_keys.h"
#include "old_licences.h"
#include "tests/support/fake_platform.h"

namespace wren {
namespace {

// Drives licences through issue, alteration and check, and compares the verdict, the reason and
// the parsed fields with what each case expects. Most checks follow one path: the fixture makes a
// fresh key pair and a set of fields, IssueLicence signs them into text, a test may damage that
// text, and CheckLicence judges it against a keyring, a product, a decoded machine code and a time
// in seconds. Old licences, by contrast, come as fixed texts with their own key. CryptoReady has
// to succeed before a key is made or a signature checked. The remaining tests cover key files,
// keyrings, field names and dates on their own.
constexpr const char* kCode = "FFKFFFFF000706C7417WAWCC4N7127456-QKWUKQUHKGSRKGMQKGKRU";
// Differs from kCode in its last letter alone. The fixture tolerates the IP address, so a licence
// for kCode still holds here, with that piece marked as differing.
constexpr const char* kOtherAddress = "FFKFFFFF000706C7417WAWCC4N7127456-QKWUKQUHKGSRKGMQKGKRG";
// Differs from kCode in one digit before the hyphen, 7457 for 7456. The disk serial is not
// tolerated by the fixture, so this is the machine that a licence for kCode must refuse.
constexpr const char* kOtherDisk = "FFKFFFFF000706C7417WAWCC4N7127457-QKWUKQUHKGSRKGMQKGKRU";
constexpr std::int64_t kDay = 86400;

DecodedMachineCode Code(const std::string& text) {
  // A text that is no machine code makes std::get throw, so a mistyped constant ends the test with
  // an exception instead of passing as some other verdict.
  return std::get<DecodedMachineCode>(DecodeMachineCode(FromUtf8(text).value()));
}

// A time at which the fixture's licence is in force: after its day of issue, before its last day.
std::int64_t InForce() { return DaysSinceEpoch(*ParseDate("2027-06-01")) * kDay; }

// `text` with the first `from` in it replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  // If `from` is absent, find gives npos and replace throws std::out_of_range. A pattern that no
  // longer fits the licence text therefore stops the test, where an unaltered licence could be
  // mistaken for a tested one.
  text.replace(text.find(from), from.size(), to);
  return text;
}

// Gives each test its own key pair and the same starting fields. Tests change `fields` freely
// before issuing; a licence already issued is plain text and keeps the values it was signed with,
// so the order of assignment and IssueLicence matters.
class Licences : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test's body, so no test goes on to use
    // keys that were not made.
    ASSERT_TRUE(CryptoReady());
    const KeyPairTexts pair = NewKeyPair();
    secret = std::get<SecretKey>(ParseSecretKey(pair.secret_file));
    key = std::get<PublicKey>(ParsePublicKey(pair.public_key));
    fields.product = "Acme Editor";
    fields.licensee = "Example Ltd.";
    fields.issued = *ParseDate("2026-12-15");
    fields.expires = ParseDate("2027-12-31");
    fields.tolerated[IndexOf(Piece::kIpAddress)] = true;
    fields.code = kCode;
  }

  // The defaults describe a check that should succeed: the licence's own machine, a time in force
  // and the right product. A test overrides just the argument it is about, so a changed verdict
  // can be traced to that argument. Passing std::nullopt as the product asks about no product at
  // all.
  LicenceCheck Check(const std::string& text, const std::string& current = kCode,
                     std::int64_t now = InForce(),
                     const std::optional<std::string>& product = "Acme Editor") {
    return CheckLicence(text, Keyring{{key}}, product, Code(current), now);
  }

  SecretKey secret;
  PublicKey key;
  LicenceFields fields;
};

TEST_F(Licences, AnIssuedLicenceHoldsOnItsMachineAndSaysWhyEverywhereElse) {
  const std::string licence = IssueLicence(secret, fields);
  EXPECT_EQ(Check(licence).verdict, LicenceVerdict::kHolds) << Check(licence).reason << "\n" << licence;
  EXPECT_EQ(Check(licence, kOtherAddress).verdict, LicenceVerdict::kHolds) << "the address is tolerated";
  // A tolerated difference is still reported: `differing` records what is unlike, while `refused`
  // records what cost the licence its verdict.
  EXPECT_TRUE(Check(licence, kOtherAddress).differing[IndexOf(Piece::kIpAddress)]);

  const LicenceCheck other_disk = Check(licence, kOtherDisk);
  EXPECT_EQ(other_disk.verdict, LicenceVerdict::kOtherMachine);
  EXPECT_TRUE(other_disk.refused[IndexOf(Piece::kDiskSerial)]);
  EXPECT_NE(other_disk.reason.find("disk_serial"), std::string::npos) << other_disk.reason;

  // The licence holds until the last second of its expiry day. 2027-12-31 is day 21183, so
  // last_day is 1830211200; last_day + 86399 still holds, and last_day + 86400, midnight of
  // 2028-01-01, is expired.
  const std::int64_t last_day = DaysSinceEpoch(*ParseDate("2027-12-31")) * kDay;
  EXPECT_EQ(Check(licence, kCode, last_day + kDay - 1).verdict, LicenceVerdict::kHolds) << "through its last day";
  const LicenceCheck expired = Check(licence, kCode, last_day + kDay);
  EXPECT_EQ(expired.verdict, LicenceVerdict::kExpired);
  EXPECT_NE(expired.reason.find("2027-12-31"), std::string::npos);

  // The time is 0, far before the day of issue, yet the verdict names the product: the product is
  // compared before the clock.
  EXPECT_EQ(Check(licence, kCode, 0, "Acme Viewer").verdict, LicenceVerdict::kOtherProduct);
  EXPECT_EQ(Check(licence, kCode, InForce(), std::nullopt).verdict, LicenceVerdict::kHolds) << "any product asked";

  const KeyPairTexts other = NewKeyPair();
  // Time 0 would also count as a clock set back, so this pins that the signature is judged before
  // the clock. The reason must name the id of the key that signed, which the caller needs to find
  // the right public key.
  const LicenceCheck another_key =
      CheckLicence(licence, std::get<Keyring>(ParseKeyring(other.public_key)), std::nullopt, Code(kCode), 0);
  EXPECT_EQ(another_key.verdict, LicenceVerdict::kNotSignedByKey);
  EXPECT_NE(another_key.reason.find(KeyId(key)), std::string::npos) << another_key.reason;
}

TEST_F(Licences, ALicenceDoesNotHoldOnAClockSetBackBeforeItsDayOfIssue) {
  const std::int64_t issued = DaysSinceEpoch(fields.issued) * kDay;  // 2026-12-15 00:00 UTC
  const std::string licence = IssueLicence(secret, fields);
  // Signed, but expired before it was issued: no licence server writes one; the clock's verdict comes first.
  LicenceFields backwards = fields;
  // With these dates, 2026-06-01 is both before the issue and after the expiry, which is the one
  // way to see which of the two verdicts wins. On 2027-01-04 the clock is no longer behind and the
  // expiry shows.
  backwards.issued = *ParseDate("2027-01-04");
  backwards.expires = ParseDate("2026-01-01");
  const std::string expired_before_issue = IssueLicence(secret, backwards);
  struct Case {
    const char* name;
    // A reference to one of the two licences above, which outlive the table.
    const std::string& text;
    std::int64_t at;
    const char* current;
    std::optional<std::string> product;
    LicenceVerdict verdict;
  };
  // The clock may be behind by one day exactly. Issue is at 1797292800, so 1797206400 still holds
  // and 1797206399 does not. The combined cases fix the order of the checks: product first, then
  // the clock, then expiry and machine code. Reordering them in CheckLicence changes which reason
  // a user sees.
  const Case cases[] = {
      {"on its day of issue", licence, issued, kCode, "Acme Editor", LicenceVerdict::kHolds},
      {"a day before: a clock a few hours off", licence, issued - kDay, kCode, "Acme Editor", LicenceVerdict::kHolds},
      {"more than a day before", licence, issued - kDay - 1, kCode, "Acme Editor", LicenceVerdict::kClockBehind},
      {"a year before", licence, issued - 365 * kDay, kCode, "Acme Editor", LicenceVerdict::kClockBehind},
      {"at 1970-01-01", licence, 0, kCode, "Acme Editor", LicenceVerdict::kClockBehind},
      {"behind, and another machine", licence, 0, kOtherDisk, "Acme Editor", LicenceVerdict::kClockBehind},
      {"behind, and another product", licence, 0, kCode, "Acme Viewer", LicenceVerdict::kOtherProduct},
      {"behind, and expired", expired_before_issue, DaysSinceEpoch(*ParseDate("2026-06-01")) * kDay, kCode,
       "Acme Editor", LicenceVerdict::kClockBehind},
      {"expired, the clock right", expired_before_issue, DaysSinceEpoch(*ParseDate("2027-01-04")) * kDay, kCode,
       "Acme Editor", LicenceVerdict::kExpired},
  };
  for (const Case& c : cases) {
    const LicenceCheck check = CheckLicence(c.text, Keyring{{key}}, c.product, Code(c.current), c.at);
    EXPECT_EQ(check.verdict, c.verdict) << c.name << ": " << check.reason;
    // The parsed licence is returned with refusals too, as long as the text could be read and its
    // signature matched. The assertion also guards the dereference in the reason check below.
    ASSERT_TRUE(check.licence) << c.name;
    if (c.verdict == LicenceVerdict::kClockBehind) {
      EXPECT_EQ(check.reason, "the clock is behind this licence: it was issued on " +
                                  FormatDate(check.licence->fields.issued))
          << c.name;
      EXPECT_EQ(check.differing, PieceFlags{}) << c.name << ": the codes are not compared";
    }
  }
}

TEST_F(Licences, EveryFieldIsSignedAndAForgedSignatureIsNamed) {
  const std::string licence = IssueLicence(secret, fields);
  struct Change {
    const char* what;
    std::string from;
    std::string to;
  };
  // Each entry alters one signed line and leaves the text a well-formed licence, so that the
  // refusal has to come from the signature and not from the parser. The two removals take the
  // newline along, since a blank line left behind would be a different kind of damage.
  const Change changes[] = {
      {"product", "product: Acme Editor", "product: Acme Editor Pro"},
      {"licensee", "licensee: Example Ltd.", "licensee: Example Inc."},
      {"issued", "issued: 2026-12-15", "issued: 2026-12-16"},
      {"expires", "expires: 2027-12-31", "expires: 2099-12-31"},
      {"expires removed", "expires: 2027-12-31\n", ""},
      {"tolerate", "tolerate: ip_address", "tolerate: ip_address,disk_serial"},
      {"tolerate removed", "tolerate: ip_address\n", ""},
      {"code", std::string("code: ") + kCode, std::string("code: ") + kOtherDisk},
  };
  for (const Change& change : changes) {
    std::string altered = licence;
    const std::size_t at = altered.find(change.from);
    // Without this, a pattern that matches nothing would leave the licence unaltered and the
    // failure would point at the verdict instead of at the table.
    ASSERT_NE(at, std::string::npos) << change.what << "\n" << licence;
    altered.replace(at, change.from.size(), change.to);
    // For the altered code the machine is the one now named in the licence, so the codes agree and
    // nothing but the signature can refuse it. The std::string is needed because comparing two
    // const char* would compare addresses, not letters.
    const LicenceCheck check = Check(altered, change.what == std::string("code") ? kOtherDisk : kCode);
    EXPECT_EQ(check.verdict, LicenceVerdict::kNotSignedByKey) << change.what << ": " << check.reason;
    EXPECT_NE(check.reason.find("signature does not match"), std::string::npos) << change.what;
  }
  // The key id changed to this key's by a forger who signed with another key.
  LicenceFields forged = fields;
  const KeyPairTexts forger = NewKeyPair();
  std::string text = IssueLicence(std::get<SecretKey>(ParseSecretKey(forger.secret_file)), forged);
  const std::string forger_id = "key-id: " + KeyId(std::get<PublicKey>(ParsePublicKey(forger.public_key)));
  // After this the licence names a key that the keyring does hold. The refusal can then no longer
  // come from an unknown id; the signature itself has to fail under that key.
  text.replace(text.find(forger_id), forger_id.size(), "key-id: " + KeyId(key));
  EXPECT_EQ(Check(text).verdict, LicenceVerdict::kNotSignedByKey);
}

TEST_F(Licences, ALicenceSurvivesLineEndsTrailingWhiteSpaceAByteOrderMarkAndAnEMailAroundIt) {
  const std::string licence = IssueLicence(secret, fields);
  std::string crlf;
  for (const char c : licence) {
    // Each line gains trailing blanks and a tab as well as a CR LF end, so both kinds of damage
    // are tested together.
    crlf += c == '\n' ? std::string("  \t\r\n") : std::string(1, c);
  }
  for (const std::string& form : {crlf, "\xEF\xBB\xBF" + licence, "Dear customer,\n\n" + licence + "\nRegards\n"}) {
    EXPECT_EQ(Check(form).verdict, LicenceVerdict::kHolds) << form;
  }
  // The lambda is called on the spot and its vector lives as long as the loop. It splits at
  // newlines and leaves out anything after the last one. Sizes are in bytes, which equal
  // characters here because the fixture's fields are ASCII.
  for (const std::string& line : [&] {
         std::vector<std::string> lines;
         for (std::size_t start = 0, end; (end = licence.find('\n', start)) != std::string::npos; start = end + 1) {
           lines.push_back(licence.substr(start, end - start));
         }
         return lines;
       }()) {
    EXPECT_LE(line.size(), kLicenceLineLimit) << line;
  }
}

TEST_F(Licences, AKeyringHoldsALicenceWhicheverOfItsKeysSignedItAndSaysWhich) {
  const std::string licence = IssueLicence(secret, fields);
  const std::string mine = PublicKeyText(key);
  const KeyPairTexts other = NewKeyPair();
  const KeyPairTexts third = NewKeyPair();
  struct Case {
    std::string keyring;
    // Counted from 1 over the keys alone: in the third case comments and a blank line stand
    // between the keys, and the signing key is still number 3.
    std::size_t position;  // 0: not signed by any key of it
  };
  const Case cases[] = {
      {mine, 1},
      {mine + "\n" + other.public_key + "\n", 1},
      {"# rotated in 2027\r\n" + other.public_key + "\r\n\r\n" + third.public_key + "\r\n# the old key\r\n" + mine, 3},
      {"\xEF\xBB\xBF  " + other.public_key + "  \n\t" + mine + "\t\n", 2},
      {other.public_key + "\n" + third.public_key, 0},
  };
  for (const Case& c : cases) {
    const std::variant<Keyring, std::string> keyring = ParseKeyring(c.keyring);
    ASSERT_TRUE(std::holds_alternative<Keyring>(keyring)) << std::get<std::string>(keyring);
    const LicenceCheck check =
        CheckLicence(licence, std::get<Keyring>(keyring), std::nullopt, Code(kCode), InForce());
    if (c.position == 0) {
      EXPECT_EQ(check.verdict, LicenceVerdict::kNotSignedByKey);
      EXPECT_NE(check.reason.find("the keyring's ids are"), std::string::npos) << check.reason;
      // With no matching key there is no signer to report, so callers have to test `signer` before
      // using it.
      EXPECT_FALSE(check.signer);
      continue;
    }
    EXPECT_EQ(check.verdict, LicenceVerdict::kHolds) << check.reason;
    EXPECT_EQ(check.signer_position, c.position);
    ASSERT_TRUE(check.signer);
    EXPECT_EQ(PublicKeyText(*check.signer), mine);
  }
  // An altered licence holds under no key of the ring.
  std::string altered = licence;
  // Both words have seven letters, so the text keeps its length and layout and just one signed
  // value changes. The signing key is second in the ring, and the reason must speak of the
  // signature, not of unknown ids.
  altered.replace(altered.find("Example"), 7, "Exemple");
  const LicenceCheck refused =
      CheckLicence(altered, std::get<Keyring>(ParseKeyring(other.public_key + "\n" + mine)), std::nullopt,
                   Code(kCode), InForce());
  EXPECT_EQ(refused.verdict, LicenceVerdict::kNotSignedByKey);
  EXPECT_NE(refused.reason.find("signature does not match"), std::string::npos) << refused.reason;
}

TEST_F(Licences, ExtraFieldsAreSignedShownAndIgnoredByTheVerdictUnlessAReaderMustUnderstandThem) {
  const std::string plain = IssueLicence(secret, fields);
  EXPECT_NE(plain.find("\nformat: 1\n"), std::string::npos) << "without extra fields every reader takes it";
  // The note is chosen to be awkward: long enough to need folding, with an escape character, a
  // backslash, characters outside ASCII and a blank at its end. It has to come back exactly.
  fields.extra = {{"order", "A-1001"}, {"seats", "5"}, {"note", std::string(100, 'n') + " \x1B\\ 有限公司 "}};
  // The fields are later compared with the parsed ones position by position, so they are put in
  // order of name here: note, order, seats.
  std::sort(fields.extra.begin(), fields.extra.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  const std::string licence = IssueLicence(secret, fields);
  EXPECT_NE(licence.find("\nformat: 2\n"), std::string::npos) << licence;
  EXPECT_NE(licence.find("\norder: A-1001\n"), std::string::npos) << licence;
  std::istringstream lines(licence);
  for (std::string line; std::getline(lines, line);) {
    // The four CJK characters take 12 bytes in UTF-8, 8 more than their count, so a line that
    // keeps to the limit in characters may exceed it in bytes by that much. The allowance of 12
    // covers it.
    EXPECT_LE(line.size(), kLicenceLineLimit + 12) << line;  // bytes: the CJK characters count three
  }
  const LicenceCheck check = Check(licence);
  ASSERT_EQ(check.verdict, LicenceVerdict::kHolds) << check.reason << "\n" << licence;
  EXPECT_EQ(check.licence->fields.extra, fields.extra) << "every text survives exactly";
  EXPECT_EQ(Check(licence, kOtherDisk).verdict, LicenceVerdict::kOtherMachine) << "the verdict is the fixed fields'";

  const auto replaced = [&](const std::string& from, const std::string& to) { return Replaced(licence, from, to); };
  struct Case {
    const char* name;
    std::string text;
    LicenceVerdict verdict;
    const char* reason;
  };
  // These separate two stages. What the reader cannot accept under the stated format is
  // kNotALicence: extra fields under format 1, or a name with a capital. What reads well but was
  // not signed is kNotSignedByKey, and that includes the last case, where nothing but the format
  // number changed, so the number is covered by the signature too.
  const Case cases[] = {
      {"a field altered", replaced("order: A-1001", "order: A-1002"), LicenceVerdict::kNotSignedByKey, "signature"},
      {"a field left out", replaced("seats: 5\n", ""), LicenceVerdict::kNotSignedByKey, "signature"},
      {"a field added", replaced("seats: 5\n", "seats: 5\nsupport: gold\n"), LicenceVerdict::kNotSignedByKey,
       "signature"},
      {"read as format 1", replaced("format: 2", "format: 1"), LicenceVerdict::kNotALicence,
       "\"note\" is not a field of a licence"},
      {"a name outside the rule", replaced("seats:", "Seats:"), LicenceVerdict::kNotALicence,
       "lower-case letters, digits"},
      {"a format 1 licence called format 2", std::string(plain).replace(plain.find("format: 1"), 9, "format: 2"),
       LicenceVerdict::kNotSignedByKey, "signature"},
  };
  for (const Case& c : cases) {
    const LicenceCheck altered = Check(c.text);
    EXPECT_EQ(altered.verdict, c.verdict) << c.name << ": " << altered.reason;
    EXPECT_NE(altered.reason.find(c.reason), std::string::npos) << c.name << ": " << altered.reason;
  }

  // A field the licence says a reader must understand: refused by a reader that does not know it, never ignored
  // into a licence that holds; the fixed fields are known to every reader.
  fields.must_understand = {"seats"};
  // The signature is good and the code matches, yet the verdict is kNotALicence: an unknown field
  // that must be understood counts as a text this reader cannot read, not as a mismatch. Adding
  // support for such a field would change this expectation.
  const LicenceCheck newer = Check(IssueLicence(secret, fields));
  EXPECT_EQ(newer.verdict, LicenceVerdict::kNotALicence);
  EXPECT_NE(newer.reason.find("needs a newer Wren"), std::string::npos) << newer.reason;
  fields.must_understand = {"code", "tolerate"};
  EXPECT_EQ(Check(IssueLicence(secret, fields)).verdict, LicenceVerdict::kHolds);
}

// Guards compatibility with fixed texts and their public key, so a change to the format, the
// signed bytes or the parser shows up here even when newly issued licences still agree with
// themselves. The texts must not be regenerated to make this pass.
TEST(OldLicences, ThoseThatRelease12IssuedCheckAsTheyDidAndWriteBackToTheSameBytes) {
  ASSERT_TRUE(CryptoReady());
  const Keyring keyring = std::get<Keyring>(ParseKeyring(kOldLicencesKey));
  const std::int64_t day_of_issue = DaysSinceEpoch(*ParseDate("2026-12-31")) * kDay;
  struct Case {
    const char* text;
    const char* code;
    std::optional<std::string> product;
    std::int64_t at;
    LicenceVerdict verdict;
  };
  // The one-day allowance for the clock applies to old licences too: a day before 2026-12-31
  // holds, and one second earlier does not. A licence for any product accepts whichever product is
  // asked for, or none.
  const Case cases[] = {
      {kOldLicencePlain, kCode, "Acme Editor", day_of_issue, LicenceVerdict::kHolds},
      {kOldLicencePlain, kOtherAddress, "Acme Editor", day_of_issue, LicenceVerdict::kHolds},
      {kOldLicencePlain, kOtherDisk, "Acme Editor", day_of_issue, LicenceVerdict::kOtherMachine},
      {kOldLicencePlain, kCode, "Acme Viewer", day_of_issue, LicenceVerdict::kOtherProduct},
      {kOldLicenceAnyProduct, "FFKFFFFF000906KA417-QKWNKQUHKGUKUKUKJ", "Anything", day_of_issue, LicenceVerdict::kHolds},
      {kOldLicenceAnyProduct, "FFKFFFFF000906KA417-QKWNKQUHKGUKUKUKJ", std::nullopt,
       DaysSinceEpoch(*ParseDate("2027-02-01")) * kDay, LicenceVerdict::kExpired},
      {kOldLicencePlain, kCode, "Acme Editor", day_of_issue - kDay, LicenceVerdict::kHolds},
      {kOldLicencePlain, kCode, "Acme Editor", day_of_issue - kDay - 1, LicenceVerdict::kClockBehind},
  };
  for (const Case& c : cases) {
    const LicenceCheck check = CheckLicence(c.text, keyring, c.product, Code(c.code), c.at);
    EXPECT_EQ(check.verdict, c.verdict) << c.code << ": " << check.reason;
    ASSERT_TRUE(check.licence);
    // Writing the parsed fields out again with the original signature must give the same bytes. No
    // secret key is involved, so a difference can only come from how the text is read or laid out.
    EXPECT_EQ(LicenceText(check.licence->fields, check.licence->signature), c.text);
  }
  const Licence odd = std::get<Licence>(ParseLicence(kOldLicenceAnyProduct));
  // Blanks at both ends, a backslash and a tab are part of the value; a reader that trimmed them
  // would change what was signed.
  EXPECT_EQ(odd.fields.licensee, "  spaces, a \\ and a tab\t ");
  EXPECT_TRUE(odd.fields.extra.empty());
}

TEST(LicenceFields, ExtraFieldNamesKeepToTheirRule) {
  for (const char* good : {"order", "x-1", "seats", "a"}) {
    EXPECT_EQ(WhyNotAnExtraFieldName(good), std::nullopt) << good;
  }
  // One character over the limit. The other refused names break the rule on letters, on the first
  // character or on separators, or are names the format uses itself, which an extra field would
  // make ambiguous.
  const std::string too_long(kLongestFieldName + 1, 'a');
  for (const std::string& bad : {std::string(), too_long, std::string("Order"), std::string("1st"),
                                 std::string("a:b"), std::string("a b"), std::string("a\nb"), std::string("code"),
                                 std::string("signature"), std::string("must-understand"), std::string("-x")}) {
    EXPECT_NE(WhyNotAnExtraFieldName(bad), std::nullopt) << bad;
  }
}

TEST(Keyrings, WhatIsNoKeyringSaysWhyAndNeverQuotesASecretKey) {
  ASSERT_TRUE(CryptoReady());
  const KeyPairTexts pair = NewKeyPair();
  // Twenty characters from the start of the encoded secret, enough to recognise if a reason were
  // to quote the text it refuses.
  const std::string secret_base64 = pair.secret_file.substr(pair.secret_file.find(':') + 1, 20);
  struct Case {
    std::string text;
    const char* reason;
  };
  const Case cases[] = {
      {"", "the keyring holds no public key"},
      {"# only a comment\n\n  \n", "the keyring holds no public key"},
      {pair.public_key + "\n" + pair.public_key, "line 2: the key of line 1 again"},
      {pair.public_key + "\n" + pair.secret_file, "line 2: this is the secret key; give the public key instead"},
      {pair.secret_file, "this is the secret key; give the public key instead"},
      {"# vendor\n" + pair.public_key + "\nwren-ed25519:AAAA", "line 3: the public key is not 32 bytes in base64"},
      {pair.public_key + "\nssh-ed25519 AAAAC3", "line 2: a public key begins with \"wren-ed25519:\""},
      {std::string(kLargestKeyring + 1, '#'), "the keyring is larger than 65536 bytes"},
  };
  for (const Case& c : cases) {
    const std::variant<Keyring, std::string> keyring = ParseKeyring(c.text);
    ASSERT_TRUE(std::holds_alternative<std::string>(keyring)) << c.reason;
    const std::string& why = std::get<std::string>(keyring);
    // rfind with position 0 asks whether the reason begins with the expected text, so a reason may
    // go on with further detail.
    EXPECT_EQ(why.rfind(c.reason, 0), 0u) << why;
    EXPECT_EQ(why.find(secret_base64), std::string::npos) << why;
  }
}

TEST_F(Licences, AnyCharacterASerialMayHoldSurvivesExactly) {
  for (const std::string& serial : {std::string("WD\nWCC\x1B[2J\r"), std::string("\\x1B"), std::string("  a  b  "),
                                    std::string("\xA0\x85\\u{41}") + std::string(120, 'S')}) {
    testing::FakePlatform machine;
    machine.SetDriveSerial(serial);
    const std::string code = ToUtf8(PressMachineCode(machine).machine_code);
    fields.code = code;
    fields.licensee = " spaces at both ends, a \\ and a tab\t ";
    const std::string licence = IssueLicence(secret, fields);
    // The machine's side is decoded straight from its own code, without passing through UTF-8 or
    // the licence text. Any character lost on the licence's way through escaping, folding and
    // parsing then shows up as another machine.
    const LicenceCheck check = CheckLicence(licence, Keyring{{key}}, std::nullopt,
                                            std::get<DecodedMachineCode>(DecodeMachineCodeExactly(
                                                PressMachineCode(machine).machine_code)),
                                            InForce());
    EXPECT_EQ(check.verdict, LicenceVerdict::kHolds) << check.reason << "\n" << licence;
    ASSERT_TRUE(check.licence);
    EXPECT_EQ(check.licence->fields.code, code);
    EXPECT_EQ(check.licence->fields.licensee, fields.licensee);
    EXPECT_EQ(licence.find('\x1B'), std::string::npos) << "the file shows no control character raw";
  }
}

// `text` as Windows writes it in UTF-16 ("Unicode" in Notepad), with its byte-order mark.
std::string Utf16(const std::string& utf8, bool big_endian) {
  std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (std::size_t i = 0; i < utf8.size();) {
    // The text must be valid UTF-8, since the result is dereferenced without a test. Advancing by
    // the sequence's length moves from character to character, not from byte to byte.
    const auto [c, length] = *Utf8SequenceAt(utf8, i);
    i += length;
    std::vector<char16_t> units;
    // Characters above U+FFFF need two units. For U+1D11E, the clef used below, subtracting
    // 0x10000 leaves 0xD11E; its upper bits give 0xD834 and its lower ten bits 0xDD1E.
    if (c > 0xFFFF) {
      units = {static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)), static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF))};
    } else {
      units = {static_cast<char16_t>(c)};
    }
    for (const char16_t unit : units) {
      const char high = static_cast<char>(unit >> 8);
      const char low = static_cast<char>(unit & 0xFF);
      // The braces build a string of exactly these two characters, zero bytes included. For U+00FC
      // that is FC 00 in little-endian order and 00 FC in big-endian.
      out += big_endian ? std::string{high, low} : std::string{low, high};
    }
  }
  return out;
}

// Each line of `text` after `prefix`.
std::string Prefixed(const std::string& text, const std::string& prefix) {
  std::string out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // getline drops the newline and this puts one back, so a last line that had none gains one.
    out += prefix + line + "\n";
  }
  return out;
}

TEST_F(Licences, AnUnchangedLicenceReadsThroughWhatMailAndEditorsDoToIt) {
  fields.licensee = "Müller GmbH 𝄞";
  const std::string licence = IssueLicence(secret, fields);
  // 11 is the length of "signature: ", so this is the first character of the signature. A folded
  // line goes on after a newline and one blank, which the re-wrapping cases below remove or
  // change.
  const std::size_t signature_at = licence.find("signature: ") + 11;
  const std::size_t continued = licence.find("\n ", signature_at);
  ASSERT_NE(continued, std::string::npos) << "the signature goes on over two lines";
  std::string latin = licence;
  // Taken from the first licence, whose name holds the clef. Byte 0x80 reads as the euro sign in
  // Windows-1252, so the name that is read differs from the one signed and the signature cannot
  // match.
  latin.replace(latin.find("Müller GmbH 𝄞"), std::string("Müller GmbH 𝄞").size(), "M\xFCller GmbH \x80");
  fields.licensee = "Müller GmbH €";
  // Issued after the licensee was changed, so this one is signed over the euro sign. The same ANSI
  // bytes as above then read back to the signed name, and that licence holds.
  const std::string euro = IssueLicence(secret, fields);
  std::string ansi = euro;
  ansi.replace(ansi.find("Müller GmbH €"), std::string("Müller GmbH €").size(), "M\xFCller GmbH \x80");
  std::string cr = euro;
  for (std::size_t at = cr.find('\n'); at != std::string::npos; at = cr.find('\n', at)) {
    cr[at] = '\r';
  }
  struct Case {
    const char* name;
    std::string text;
    std::string licence;  // the licence it must read as, field for field
    std::vector<std::string> read_through;
  };
  // Each form must be undone and also reported in read_through. Levels of quoting are counted
  // whether or not a blank follows the mark. In the Latin-1 e-mail just the words around the
  // licence are not UTF-8, so nothing is reported: the licence's own lines needed no repair.
  const Case cases[] = {
      {"as issued", licence, licence, {}},
      {"quoted once", "On Monday you wrote:\n" + Prefixed(licence, "> "), licence, {"quote marks \">\" (1 level)"}},
      {"quoted thrice", Prefixed(Prefixed(Prefixed(licence, "> "), "> "), ">"), licence,
       {"quote marks \">\" (3 levels)"}},
      {"indented", Prefixed(licence, "    "), licence, {"an indentation of 4 blanks"}},
      {"CR line ends", cr, euro, {"CR line ends"}},
      {"UTF-16 LE", Utf16(licence, false), licence, {"UTF-16, little-endian"}},
      {"UTF-16 BE with CR LF", Utf16(Prefixed(licence, ""), true), licence, {"UTF-16, big-endian"}},
      {"re-saved as ANSI", ansi, euro, {"Windows-1252 (\"ANSI\") text, not UTF-8"}},
      {"in a Latin-1 e-mail", "Gr\xFC\xDF" "e,\n" + euro + "Tsch\xFC\xDF\n", euro, {}},
      {"the signature joined", std::string(licence).replace(continued, 2, " "), licence, {"the signature re-wrapped"}},
      {"the signature re-wrapped", std::string(licence).replace(continued, 2, "\n"), licence,
       {"the signature re-wrapped"}},
  };
  for (const Case& c : cases) {
    const LicenceCheck check = Check(c.text);
    EXPECT_EQ(check.verdict, LicenceVerdict::kHolds) << c.name << ": " << check.reason;
    ASSERT_TRUE(check.licence) << c.name;
    const Licence expected = std::get<Licence>(ParseLicence(c.licence));
    // Comparing the signed bytes covers the fields that the verdict does not look at, such as the
    // licensee.
    EXPECT_EQ(SignedBytes(check.licence->fields), SignedBytes(expected.fields)) << c.name;
    EXPECT_EQ(check.licence->read_through, c.read_through) << c.name;
  }
  // What no mail program does stays refused: an altered field in any of these forms, UTF-16 without its mark.
  std::string altered = Prefixed(licence, "> ");
  // Shows that undoing the quote marks does not soften the check: the text is read through, and
  // the altered product still fails the signature.
  altered.replace(altered.find("Acme Editor"), 4, "Acmf");
  EXPECT_EQ(Check(altered).verdict, LicenceVerdict::kNotSignedByKey);
  EXPECT_EQ(Check(Utf16(licence, false).substr(2)).verdict, LicenceVerdict::kNotALicence);
  EXPECT_NE(Check(Utf16(licence, false).substr(2)).reason.find("UTF-16 without a byte-order mark"), std::string::npos);
  EXPECT_NE(Check(Utf16(licence, false) + "x").reason.find("odd number of bytes"), std::string::npos);
  EXPECT_EQ(Check(latin).verdict, LicenceVerdict::kNotSignedByKey) << "a character ANSI cannot hold is lost";
}

TEST_F(Licences, ATextThatIsNoLicenceSaysWhereAndWhy) {
  const std::string licence = IssueLicence(secret, fields);
  const auto replaced = [&](const std::string& from, const std::string& to) { return Replaced(licence, from, to); };
  struct Case {
    const char* name;
    std::string text;
    const char* reason;
  };
  // Most of these also break the signature, yet the verdict is kNotALicence with a precise reason,
  // so reading comes first and says what is wrong. The binary case gives its length of 4 because a
  // C string would end at its first byte, which is zero.
  const Case cases[] = {
      {"empty", "", "there is no line"},
      {"binary", std::string("\x00\xFF\xFE\x01", 4), "zero bytes"},
      {"10 MB", std::string(10 << 20, 'a'), "larger than any licence"},
      {"truncated", licence.substr(0, licence.size() / 2), "there is no line \"-----END"},
      {"unknown format", replaced("format: 1", "format: 3"), "format \"3\" is not one"},
      {"a field twice", replaced("issued: 2026-12-15\n", "issued: 2026-12-15\nissued: 2026-12-15\n"), "twice"},
      {"an unknown field", replaced("issued:", "seats: 5\nissued:"), "\"seats\" is not a field"},
      {"no signature", licence.substr(0, licence.find("signature:")) + "-----END WREN LICENCE-----\n",
       "\"signature\" is missing"},
      {"not a date", replaced("expires: 2027-12-31", "expires: 2027-02-30"), "expiry date is not a date"},
      {"a bad escape", replaced("licensee: Example", "licensee: Ex\\qample"), "backslash"},
      {"not a code", replaced(std::string("code: ") + kCode, "code: hello"), "not a machine code"},
      {"bad base64", replaced("signature: ", "signature: %%"), "not base64"},
  };
  for (const Case& c : cases) {
    const LicenceCheck check = Check(c.text);
    EXPECT_EQ(check.verdict, LicenceVerdict::kNotALicence) << c.name;
    EXPECT_NE(check.reason.find(c.reason), std::string::npos) << c.name << ": " << check.reason;
  }
  // A signature of the wrong length is base64, but no signature.
  const std::size_t at = licence.find("signature: ") + 11;
  std::string short_signature = licence;
  // Eight base64 characters become four, so six bytes become three and the 64-byte signature
  // shrinks to 61. It still decodes, which is why this is a failed signature and not an unreadable
  // licence.
  short_signature.replace(at, 8, "AAAA");
  EXPECT_EQ(Check(short_signature).verdict, LicenceVerdict::kNotSignedByKey);
}

TEST(LicenceKeys, KeysAreReadOnlyInTheirOwnForm) {
  ASSERT_TRUE(CryptoReady());
  const KeyPairTexts pair = NewKeyPair();
  EXPECT_EQ(pair.public_key.rfind("wren-ed25519:", 0), 0u);
  // The prefix takes 13 characters and 32 bytes take 44 in padded base64, 57 in all.
  EXPECT_LE(pair.public_key.size(), 60u) << "fits on a command line and in a C string";
  const SecretKey secret = std::get<SecretKey>(ParseSecretKey(pair.secret_file));
  EXPECT_EQ(PublicKeyText(PublicKeyOf(secret)), pair.public_key);
  for (const std::string& bad : {std::string(""), std::string("wren-ed25519:AAAA"), pair.secret_file,
                                 std::string("ssh-ed25519 AAAAC3Nza")}) {
    EXPECT_TRUE(std::holds_alternative<std::string>(ParsePublicKey(bad))) << bad;
  }
  // The public key is among these so that swapping the two files is refused, not misread. The last
  // text is a real secret key cut short, the one most likely to be quoted by a careless reason.
  for (const std::string& bad : {std::string(""), pair.public_key, std::string("wren-ed25519-secret:AAAA\n"),
                                 pair.secret_file.substr(0, pair.secret_file.size() - 6) + "\n"}) {
    const auto parsed = ParseSecretKey(bad);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << bad;
    const std::string& reason = std::get<std::string>(parsed);
    // The prefix "wren-ed25519-secret:" is 20 characters long, so this looks for the first ten
    // characters of the secret itself.
    EXPECT_EQ(reason.find(pair.secret_file.substr(20, 10)), std::string::npos) << "no secret in a reason";
  }
}

TEST(LicenceKeys, AnEncryptedKeyOpensWithItsPassphraseAloneAndHoldsNoSecretInTheClear) {
  ASSERT_TRUE(CryptoReady());
  const KeyPairTexts plain = NewKeyPair();
  const SecretKey key = std::get<SecretKey>(ParseSecretKey(plain.secret_file));
  // 32 bytes fill 43 base64 characters before any padding, so this is the whole encoded secret.
  const std::string seed_base64 = plain.secret_file.substr(kSecretKeyPrefix.size(), 43);
  // libsodium's lowest costs, so that this test stays quick; the costs are part of what the file says.
  const PassphraseCost quick{crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
  const std::string file = EncryptedSecretKeyFile(key, "correct horse", quick);
  ASSERT_EQ(file.rfind("wren-ed25519-secret:encrypted:argon2id:1:8192:", 0), 0u) << file;
  // The size follows from the costs alone, since they are written as decimal numbers in the
  // header; the passphrase does not affect it.
  EXPECT_EQ(file.size(), EncryptedSecretKeyFileSize(quick));
  EXPECT_TRUE(IsEncryptedSecretKeyFile(file));
  EXPECT_EQ(file.find(seed_base64), std::string::npos) << "the secret is not in the file";
  EXPECT_EQ(file.find("correct horse"), std::string::npos);
  EXPECT_NE(EncryptedSecretKeyFile(key, "correct horse", quick), file) << "a salt and a nonce of its own each time";

  const auto opened = ParseSecretKey(file, "correct horse");
  ASSERT_TRUE(std::holds_alternative<SecretKey>(opened)) << std::get<std::string>(opened);
  EXPECT_EQ(PublicKeyOf(std::get<SecretKey>(opened)).bytes, PublicKeyOf(key).bytes);
  EXPECT_TRUE(std::holds_alternative<SecretKey>(ParseSecretKey("\xEF\xBB\xBF" + file + "\r\n", "correct horse")));

  // Every change to the file, and every other passphrase, is refused by name; no reason quotes either.
  const std::size_t sealed = file.rfind(':') + 1;
  // The cost stays within the accepted range, so it is tried: the passphrase then yields another
  // key, and the file does not open.
  const std::string header_changed = std::string(file).replace(file.find(":1:8192:"), 8, ":2:8192:");
  // Picks B when the character already is A, so the file is changed whatever the random bytes
  // were.
  const std::string sealed_changed = std::string(file).replace(sealed, 1, file[sealed] == 'A' ? "B" : "A");
  struct Case {
    std::string text;
    std::string passphrase;
    const char* reason;
  };
  // A wrong passphrase and an altered file give the same reason, because either way the sealed
  // part just fails to open. Damage to the structure is told apart: a part cut short, another
  // algorithm name, or costs out of range. The huge memory cost has to be refused as a number, not
  // attempted.
  const Case cases[] = {
      {file, "correct horse ", "the passphrase does not open this secret key"},
      {file, "Correct horse", "the passphrase does not open this secret key"},
      {file, "", "the secret key is encrypted: its passphrase is needed"},
      {header_changed, "correct horse", "the passphrase does not open this secret key"},
      {sealed_changed, "correct horse", "the passphrase does not open this secret key"},
      {file.substr(0, sealed + 10), "correct horse", "the encrypted secret key is damaged"},
      {std::string(file).replace(file.find("argon2id"), 8, "scrypt00"), "correct horse",
       "the encrypted secret key is damaged or of another kind"},
      {std::string(file).replace(file.find(":1:8192:"), 8, ":1:99999999999999:"), "correct horse",
       "the encrypted secret key is damaged or of another kind (its costs are outside what Wren reads)"},
      {std::string(file).replace(file.find(":1:8192:"), 8, ":0:8192:"), "correct horse",
       "the encrypted secret key is damaged or of another kind (its costs are outside what Wren reads)"},
  };
  for (const Case& c : cases) {
    const auto parsed = ParseSecretKey(c.text, c.passphrase);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.reason;
    const std::string& why = std::get<std::string>(parsed);
    EXPECT_EQ(why.rfind(c.reason, 0), 0u) << why;
    EXPECT_EQ(why.find("correct horse"), std::string::npos);
  }
  // A key of release 1.x, unencrypted, opens as before, a passphrase or not.
  EXPECT_TRUE(std::holds_alternative<SecretKey>(ParseSecretKey(plain.secret_file, "anything")));
}

TEST(Calendar, DatesAreReadStrictlyAndCountedExactly) {
  EXPECT_EQ(DaysSinceEpoch(*ParseDate("1970-01-01")), 0);
  // 2000-01-01 is day 10957, and January and February add 31 + 29. The sum of 11017 is right only
  // if 2000 counts as a leap year, although it is divisible by 100.
  EXPECT_EQ(DaysSinceEpoch(*ParseDate("2000-03-01")), 11017);
  EXPECT_EQ(FormatDate(DateOfDays(DaysSinceEpoch(*ParseDate("2024-02-29")))), "2024-02-29");
  // The last second of a day still belongs to that day, so seconds are rounded down to days.
  EXPECT_EQ(FormatDate(UtcDateOf(1798761600 - 1)), "2026-12-31");  // date -u -d 2027-01-01 +%s
  EXPECT_EQ(FormatDate(UtcDateOf(1798761600)), "2027-01-01");
  for (const char* bad : {"2026-02-29", "2026-13-01", "2026-1-01", "26-01-01", "2026/01/01", "1969-12-31", ""}) {
    EXPECT_EQ(ParseDate(bad), std::nullopt) << bad;
    EXPECT_EQ(ParseInstant(bad), std::nullopt) << bad;
  }
}

TEST(Calendar, InstantsAreADayOrASecondOfItInUtc) {
  EXPECT_EQ(ParseInstant("2027-01-01"), 1798761600);
  EXPECT_EQ(ParseInstant("2027-01-01T00:00:00Z"), 1798761600);
  EXPECT_EQ(ParseInstant("2026-12-31T23:59:59Z"), 1798761599);
  EXPECT_EQ(ParseInstant("1970-01-01T00:00:01Z"), 1);
  // Exactly one form of time is accepted, in UTC with seconds and a Z. Hour 24, second 60 and a
  // zone offset are refused even though other readers of such times allow some of them.
  for (const char* bad : {"2027-01-01T24:00:00Z", "2027-01-01T12:60:00Z", "2027-01-01T12:00:60Z",
                          "2027-01-01T12:00:00", "2027-01-01 12:00:00Z", "2027-01-01T12:00Z", "2027-01-01T1a:00:00Z",
                          "2027-01-01T12:00:00+01:00", "2027-02-30T00:00:00Z"}) {
    EXPECT_EQ(ParseInstant(bad), std::nullopt) << bad;
  }
}

// A licence checked on this machine whose session reads the language and the zone as 1.x did (a German session in
// Tokyo time where the system says 804 and UTC+8): the licence of the 1.x code holds with its detail, and only it.
TEST_F(Licences, OnThisMachineTheLicenceOfItsCodeOf1xHoldsWithItsDetailAndNothingElseDoes) {
  testing::FakePlatform machine;
  machine.SetDriveSerial("WD-WCC4N7123456");
  const SessionReading german_in_tokyo{Answer<int>::Of(9), Answer<std::uint16_t>::Of(0x0407), "TZ=Asia/Tokyo",
                                       "LANG=de_DE.UTF-8"};
  const LegacyCode here = LegacyCodeOf(PressMachineCode(machine), german_in_tokyo);
  // The table below uses kCode as this machine's own code, so its cases mean something only if the
  // fake machine really yields it.
  ASSERT_EQ(here.machine_code, kCode);
  // The same hardware with the fake's own session settings, used to show that the 1.x code belongs
  // to one session and not to the machine in general.
  const LegacyCode no_session = LegacyCodeOf(PressMachineCode(machine), machine.LegacySessionReading());
  const std::string detail =
      "holds: issued for the code this session gave before 2.0.0.0; re-issue it for the machine's code " +
      std::string(kCode);
  const std::string zone_hint = "time_zone: probably a code of Wren 1.x, made from the session's TZ=Asia/Tokyo";
  const std::int64_t june = DaysSinceEpoch(*ParseDate("2027-06-01")) * kDay;
  // Works on a copy, so no case changes the fixture's fields for the next. The tolerated IP
  // address carries over, and the language is tolerated only where a case asks for it.
  const auto licence_for = [&](const std::string& code, bool tolerate_language = false) {
    LicenceFields for_code = fields;
    for_code.code = code;
    for_code.tolerated[IndexOf(Piece::kLanguage)] = tolerate_language;
    return IssueLicence(secret, for_code);
  };
  // The 1.x code's environment part on another machine's hardware part.
  const std::string other_hardware = Replaced(here.code, "WAWCC4N7127456", "WAWCC4N7127457");
  struct Case {
    const char* name;
    std::string licence;
    const LegacyCode& session;
    std::int64_t now;
    LicenceVerdict verdict;
    std::optional<std::string> detail;  // its start
  };
  // The detail appears when the older code is what made the licence hold. It is absent for the
  // machine's own code, and an expired licence gets none either: 365 days after 2027-06-01 is
  // 2028-05-31, past the expiry. The older code excuses the session's settings but not the
  // hardware, where a hint about the time zone is given with the refusal.
  const Case cases[] = {
      {"the 1.x code", licence_for(here.code), here, june, LicenceVerdict::kHolds, detail},
      {"the machine's code", licence_for(kCode), here, june, LicenceVerdict::kHolds, std::nullopt},
      {"the 1.x code, expired", licence_for(here.code), here, june + 365 * kDay, LicenceVerdict::kExpired,
       std::nullopt},
      {"another hardware part", licence_for(other_hardware), here, june, LicenceVerdict::kOtherMachine, zone_hint},
      {"the language tolerated, the zone not", licence_for(Replaced(kCode, "-QKWU", "-SKWU"), true), here, june,
       LicenceVerdict::kHolds, detail},
      {"another session", licence_for(here.code), no_session, june, LicenceVerdict::kOtherMachine, std::nullopt},
  };
  for (const Case& c : cases) {
    const LicenceCheckHere check = CheckLicenceHere(c.licence, Keyring{{key}}, "Acme Editor", c.session, c.now);
    EXPECT_EQ(check.check.verdict, c.verdict) << c.name << ": " << check.check.reason;
    EXPECT_EQ(check.detail.has_value(), c.detail.has_value()) << c.name << ": " << check.detail.value_or("");
    // The check above has already reported a detail that is missing or unexpected; this keeps the
    // comparison from dereferencing one that is not there.
    if (c.detail && check.detail) {
      EXPECT_EQ(check.detail->rfind(*c.detail, 0), 0u) << c.name << ": " << *check.detail;
    }
    if (c.verdict == LicenceVerdict::kHolds) {
      EXPECT_EQ(check.check.refused, PieceFlags{}) << c.name;
      EXPECT_EQ(check.check.reason, "") << c.name;
      // Held through the 1.x code, the language and the zone differ from it in no way: the detail says why.
      EXPECT_FALSE(check.detail && check.check.differing[IndexOf(Piece::kTimeZone)]) << c.name;
    }
  }
}

}  // namespace
}  // namespace wren
