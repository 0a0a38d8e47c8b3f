/*
 * Runs the licence command inside the test process, with an in-memory system in place of disk,
 * clock, terminal and machine. The fixture first makes a key and issues a licence; the tests then
 * pass further argument lists through one helper that returns status, output and error text. The
 * command can write only secret key files to the map, so a test stores a printed licence there
 * itself, as a shell redirection would, before a later command reads it. Status 0 is success, 1 a
 * licence that does not hold, 2 a refused request or unusable input, and 4 a signature the given
 * key does not confirm.
 */
#include "app/licence/wren_licence_command.h"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "licence/calendar.h"
#include "tests/support/fake_platform.h"

namespace wren {
namespace {

// Files in memory, a clock and a machine, as a test sets them.
class ScriptedSystem final : public LicenceSystem {
 public:
  // Path to content. The read and create methods below share this map, and tests also fill it
  // directly, so what one run creates is there for the next run of the same test.
  std::map<std::string, std::string> files;
  // One hour past midnight UTC on the day the fixture issues its licence. Tests that replace this
  // value count from midnight of the same day, so they can stand an hour before the moment of
  // issue.
  std::int64_t now = DaysSinceEpoch(*ParseDate("2026-12-15")) * 86400 + 3600;
  testing::FakePlatform machine;

  // Failures come back as an empty text and a reason that begins with the path, which is why tests
  // can look for a file name together with "No such file" or "larger than".
  FileText ReadFile(const std::string& path, std::size_t limit) override {
    const auto found = files.find(path);
    if (found == files.end()) {
      return {std::nullopt, path + ": No such file or directory"};
    }
    // A file of exactly the limit is still returned; one byte more is refused whole, not cut
    // short.
    if (found->second.size() > limit) {
      return {std::nullopt, path + ": larger than the limit"};
    }
    return {found->second, ""};
  }
  // A secret key file is an ordinary entry with a limit of 4096 bytes. Owner and mode have no
  // counterpart here; the Linux test of the native system covers those.
  FileText ReadSecretKeyFile(const std::string& path) override { return ReadFile(path, 4096); }
  std::optional<std::string> CreateSecretKeyFile(const std::string& path, const std::string& text) override {
    // emplace leaves an existing entry as it is and reports false, so the refusal and the keeping
    // of the old content come from one step.
    if (!files.emplace(path, text).second) {
      return path + ": the file exists; a secret key is never written over another file";
    }
    return std::nullopt;
  }
  // The terminal: absent unless a test types on it, each answer in turn.
  bool terminal = false;
  // Answers are taken from the front, one for each question. A command that asks twice needs two
  // entries here.
  std::vector<std::string> typed;
  // Filled only while a terminal is present, so its length tells how often a test's commands
  // really asked.
  std::vector<std::string> prompts;
  // No value means there is no terminal to ask on. With a terminal but no answers left the result
  // is an empty string, as if the user had just pressed Enter.
  std::optional<std::string> AskPassphrase(const std::string& prompt) override {
    if (!terminal) {
      return std::nullopt;
    }
    prompts.push_back(prompt);
    if (typed.empty()) {
      return std::string();
    }
    std::string answer = typed.front();
    typed.erase(typed.begin());
    return answer;
  }
  // Reads the member on each call, so a test moves the clock by assigning to it between two runs.
  std::int64_t Now() override { return now; }
  Platform& Machine() override { return machine; }
};

// What a shell would see of one run: the exit status and the two streams, kept apart so that a
// test can demand that a refusal prints nothing on standard output.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// GoogleTest builds a new fixture for each test, so files, clock and terminal settings do not
// carry over from one test to another.
class WrenLicence : public ::testing::Test {
 protected:
  // Takes the list by value because the program name has to be put in front as argv[0]. The
  // pointers are only borrowed: the strings behind them must live until the call returns. No null
  // pointer follows the last argument, so the count is the only end of the list.
  Outcome Run(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "wren-licence");
    Outcome outcome{0, "", ""};
    outcome.status = RunWrenLicence(static_cast<int>(arguments.size()), arguments.data(), system, outcome.out,
                                    outcome.err);
    return outcome;
  }

  // A key, and a licence for this machine's code issued with it.
  void SetUp() override {
    // A failed assertion here makes GoogleTest skip the test body, so no test runs on with a
    // missing key or licence.
    const Outcome made = Run({"new-key", "vendor.key", "--no-passphrase"});
    ASSERT_EQ(made.status, 0) << made.err;
    // The command prints the key and a newline. The newline is cut off so that the key can be
    // passed as an argument and compared inside longer text.
    public_key = made.out.substr(0, made.out.size() - 1);
    code = "FFKFFFFF000706C7417WAWCC4N7127456-QKWUKQUHKGSRKGMQKGKRU";
    // The licence tolerates two pieces and ends on 2027-01-31. Later tests depend on both: a code
    // that differs in its address still holds, one that differs in its disk does not.
    const Outcome issued = Run({"issue", "vendor.key", "--code", code.c_str(), "--product", "Acme", "--expires",
                                "2027-01-31", "--tolerate", "ip_address, time_zone"});
    ASSERT_EQ(issued.status, 0) << issued.err;
    system.files["licence.txt"] = issued.out;
  }

  ScriptedSystem system;
  std::string public_key;
  std::string code;
};

TEST_F(WrenLicence, NewKeyWritesTheSecretOnlyToItsFileAndNeverOverAnother) {
  // A copy taken before the second new-key, so that the comparison further down would notice a
  // changed file.
  const std::string secret = system.files["vendor.key"];
  // rfind with position 0 can match only at the start, which makes it a prefix test. The same form
  // is used throughout these tests.
  EXPECT_EQ(secret.rfind("wren-ed25519-secret:", 0), 0u);
  EXPECT_EQ(Run({"public-key", "vendor.key"}).out, public_key + "\n");
  const Outcome again = Run({"new-key", "vendor.key", "--no-passphrase"});
  EXPECT_EQ(again.status, 2);
  EXPECT_NE(again.err.find("never written over"), std::string::npos);
  EXPECT_EQ(system.files["vendor.key"], secret) << "the old key is kept";
  // The prefix "wren-ed25519-secret:" has 20 characters; the 44 after it are the length 32 bytes
  // take in base64. Searching for this part alone finds a leak even where the prefix was dropped.
  const std::string secret_key = secret.substr(20, 44);
  // The issue line has no --product and is refused, so the text of a failure is searched as well
  // as that of the successful runs.
  for (const Outcome& run : {Run({"public-key", "vendor.key"}), Run({"show", "licence.txt"}),
                             Run({"issue", "vendor.key", "--code", code.c_str()}), again}) {
    EXPECT_EQ(run.out.find(secret_key), std::string::npos) << "the secret is never printed";
    EXPECT_EQ(run.err.find(secret_key), std::string::npos);
  }
  // The prefix is right but the key is too short, so the refusal has to come from the length of
  // the decoded key.
  system.files["broken.key"] = "wren-ed25519-secret:AAAA\n";
  const Outcome broken = Run({"public-key", "broken.key"});
  EXPECT_EQ(broken.status, 2);
  EXPECT_NE(broken.err.find("not 32 bytes"), std::string::npos) << broken.err;
}

TEST_F(WrenLicence, ASecretKeyGivenWhereSomethingElseBelongsIsNeverEchoed) {
  const std::string secret_file = system.files["vendor.key"];
  const std::string secret = secret_file.substr(0, secret_file.size() - 1);  // as "$(cat vendor.key)" gives it
  // Without the prefix, because a message may well name the kind of key; what must not appear is
  // the part after the colon.
  const std::string secret_key = secret.substr(20);
  // A valid piece name comes first, so the secret is met as the second item of the list, after
  // parsing has begun.
  const std::string tolerate = "ip_address," + secret;
  // The option and its value in one argument. Here the secret does not start the argument, so a
  // test of the argument's beginning alone would miss it.
  const std::string attached = "--expires=" + secret;
  // The secret stands in turn as a public key, a file name, an option's value, the command word
  // itself and the argument after an unknown option. The vectors hold bare pointers into the
  // strings above, which must outlive the loop.
  const std::vector<std::vector<const char*>> lines = {
      {"check", secret.c_str(), "licence.txt"},
      {"check", public_key.c_str(), secret.c_str()},
      {"check", public_key.c_str(), "licence.txt", "--code", secret.c_str()},
      {"check", public_key.c_str(), "licence.txt", "--product", secret.c_str()},
      {"issue", "vendor.key", "--code", code.c_str(), "--expires", secret.c_str()},
      {"issue", "vendor.key", "--code", code.c_str(), "--tolerate", tolerate.c_str()},
      {"issue", "vendor.key", "--code", code.c_str(), attached.c_str()},
      {"issue", secret.c_str(), "--code", code.c_str()},
      {"public-key", secret.c_str()},
      {"show", secret.c_str()},
      {secret.c_str()},
      {"check", "--frobnicate", secret.c_str()},
  };
  for (const std::vector<const char*>& line : lines) {
    const Outcome run = Run(line);
    EXPECT_EQ(run.status, 2) << line.size();
    EXPECT_EQ(run.out.find(secret_key), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find(secret_key), std::string::npos) << run.err;
    // The same advice is expected in each case, including the unknown command and the unknown
    // option, so recognising the secret comes before the usual usage error.
    EXPECT_NE(run.err.find("is the secret key; give the public key instead"), std::string::npos) << run.err;
  }
  // The secret key's file where the public key belongs: named, never shown.
  const Outcome file = Run({"check", "vendor.key", "licence.txt"});
  EXPECT_EQ(file.status, 2);
  // Compared whole, not searched: the message may name the file but has no room for anything read
  // from it.
  EXPECT_EQ(file.err, "wren-licence: vendor.key holds the secret key; give the public key instead (wren-licence "
                      "public-key SECRET_FILE prints it)\n");
  EXPECT_EQ(file.out, "");
}

// A licence without a product, or one that tolerates all six pieces, would hold far more widely
// than a vendor may intend. Leaving something out is therefore refused, and only --any-product and
// --any-machine give that breadth.
TEST_F(WrenLicence, LicencesThatHoldEverywhereAreMadeOnlyWhenSaidOutright) {
  // The six piece names together. Tolerating them all would equal any machine, and the table
  // expects that to be refused with a pointer to --any-machine.
  const std::string all = "processor_signature,disk_serial,time_zone,os_code,language,ip_address";
  // The extra arguments follow a common issue line. The two flags are looked at only where refusal
  // is null.
  struct Case {
    std::vector<const char*> extra;
    const char* refusal;  // nullptr: issued
    bool any_product;
    bool any_machine;
  };
  const Case cases[] = {
      {{"--product", "Acme"}, nullptr, false, false},
      {{}, "issue needs --product NAME", false, false},
      {{"--product", ""}, "--product: the name is empty", false, false},
      {{"--product", "Acme", "--any-product"}, "--product and --any-product exclude each other", false, false},
      {{"--any-product"}, nullptr, true, false},
      {{"--product", "Acme", "--tolerate", all.c_str()}, "give --any-machine to mean that", false, false},
      {{"--product", "Acme", "--any-machine", "--tolerate", "ip_address"}, "exclude each other", false, false},
      {{"--product", "Acme", "--any-machine"}, nullptr, false, true},
      {{"--any-product", "--any-machine"}, nullptr, true, true},
  };
  for (const Case& c : cases) {
    std::vector<const char*> line = {"issue", "vendor.key", "--code", code.c_str()};
    line.insert(line.end(), c.extra.begin(), c.extra.end());
    const Outcome run = Run(line);
    if (c.refusal != nullptr) {
      EXPECT_EQ(run.status, 2) << c.refusal;
      EXPECT_EQ(run.out, "");
      EXPECT_NE(run.err.find(c.refusal), std::string::npos) << run.err;
      // A refused request has printed no licence, so there is nothing to show or check.
      continue;
    }
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("-----BEGIN WREN LICENCE-----\n", 0), 0u);
    // Both sides are booleans, so the warning must be present when the flag is set and absent when
    // it is not.
    EXPECT_EQ(run.err.find("holds for every product") != std::string::npos, c.any_product) << run.err;
    EXPECT_EQ(run.err.find("holds on any machine") != std::string::npos, c.any_machine) << run.err;
    // Overwritten on each round, so show and check below read the licence of the current case.
    system.files["made.txt"] = run.out;
    const std::string shown = Run({"show", "made.txt"}).out;
    EXPECT_EQ(shown.find("  product   any product: the licence names none\n") != std::string::npos, c.any_product)
        << shown;
    EXPECT_EQ(shown.find("  tolerates every piece: any machine\n") != std::string::npos, c.any_machine) << shown;
    // The same licence checks as it says: any machine holds it where the product fits.
    const Outcome other = Run({"check", public_key.c_str(), "made.txt", "--product", "Acme", "--code",
                               "FFKFFFFF000706C7417WAWCC4N7127457-QKWUKQUHKGSRKGMQKGKRG"});
    // The code given here differs from the licensed one in two places, and the product fits in
    // each case. So --any-product alone still gives 1, while --any-machine gives 0 with or without
    // a product name.
    EXPECT_EQ(other.status, c.any_machine ? 0 : 1) << other.out << other.err;
  }
  // The name alone, at 70000 characters, exceeds the 65536 a reader takes. Issuing has to refuse
  // it, or the vendor would hand out a licence that check cannot read.
  const std::string licensee(70000, 'x');
  const Outcome large = Run({"issue", "vendor.key", "--code", code.c_str(), "--product", "Acme", "--licensee",
                             licensee.c_str()});
  EXPECT_EQ(large.status, 2);
  EXPECT_EQ(large.out, "");
  // The failure text is cut to 200 characters so that a long name in the message does not flood
  // the log.
  EXPECT_NE(large.err.find("more than a reader takes (65536)"), std::string::npos) << large.err.substr(0, 200);
}

TEST_F(WrenLicence, SecretKeysStayInFilesAndFileNamesReachTheTerminalSafely) {
  // The three commands that take a secret key file. new-key has no passphrase option and no
  // terminal here, yet the message is about the dash, so that check comes before the question of a
  // passphrase.
  for (const std::vector<const char*>& line : std::vector<std::vector<const char*>>{
           {"new-key", "-"}, {"public-key", "-"}, {"issue", "-", "--code", code.c_str(), "--product", "Acme"}}) {
    const Outcome run = Run(line);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "wren-licence: a secret key is never read from standard input or written to standard output: "
                       "name its file\n");
  }
  // The dash must not have been taken for an ordinary file name either, which the in-memory system
  // would have accepted.
  EXPECT_EQ(system.files.count("-"), 0u) << "no file named -";
  // File names with the escape byte 0x1B, which a terminal would obey if a message repeated it
  // raw. They reach the error text by different ways: a missing licence, a missing public key
  // file, a missing secret key and a file that exists already.
  for (const std::vector<const char*>& line : std::vector<std::vector<const char*>>{
           {"show", "\x1B[2Jgone.txt"},
           {"check", public_key.c_str(), "\x1B]0;owned\x07.txt"},
           {"check", "\x1B[31mkey.pub", "licence.txt"},
           {"public-key", "\x1B[2J.key"},
           {"new-key", "vendor.key\x1B[2J", "--no-passphrase"}}) {
    // Makes the new-key line fail because its target exists. Without this entry the command would
    // succeed and print no refusal to examine.
    system.files["vendor.key\x1B[2J"] = "taken";
    const Outcome run = Run(line);
    EXPECT_EQ(run.status, 2) << line[0];
    EXPECT_EQ(run.err.find('\x1B'), std::string::npos) << run.err;
    // The backslash is doubled in the source, so the message must hold the four visible characters
    // \x1B in place of the one byte.
    EXPECT_NE(run.err.find("\\x1B"), std::string::npos) << run.err;
  }
  const Outcome made = Run({"new-key", "second.key", "--no-passphrase"});
  EXPECT_NE(made.err.find("wren-licence public-key second.key prints it again"), std::string::npos) << made.err;
}

TEST_F(WrenLicence, ACodeMailDamagedIsSignedOnlyAsTheVendorChooses) {
  // The copy keeps the fixture's code intact. Position 27 lies within the first group, where a
  // mail program might break the line.
  const std::string wrapped = std::string(code).insert(27, "\r\n");
  // A zero-width space, three bytes in UTF-8 and invisible on screen, so the damaged code looks
  // just like the good one.
  const std::string zero_width = std::string(code).insert(24, "\u200b");
  for (const std::string& damaged : {wrapped, zero_width}) {
    const Outcome refused = Run({"issue", "vendor.key", "--product", "Acme", "--code", damaged.c_str()});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("looks damaged in transit"), std::string::npos) << refused.err;
    // The refusal shows the code as it would read once repaired, so the vendor can compare before
    // choosing --repair.
    EXPECT_NE(refused.err.find("Without the damage it reads " + code + ": give --repair"), std::string::npos)
        << refused.err;
    const Outcome repaired = Run({"issue", "vendor.key", "--product", "Acme", "--repair", "--code", damaged.c_str()});
    ASSERT_EQ(repaired.status, 0) << repaired.err;
    EXPECT_NE(repaired.out.find("\ncode: " + code + "\n"), std::string::npos) << repaired.out;
    const Outcome as_is = Run({"issue", "vendor.key", "--product", "Acme", "--code-as-is", "--code", damaged.c_str()});
    ASSERT_EQ(as_is.status, 0) << as_is.err;
    // The licence is signed with the damaged text, so the clean code line must be missing. Without
    // this check --code-as-is could quietly repair.
    EXPECT_EQ(as_is.out.find("\ncode: " + code + "\n"), std::string::npos) << "signed as it stands";
  }
  // There is no --product either, but the message must be about the two options that contradict
  // each other.
  const Outcome both = Run({"issue", "vendor.key", "--repair", "--code-as-is", "--code", wrapped.c_str()});
  EXPECT_EQ(both.status, 2);
  EXPECT_NE(both.err.find("--repair and --code-as-is exclude each other"), std::string::npos) << both.err;
  EXPECT_EQ(Run({"check", public_key.c_str(), "licence.txt", "--repair"}).status, 2) << "issue's alone";
}

TEST_F(WrenLicence, FieldsOfTheVendorsOwnAreSignedShownAndRefusedWhenTheyBreakTheRule) {
  // Both ways of giving an option are used. A field is split at its first equals sign after the
  // option: "note=a=b" gives the name note and a value that keeps its own sign.
  const Outcome issued = Run({"issue", "vendor.key", "--code", code.c_str(), "--product", "Acme", "--field",
                              "seats=5", "--field=order=A-1001", "--field", "note=a=b \x1B[2J"});
  ASSERT_EQ(issued.status, 0) << issued.err;
  // A licence that carries fields of the vendor's own states format 2.
  EXPECT_NE(issued.out.find("\nformat: 2\n"), std::string::npos) << issued.out;
  system.files["fields.txt"] = issued.out;
  const Outcome checked = Run({"check", public_key.c_str(), "fields.txt", "--code", code.c_str()});
  EXPECT_EQ(checked.status, 0) << checked.out;
  // The fields were given as seats, order, note and come back sorted by name. The escape byte is
  // shown as visible text here.
  EXPECT_NE(checked.out.find("  field     note: \"a=b \\x1B[2J\"\n  field     order: \"A-1001\"\n"
                             "  field     seats: \"5\"\n"),
            std::string::npos)
      << checked.out;
  const nlohmann::json shown = nlohmann::json::parse(Run({"show", "fields.txt", "--json"}).out);
  // JSON returns the value exactly, with the raw escape byte after parsing, because a program
  // reads it and not a terminal.
  EXPECT_EQ(shown.at("fields"), nlohmann::json({{"note", "a=b \x1B[2J"}, {"order", "A-1001"}, {"seats", "5"}}));
  struct Case {
    std::vector<const char*> fields;
    const char* refusal;
  };
  // One line for each part of the rule: the equals sign, the length of a name, its letters, names
  // the licence already uses, a name given twice, and an option without a value.
  const Case cases[] = {
      {{"--field", "seats"}, "is not NAME=VALUE"},
      {{"--field", "=5"}, "a field name has 1 to 40 characters"},
      {{"--field", "Seats=5"}, "lower-case letters"},
      {{"--field", "code=x"}, "is a field every licence has"},
      {{"--field", "seats=5", "--field", "seats=6"}, "--field seats is given twice"},
      {{"--field"}, "--field needs a value"},
  };
  for (const Case& c : cases) {
    std::vector<const char*> line = {"issue", "vendor.key", "--code", code.c_str(), "--product", "Acme"};
    line.insert(line.end(), c.fields.begin(), c.fields.end());
    const Outcome run = Run(line);
    EXPECT_EQ(run.status, 2) << c.refusal;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.refusal), std::string::npos) << run.err;
  }
}

TEST_F(WrenLicence, AKeysWholeLifeUnderAPassphraseThatIsNeverShown) {
  // The file ends in a newline, while the same words are typed without one further down and open
  // the same key. The line end is thus no part of the passphrase.
  system.files["pass.txt"] = "correct horse battery\n";
  // Differs from the right one only in the case of its last letter. It still begins with "correct
  // horse", so the search for leaks covers this passphrase too.
  system.files["wrong.txt"] = "correct horse batterY\n";
  const Outcome made = Run({"new-key", "locked.key", "--passphrase-file", "pass.txt"});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string locked_public = made.out.substr(0, made.out.size() - 1);
  EXPECT_EQ(system.files["locked.key"].rfind("wren-ed25519-secret:encrypted:argon2id:", 0), 0u);
  EXPECT_NE(made.err.find("encrypted with its passphrase"), std::string::npos) << made.err;
  const Outcome issued = Run({"issue", "locked.key", "--passphrase-file", "pass.txt", "--code", code.c_str(),
                              "--product", "Acme"});
  ASSERT_EQ(issued.status, 0) << issued.err;
  system.files["locked-licence.txt"] = issued.out;
  // Checking needs only the public key, so no passphrase is given although the licence was signed
  // with an encrypted key.
  EXPECT_EQ(Run({"check", locked_public.c_str(), "locked-licence.txt", "--code", code.c_str()}).status, 0);
  const Outcome wrong = Run({"public-key", "locked.key", "--passphrase-file", "wrong.txt"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.out, "");
  // One message serves for a wrong passphrase and for an altered file.
  EXPECT_EQ(wrong.err, "wren-licence: locked.key: the passphrase does not open this secret key (or the key file "
                       "was altered)\n");
  // On a terminal the passphrase is asked; without one, never guessed.
  const Outcome unasked = Run({"issue", "locked.key", "--code", code.c_str(), "--product", "Acme"});
  EXPECT_EQ(unasked.status, 2);
  EXPECT_NE(unasked.err.find("no terminal to ask for its passphrase on: give --passphrase-file FILE"),
            std::string::npos)
      << unasked.err;
  system.terminal = true;
  system.typed = {"correct horse battery"};
  const Outcome asked = Run({"public-key", "locked.key"});
  EXPECT_EQ(asked.out, locked_public + "\n") << asked.err;
  // The runs before this had no terminal and recorded nothing. One entry therefore proves that
  // opening a key asks once, while new-key asks twice.
  EXPECT_EQ(system.prompts, std::vector<std::string>{"Passphrase of locked.key: "});
  for (const Outcome& run : {made, issued, wrong, unasked, asked}) {
    EXPECT_EQ(run.err.find("correct horse"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("correct horse"), std::string::npos) << run.out;
  }

  // new-key on a terminal asks twice; what is not one passphrase writes nothing.
  system.typed = {"one", "two"};
  // Two answers that differ. The prompt is answered from the list in order, so "one" is the first
  // entry and "two" the repetition.
  EXPECT_NE(Run({"new-key", "differ.key"}).err.find("the two passphrases differ; nothing was written"),
            std::string::npos);
  system.typed = {"", ""};
  EXPECT_NE(Run({"new-key", "empty.key"}).err.find("a passphrase has 1 to 1024 bytes"), std::string::npos);
  // The sum is zero only if neither name exists: a failed passphrase has to be noticed before the
  // key file is created.
  EXPECT_EQ(system.files.count("differ.key") + system.files.count("empty.key"), 0u);
  system.terminal = false;
  const Outcome no_terminal = Run({"new-key", "none.key"});
  EXPECT_EQ(no_terminal.status, 2);
  EXPECT_NE(no_terminal.err.find("give --passphrase-file FILE, or --no-passphrase"), std::string::npos)
      << no_terminal.err;
  EXPECT_EQ(system.files.count("none.key"), 0u);

  system.files["empty.txt"] = "\n";
  system.files["two-lines.txt"] = "first\nsecond\n";
  // 10 << 20 is 10485760 bytes, more than the reader's limit, so the refusal comes from the size
  // and not from the content.
  system.files["huge.txt"] = std::string(10 << 20, 'p');
  struct Case {
    std::vector<const char*> line;
    const char* says;
  };
  const Case cases[] = {
      {{"new-key", "x.key", "--passphrase-file", "missing.txt"}, "--passphrase-file missing.txt: No such file"},
      {{"new-key", "x.key", "--passphrase-file", "empty.txt"}, "the file holds no passphrase"},
      {{"new-key", "x.key", "--passphrase-file", "two-lines.txt"}, "more than one line"},
      {{"new-key", "x.key", "--passphrase-file", "huge.txt"}, "--passphrase-file huge.txt: larger than"},
      {{"new-key", "x.key", "--passphrase-file", "pass.txt", "--no-passphrase"}, "exclude each other"},
      {{"issue", "locked.key", "--passphrase-file", "empty.txt", "--code", code.c_str(), "--product", "Acme"},
       "the file holds no passphrase"},
  };
  for (const Case& c : cases) {
    const Outcome run = Run(c.line);
    EXPECT_EQ(run.status, 2) << c.says;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
  // Five of the cases above tried to create this one name, so a single count shows that none of
  // them left a file behind.
  EXPECT_EQ(system.files.count("x.key"), 0u);
  // A key of release 1.x, unencrypted, is used as before, without a passphrase.
  EXPECT_EQ(Run({"public-key", "vendor.key"}).out, public_key + "\n");
}

TEST_F(WrenLicence, WhatALicenceLeavesOutReadsAsNoNameCan) {
  // Issues with the given names, stores the result and returns what show prints of it, so the
  // three texts below differ only in how the licence was named.
  const auto shown = [this](std::vector<const char*> naming) {
    std::vector<const char*> line = {"issue", "vendor.key", "--code", code.c_str()};
    line.insert(line.end(), naming.begin(), naming.end());
    system.files["made.txt"] = Run(line).out;
    return Run({"show", "made.txt"}).out;
  };
  const std::string any = shown({"--any-product"});
  // Names chosen to equal the words used for something left out. Quotation marks are what tells
  // them apart: a real name is shown in quotes, the absence of one without.
  const std::string none_named = shown({"--product", "(none)", "--licensee", "not named"});
  const std::string any_words = shown({"--product", "any product: the licence names none"});
  EXPECT_NE(any.find("  product   any product: the licence names none\n"), std::string::npos) << any;
  EXPECT_NE(any.find("  licensee  not named\n"), std::string::npos) << any;
  EXPECT_NE(none_named.find("  product   \"(none)\"\n"), std::string::npos) << none_named;
  EXPECT_NE(none_named.find("  licensee  \"not named\"\n"), std::string::npos) << none_named;
  EXPECT_NE(any_words.find("  product   \"any product: the licence names none\"\n"), std::string::npos) << any_words;
}

// Scripts act on the status, so expired or foreign licences (1), unusable input (2) and signatures
// that fail (4) must stay distinct. Each case is run as text and again as JSON, and both must
// agree.
TEST_F(WrenLicence, CheckGivesEachVerdictItsOwnStatus) {
  // Only the last character differs from the fixture's code. It belongs to the address, which the
  // licence tolerates, so this code holds.
  const std::string other_address = "FFKFFFFF000706C7417WAWCC4N7127456-QKWUKQUHKGSRKGMQKGKRG";
  // Only the character before the hyphen differs. It belongs to the disk, which the licence does
  // not tolerate, so the verdict names disk_serial.
  const std::string other_disk = "FFKFFFFF000706C7417WAWCC4N7127457-QKWUKQUHKGSRKGMQKGKRU";
  std::string altered = system.files["licence.txt"];
  // "product: Acme" has 13 characters and so has its replacement. One letter changes and the
  // layout stays as it was, which leaves the signature as the only thing that can object.
  altered.replace(altered.find("product: Acme"), 13, "product: Acmf");
  system.files["altered.txt"] = altered;
  system.files["notes.txt"] = "Dear customer,\nhere is your code.\n";
  system.files["key.pub"] = public_key + "\n";
  const std::string other_key = Run({"new-key", "other.key", "--no-passphrase"}).out;
  // The first key still carries its own newline, so the text mixes both kinds of line end and has
  // a blank line and a comment. Only keys are counted: the fixture's key is number 2 of 2.
  system.files["keyring.pub"] = "# the new key first, the old one kept while its licences live\r\n" + other_key +
                                "\r\n" + public_key + "\r\n";
  system.files["others.pub"] = other_key + "# nothing else\n";
  // The same key twice is refused as a faulty keyring, although either line alone would confirm
  // the licence.
  system.files["doubled.pub"] = public_key + "\n" + public_key + "\n";
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::int64_t day_offset;
    int status;
    const char* says;
  };
  // Offsets are days after 2026-12-15. Day 47 is 2027-01-31, 16 days to the end of December and 31
  // more, and still holds; day 60 is past the end. With --at the offset has no effect, as the case
  // with offset 60 shows.
  const Case cases[] = {
      {"holds", {"check", public_key, "licence.txt", "--code", code, "--product", "Acme"}, 0, 0, "The licence holds."},
      {"a key file", {"check", "key.pub", "licence.txt", "--code", code}, 0, 0, "The licence holds."},
      {"a keyring", {"check", "keyring.pub", "licence.txt", "--code", code}, 0, 0,
       "signed by the keyring's key 2 of 2, wren-ed25519:"},
      {"a keyring without the key", {"check", "others.pub", "licence.txt", "--code", code}, 0, 4, "another key"},
      {"a key twice", {"check", "doubled.pub", "licence.txt", "--code", code}, 0, 2, ""},
      {"tolerated", {"check", public_key, "licence.txt", "--code", other_address}, 0, 0, "holds"},
      {"other machine", {"check", public_key, "licence.txt", "--code", other_disk}, 0, 1, "disk_serial"},
      {"expired", {"check", public_key, "licence.txt", "--code", code}, 60, 1, "expired at the end of 2027-01-31"},
      {"last day", {"check", public_key, "licence.txt", "--code", code}, 47, 0, "holds"},
      {"product", {"check", public_key, "licence.txt", "--code", code, "--product", "Other"}, 0, 1, "\"Acme\""},
      {"altered", {"check", public_key, "altered.txt", "--code", code}, 0, 4, "signature does not match"},
      {"another key", {"check", other_key.substr(0, other_key.size() - 1), "licence.txt", "--code", code}, 0, 4,
       "another key"},
      {"not a licence", {"check", public_key, "notes.txt", "--code", code}, 0, 2, ""},
      {"no file", {"check", public_key, "missing.txt", "--code", code}, 0, 2, ""},
      {"bad key", {"check", "wren-ed25519:AAAA", "licence.txt"}, 0, 2, ""},
      {"this machine", {"check", public_key, "licence.txt"}, 0, 0, "holds"},
      // --at stands for the clock, whatever it says.
      {"at its last second", {"check", public_key, "licence.txt", "--at", "2027-01-31T23:59:59Z"}, 60, 0, "holds"},
      {"at the day after", {"check", public_key, "licence.txt", "--at", "2027-02-01"}, 0, 1,
       "expired at the end of 2027-01-31"},
      {"at no time", {"check", public_key, "licence.txt", "--at", "2027-01-31T24:00:00Z"}, 0, 2, ""},
  };
  for (const Case& c : cases) {
    // Midnight of the day of issue plus the offset, an hour earlier than the fixture's clock when
    // it issued. The licence still holds, since its dates are whole days.
    system.now = DaysSinceEpoch(*ParseDate("2026-12-15")) * 86400 + c.day_offset * 86400;
    std::vector<const char*> arguments;
    for (const std::string& a : c.arguments) {
      arguments.push_back(a.c_str());
    }
    const Outcome run = Run(arguments);
    EXPECT_EQ(run.status, c.status) << c.name << ": " << run.out << run.err;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << c.name << ": " << run.out;
    if (c.status == 2) {
      EXPECT_FALSE(run.err.empty()) << c.name;
    }
    // The same pointers are used again with one more argument, so the two runs differ in nothing
    // but the form of the answer.
    arguments.push_back("--json");
    const Outcome json = Run(arguments);
    EXPECT_EQ(json.status, c.status) << c.name << " --json";
    // Input that cannot be used gives no JSON to parse, except a file that is no licence, which
    // still gets a report saying it does not hold. The name is made a string because comparing two
    // char pointers would compare addresses.
    if (c.status != 2 || std::string(c.name) == "not a licence") {
      const nlohmann::json report = nlohmann::json::parse(json.out);
      EXPECT_EQ(report.at("holds"), c.status == 0) << c.name;
    }
  }
}

TEST_F(WrenLicence, CheckRefusesAClockSetBackBeforeTheDayOfIssue) {
  // Midnight of the day of issue. The clock may lag by one day: 86400 seconds earlier, 2026-12-14
  // 00:00:00, still holds, and one second before that is refused.
  const std::int64_t issued = DaysSinceEpoch(*ParseDate("2026-12-15")) * 86400;
  const char* behind = "The licence does not hold: the clock is behind this licence: it was issued on 2026-12-15.\n";
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::int64_t now;
    int status;
    const char* says;
    const char* verdict;
  };
  // The clock is judged before the machine: with another machine's code the verdict is still
  // clock_behind. The last case has a correct clock and an early --at, so the given time is what
  // counts.
  const Case cases[] = {
      {"a day behind", {"--code", code}, issued - 86400, 0, "The licence holds.\n", "holds"},
      {"set back", {"--code", code}, issued - 86400 - 1, 1, behind, "clock_behind"},
      {"set back to 1970", {}, 0, 1, behind, "clock_behind"},
      {"set back, another machine", {"--code", "FFKFFFFF000706C7417WAWCC4N7127457-QKWUKQUHKGSRKGMQKGKRU"}, 0, 1,
       behind, "clock_behind"},
      // --at stands for the clock.
      {"--at a year before", {"--at", "2025-12-15"}, issued, 1, behind, "clock_behind"},
  };
  for (const Case& c : cases) {
    system.now = c.now;
    std::vector<const char*> arguments = {"check", public_key.c_str(), "licence.txt"};
    for (const std::string& a : c.arguments) {
      arguments.push_back(a.c_str());
    }
    const Outcome run = Run(arguments);
    EXPECT_EQ(run.status, c.status) << c.name << ": " << run.out << run.err;
    // The sentence must open the output, so that a reader meets the verdict first.
    EXPECT_EQ(run.out.rfind(c.says, 0), 0u) << c.name << ": " << run.out;
    EXPECT_EQ(run.err, "") << c.name;
    arguments.push_back("--json");
    const Outcome json = Run(arguments);
    EXPECT_EQ(json.status, c.status) << c.name << " --json";
    const nlohmann::json report = nlohmann::json::parse(json.out);
    EXPECT_EQ(report.at("verdict"), c.verdict) << c.name;
    EXPECT_EQ(report.at("holds"), c.status == 0) << c.name;
    if (c.status != 0) {
      // The reason is the text of the verdict without its introduction and its full stop.
      EXPECT_EQ(report.at("reason"), "the clock is behind this licence: it was issued on 2026-12-15") << c.name;
      EXPECT_EQ(report.at("differing"), nlohmann::json::array()) << c.name << ": the codes are not compared";
    }
  }
}

TEST_F(WrenLicence, ShowSaysPlainlyThatNothingWasCheckedAndUsageErrorsSayWhatToDo) {
  const Outcome shown = Run({"show", "licence.txt"});
  EXPECT_EQ(shown.status, 0);
  // show takes no key and so cannot judge the signature; that warning must come before the fields,
  // which anyone could have written.
  EXPECT_EQ(shown.out.rfind("NOT CHECKED", 0), 0u) << shown.out;
  // The fixture gave "ip_address, time_zone". The licence lists the pieces in an order of its own
  // and without the space, so the order typed does not matter.
  EXPECT_NE(shown.out.find("time_zone,ip_address"), std::string::npos);
  const nlohmann::json json = nlohmann::json::parse(Run({"show", "licence.txt", "--json"}).out);
  EXPECT_EQ(json.at("checked"), false);
  EXPECT_EQ(json.at("code"), code);
  EXPECT_EQ(json.at("expires"), "2027-01-31");

  // Among these, 2026-02-30 is no date in the calendar, 2026-12-14 is the day before the fixture's
  // clock, and "address" is not the name of a piece.
  const std::vector<std::vector<const char*>> usage_errors = {
      {},
      {"frobnicate"},
      {"issue", "vendor.key"},
      {"issue", "vendor.key", "--code", "not a code"},
      {"issue", "vendor.key", "--code", code.c_str(), "--expires", "2026-02-30"},
      {"issue", "vendor.key", "--code", code.c_str(), "--expires", "2026-12-14"},
      {"issue", "vendor.key", "--code", code.c_str(), "--tolerate", "address"},
      {"check", public_key.c_str()},
      {"show", "licence.txt", "--bogus"},
      {"show", "licence.txt", "extra"},
  };
  for (const auto& arguments : usage_errors) {
    const Outcome run = Run(arguments);
    // The first line has no arguments at all, so the label must not read element 0 of an empty
    // list.
    EXPECT_EQ(run.status, 2) << (arguments.empty() ? "" : arguments[0]);
    EXPECT_EQ(run.err.rfind("wren-licence: ", 0), 0u) << run.err;
    EXPECT_TRUE(run.out.empty());
  }
}

}  // namespace
}  // namespace wren
