/*
 * Runs the wren-code command line in process against a scripted machine and checks the exit code,
 * standard output and standard error it hands back. A test sets up probe answers on the fixture's
 * fake, calls RunCommand with the options, then compares text exactly or parses the JSON. The fake
 * keeps its state between runs of one test, so steps that change a probe and later put it back
 * depend on their order. The exit codes pinned here are 0 for success, equal codes or a licence
 * that holds, 1 for codes that differ or a licence that does not hold, 2 for a usage error or an
 * unreadable code, and 4 for a result that rests on an uncertain repair.
 */
#include "app/cli/wren_code_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <numeric>
#include <sstream>
#include <vector>

#include "app/console/wide_arguments.h"
#include "tests/support/fake_platform.h"
#include "wren_version.h"

namespace wren {
namespace {

using testing::FakePlatform;

// The code of the scripted machine as it starts out; many expectations are edits of this string.
// The first 16 characters carry the processor signature, "417" follows, and then the serial runs
// up to the "-". After it, K separates the pieces and each digit has a letter: Q is 8, WU is W0,
// QUH is 804, and GSR, GMQ, G, RU are 192, 168, 1, 20. To build another machine's code, change one
// piece by the same letters: a final RG instead of RU makes the address end in 21.
constexpr const char* kCode = "FFKFFFFF000706C7417WAWCC4N7127456-QKWUKQUHKGSRKGMQKGKRU";

// What one run left behind. Both streams come back as strings, so a test can require that one of
// them is empty as well as what the other says.
struct Outcome {
  int exit_code;
  std::string out;
  std::string err;
};

// GoogleTest builds a new fixture for each test, so a probe changed in one test does not reach the
// next. Within one test the runs share the same machine.
class WrenCode : public ::testing::Test {
 protected:
  // wren-code with `arguments`, on the scripted machine, its answer going to a terminal unless `target` says
  // otherwise.
  Outcome RunCommand(std::vector<const char*> arguments, OutputTarget target = OutputTarget::kTerminal) {
    // The program name goes in as argument 0, which makes the first real argument number 1. The
    // error texts count the same way: in "--decode", first half, second half, the halves are
    // arguments 2 and 3.
    arguments.insert(arguments.begin(), "wren-code");
    std::string out;
    std::string err;
    const int code = RunWrenCode(static_cast<int>(arguments.size()), arguments.data(), fake, target, out, err);
    return {code, out, err};
  }

  // Changed directly by the tests before a run. Its counters add up over the runs of a test, so
  // one check at the end covers them all.
  FakePlatform fake;
};

// Compares the whole output, so a label, a second line or a missing newline would fail it. Scripts
// that read the code from standard output depend on that.
TEST_F(WrenCode, PrintsTheMachineCodeAndANewline) {
  const Outcome run = RunCommand({});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "FFKFFFFF000706C7417WAWCC4N7127456-QKWUKQUHKGSRKGMQKGKRU\n");
  EXPECT_EQ(run.err, "");
}

// The JSON gives the pieces as they were probed, not as they are coded: the processor signature
// reads BFEBFBFF000306C3 here but FFKFFFFF000706C7 inside the code. A serial byte above 0x7F is
// taken as the character of that number, so 0xE9 becomes U+00E9, the two bytes C3 A9.
TEST_F(WrenCode, JsonHoldsTheCodeAndEveryPiece) {
  fake.SetDriveSerial("\xE9t\xE9");  // bytes above 0x7F reach JSON as valid UTF-8
  const Outcome run = RunCommand({"--json"});
  // An assertion that stops the test, because parsing an output that is not JSON would throw and
  // hide the real failure.
  ASSERT_EQ(run.exit_code, 0);
  const nlohmann::json report = nlohmann::json::parse(run.out);
  // The two parts join without anything between them: the "-" belongs to the environment part, as
  // its own check below shows.
  EXPECT_EQ(report.at("machine_code"), report.at("hardware_part").get<std::string>() +
                                           report.at("environment_part").get<std::string>());
  EXPECT_EQ(report.at("processor_signature"), "BFEBFBFF000306C3");
  EXPECT_EQ(report.at("disk_serial"), "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(report.at("time_zone"), "8");
  EXPECT_EQ(report.at("os_code"), "W0");
  EXPECT_EQ(report.at("language"), "804");
  EXPECT_EQ(report.at("ip_address"), "192.168.1.20");
  EXPECT_EQ(report.at("environment_part"), "-QKWUKQUHKGSRKGMQKGKRU");
}

TEST_F(WrenCode, HelpAndVersionGoToStandardOutput) {
  const Outcome help = RunCommand({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("--json"), std::string::npos);
  EXPECT_NE(help.out.find("Usage"), std::string::npos);
  const Outcome version = RunCommand({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, std::string("wren-code ") + WREN_VERSION_TEXT + "\n");
  // One sum covers both runs above, since the counters belong to the fixture. It would rise if the
  // options were handled only after the machine had been read.
  EXPECT_EQ(fake.drive_reads + fake.address_lookups, 0) << "help and version probe nothing";
}

// Each row gives the exact text before the closing help line, and the whole error is compared, so
// an additional line fails too. The last two rows have two lines: the plain usage error, then the
// guess that a space split one code.
TEST_F(WrenCode, AUsageErrorIsOneLineAndWhereToLookNext) {
  struct Case {
    std::vector<const char*> arguments;
    const char* first_line;
  };
  // In the --match row the second half starts with "-", so it is not taken as a value and --match
  // is left with one code although three texts follow it. The hint about the split has to come
  // from looking at the neighbouring arguments, not from the count of codes.
  const Case cases[] = {
      {{"--bogus"}, "wren-code: the option --bogus is not known\n"},
      {{"extra"}, "wren-code: the argument extra was not expected\n"},
      {{"-x"}, "wren-code: the option -x is not known\n"},
      {{"--repair"}, "wren-code: --repair goes with --decode, --compare or --match\n"},
      // A code split by a space where a mail program wrapped it: the second half is a stray argument, or (when
      // it starts with the "-") an option.
      {{"--decode", "FFKFFFFF000706C7417WAWCC4N71", "27456-QKWUKQUHKGSRKGMQKGKRU"},
       "wren-code: the argument 27456-QKWUKQUHKGSRKGMQKGKRU was not expected\n"
       "wren-code: arguments 2 and 3 look like one machine code split in two by a space: put the whole code in "
       "quotes\n"},
      {{"--match", "FFKFFFFF000706C7417WAWCC4N7127456", "-QKWUKQUHKGSRKGMQKGKRU", kCode},
       "wren-code: --match needs two codes, LICENSED and CURRENT\n"
       "wren-code: arguments 2 and 3 look like one machine code split in two by a space: put the whole code in "
       "quotes\n"},
  };
  for (const Case& c : cases) {
    const Outcome run = RunCommand(c.arguments);
    EXPECT_EQ(run.exit_code, 2) << c.first_line;
    EXPECT_EQ(run.out, "") << c.first_line;
    EXPECT_EQ(run.err, std::string(c.first_line) + "Try 'wren-code --help' for more information.\n");
  }
}

// Goes through failure and recovery on one machine: drive and address fail, then the processor,
// then each answer is put back. The last run must give the first run's code again, which shows
// that neither a fallback value nor a reason is carried from one run to the next.
TEST_F(WrenCode, JsonSaysWhyAProbeFellBackWithoutChangingTheCode) {
  // Taken before any probe is changed, as the value to compare with at the end. Moving it below
  // the next lines would record a code made of fallbacks.
  const std::string plain = RunCommand({}).out;
  fake.SetDriveUnreadable();
  fake.host_address = Answer<CString>::None("the host name does not resolve");
  const nlohmann::json report = nlohmann::json::parse(RunCommand({"--json"}).out);
  EXPECT_EQ(report.at("reasons").at("ip_address"), "the host name does not resolve");
  EXPECT_EQ(report.at("reasons").at("disk_serial"), "permission denied") << "the platform's own reason";
  // The disk is still named although its serial could not be read, because the drive was found.
  // Only the source of the serial is null.
  EXPECT_EQ(report.at("disk"), "\\\\.\\PhysicalDrive0");
  EXPECT_TRUE(report.at("disk_serial_source").is_null()) << "no serial came from anywhere";
  EXPECT_TRUE(report.at("reasons").at("language").is_null());
  EXPECT_TRUE(report.at("reasons").at("time_zone").is_null());
  EXPECT_TRUE(report.at("reasons").at("processor_signature").is_null());

  fake.processor = Answer<ProcessorIdentification>::None("the kernel publishes no processor identification");
  const nlohmann::json no_processor = nlohmann::json::parse(RunCommand({"--json"}).out);
  // Without a processor answer the signature is sixteen zeros, the width of a real one, so the
  // pieces after it keep their places in the code.
  EXPECT_EQ(no_processor.at("processor_signature"), "0000000000000000");
  EXPECT_EQ(no_processor.at("reasons").at("processor_signature"), "the kernel publishes no processor identification");
  // Puts the processor back. The signature is the last register followed by the first, each as
  // eight hex digits: 0xBFEBFBFF and 0x000306C3 give BFEBFBFF000306C3.
  fake.processor = Answer<ProcessorIdentification>::Of(CpuidRegisters{0x000306C3, 0, 0, 0xBFEBFBFF});

  fake.SetDriveSerial("WD-WCC4N7123456");
  fake.host_address = Answer<CString>::Of(L"192.168.1.20");
  const nlohmann::json again = nlohmann::json::parse(RunCommand({"--json"}).out);
  EXPECT_EQ(again.at("machine_code").get<std::string>() + "\n", plain);
  EXPECT_TRUE(again.at("reasons").at("disk_serial").is_null()) << "reasons of an earlier press do not linger";
  EXPECT_EQ(again.at("disk_serial_source"), "smart");
}

// Covers the two ends of the drive report: a drive with a path, a source and a serial, and no
// drive at all. With no drive the disk is null, while the serial stays an empty string, because it
// is a piece of the code and the code still needs a value there.
TEST_F(WrenCode, JsonSaysWhichDiskWasDriveZeroAndWhereItsSerialCameFrom) {
  fake.drive = DriveSerial{CString(L"S4X9NF0K123456"), "/dev/nvme0n1", "nvme", ""};
  const nlohmann::json report = nlohmann::json::parse(RunCommand({"--json"}).out);
  EXPECT_EQ(report.at("disk"), "/dev/nvme0n1");
  EXPECT_EQ(report.at("disk_serial_source"), "nvme");
  EXPECT_EQ(report.at("disk_serial"), "S4X9NF0K123456");
  EXPECT_TRUE(report.at("reasons").at("disk_serial").is_null());

  fake.drive = DriveSerial{std::nullopt, "", "", "no disk found"};
  const nlohmann::json none = nlohmann::json::parse(RunCommand({"--json"}).out);
  EXPECT_TRUE(none.at("disk").is_null());
  EXPECT_EQ(none.at("disk_serial"), "");
  EXPECT_EQ(none.at("reasons").at("disk_serial"), "no disk found");
}

// Decoding restores the pieces whose letters can be read back, such as QUH to 804. The serial and
// the processor signature are reported only as coded, since their coding loses information: the
// serial's 7123456 becomes 7127456, where a 7 may have been a 3 or a 7.
TEST_F(WrenCode, DecodeShowsThePiecesInClear) {
  const Outcome text = RunCommand({"--decode", kCode});
  EXPECT_EQ(text.exit_code, 0);
  EXPECT_NE(text.out.find("zh_CN"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("192.168.1.20"), std::string::npos);
  EXPECT_NE(text.out.find("UTC+8"), std::string::npos);
  EXPECT_NE(text.out.find("Windows 10 or 11"), std::string::npos);

  const nlohmann::json report = nlohmann::json::parse(RunCommand({"--json", "--decode", kCode}).out);
  EXPECT_EQ(report.at("locale"), "zh_CN");
  EXPECT_EQ(report.at("language"), "804");
  EXPECT_EQ(report.at("coded_disk_serial"), "WAWCC4N7127456");
  EXPECT_EQ(report.at("coded_processor_signature"), "FFKFFFFF000706C7");
  EXPECT_EQ(report.at("time_zone"), "8");
  // A code can be decoded on a computer other than the one that made it, so neither of the two
  // runs may read the local drive or look up the address.
  EXPECT_EQ(fake.drive_reads + fake.address_lookups, 0) << "decoding probes nothing";
}

// The text holds just the 33 characters of the hardware part. The "-" is expected as character 34,
// so the position reported, counted from 1, is one past the end.
TEST_F(WrenCode, MalformedCodeIsAnErrorWithPositionAndExit2) {
  const Outcome run = RunCommand({"--decode", "FFKFFFFF000706C7417WAWCC4N7127456"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("character 34"), std::string::npos) << run.err;
  // 0xC3 opens a two-byte UTF-8 character, and the text ends before the second byte.
  const Outcome bad_utf8 = RunCommand({"--decode", "FFKF\xC3"});
  EXPECT_EQ(bad_utf8.exit_code, 2);
  EXPECT_NE(bad_utf8.err.find("UTF-8"), std::string::npos);
  // With two codes on the command line the error has to say which one cannot be read; the second
  // one of --compare is called the new code.
  const Outcome compare = RunCommand({"--compare", kCode, "nonsense"});
  EXPECT_EQ(compare.exit_code, 2);
  EXPECT_NE(compare.err.find("new code"), std::string::npos);
}

TEST_F(WrenCode, CompareExitsZeroForEqualCodesAndOneForDifferentOnes) {
  // White space around a code is ignored, as it often comes along when a code is pasted. The
  // temporary string lives until the end of this whole statement, so its pointer stays valid
  // during the run.
  const Outcome equal = RunCommand({"--compare", kCode, (std::string("  ") + kCode + "\n").c_str()});
  EXPECT_EQ(equal.exit_code, 0);
  EXPECT_NE(equal.out.find("equal"), std::string::npos);

  const char* other_address = "FFKFFFFF000706C7417WAWCC4N7127456-QKWUKQUHKGSRKGMQKGKRG";
  const Outcome differ = RunCommand({"--compare", kCode, other_address});
  EXPECT_EQ(differ.exit_code, 1);
  EXPECT_NE(differ.out.find("the host address changed"), std::string::npos) << differ.out;
  EXPECT_NE(differ.out.find("1 piece"), std::string::npos);

  const nlohmann::json report = nlohmann::json::parse(RunCommand({"--json", "--compare", kCode, other_address}).out);
  EXPECT_FALSE(report.at("equal").get<bool>());
  // The address must be the one piece marked as different. Each row is checked against its own
  // name, so a change that spilled over into another piece would show.
  for (const auto& piece : report.at("pieces")) {
    EXPECT_EQ(piece.at("same").get<bool>(), piece.at("piece") != "ip_address") << piece.dump();
  }
}

// One run takes either --decode or --compare, and each needs its full number of codes. Too few is
// a usage error with exit code 2, kept apart from the 1 that means the codes differ.
TEST_F(WrenCode, DecodeAndCompareTogetherOrHalfACompareAreUsageErrors) {
  EXPECT_EQ(RunCommand({"--decode", kCode, "--compare", kCode, kCode}).exit_code, 2);
  EXPECT_EQ(RunCommand({"--decode"}).exit_code, 2);
  const Outcome half = RunCommand({"--compare", kCode});
  EXPECT_EQ(half.exit_code, 2);
  // Searching backwards from position 0 can only match at the very start, so a result of 0 means
  // "begins with". The same test is used further down wherever the rest of a text is left open.
  EXPECT_EQ(half.err.rfind("wren-code: --compare needs two codes, OLD and NEW\n", 0), 0u) << half.err;
  const std::string help = RunCommand({"--help"}).out;
  EXPECT_NE(help.find("--compare OLD NEW "), std::string::npos) << help;
  EXPECT_NE(help.find("3 the output could not be written"), std::string::npos) << help;
}

// Fixes how arguments are sorted into options and values. A text that starts with "--" does not
// become a code even where one is due, so the --compare row with --tolerate ends with one code and
// the usage error for that.
TEST_F(WrenCode, AnOptionIsNeverTakenAsACodeAndEachOptionIsGivenOnce) {
  struct Case {
    std::vector<const char*> arguments;
    const char* problem;  // nullptr: accepted
  };
  // The accepted rows must exit with 0 and print JSON, so a new one needs --json and, for
  // --compare or --match, codes that are equal. For a refused row the text is what follows
  // "wren-code: " on the first line of the error.
  const Case cases[] = {
      {{"--decode", "--bogus", kCode}, "--decode needs a code"},
      {{"--compare", kCode, "--tolerate", kCode}, "--compare needs two codes, OLD and NEW"},
      {{"--decode", kCode, "--decode", kCode}, "--decode is given twice"},
      {{"--compare", kCode, kCode, "--compare", kCode, kCode}, "--compare is given twice"},
      {{"--json=yes"}, "the option --json takes no value"},
      {{"--bogus=1"}, "the option --bogus is not known"},
      {{"--json", "--decode", kCode}, nullptr},
      {{"--decode", kCode, "--json"}, nullptr},
      // the options without a value may stand anywhere, between an option and its values too
      {{"--decode", "--json", kCode}, nullptr},
      {{"--decode", "--repair", "--json", kCode}, nullptr},
      {{"--compare", kCode, "--json", kCode}, nullptr},
      {{"--compare", "--json", kCode, kCode}, nullptr},
      {{"--match", kCode, kCode, "--tolerate", "--json", "ip_address"}, nullptr},
  };
  for (const Case& c : cases) {
    const Outcome run = RunCommand(c.arguments);
    // Joins the arguments into one text for the failure message, since the rows of this table have
    // no name.
    const std::string shown = std::accumulate(c.arguments.begin(), c.arguments.end(), std::string(),
                                              [](const std::string& all, const char* a) { return all + " " + a; });
    if (c.problem == nullptr) {
      EXPECT_EQ(run.exit_code, 0) << shown << ": " << run.err;
      EXPECT_TRUE(nlohmann::json::accept(run.out)) << shown;
    } else {
      EXPECT_EQ(run.exit_code, 2) << shown;
      EXPECT_EQ(run.err.rfind(std::string("wren-code: ") + c.problem + "\n", 0), 0u) << shown << ": " << run.err;
    }
  }
  // An argument reaches the error as every text reaches a terminal: no escape sequence, no invalid UTF-8.
  for (const char* hostile : {"--\x1B]0;owned\x07", "--x\x1B[2J", "--\xFF\xFE", "--\xE2\x80\xAEtxt"}) {
    // The four texts are a terminal title sequence, a clear-screen sequence, bytes that are not
    // UTF-8, and U+202E, which reverses the reading direction and is valid UTF-8. That last one is
    // why checking the encoding alone is not enough.
    const Outcome run = RunCommand({hostile});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err.find('\x1B'), std::string::npos) << run.err;
    EXPECT_EQ(FirstInvalidUtf8Byte(run.err), std::nullopt) << run.err;
    EXPECT_EQ(run.err.find("\xE2\x80\xAE"), std::string::npos) << "no right-to-left override";
    EXPECT_EQ(run.err.rfind("wren-code: the option --", 0), 0u) << run.err;
  }
  // The first value may be attached to either option, the same way.
  const std::string decode_attached = std::string("--decode=") + kCode;
  // Only the first code can be attached with "="; the second follows as an argument of its own.
  // Comparing the output with that of the detached form shows both are read alike.
  const std::string compare_attached = std::string("--compare=") + kCode;
  EXPECT_EQ(RunCommand({decode_attached.c_str()}).out, RunCommand({"--decode", kCode}).out);
  const Outcome compared = RunCommand({compare_attached.c_str(), kCode});
  EXPECT_EQ(compared.exit_code, 0) << compared.err;
  EXPECT_EQ(compared.out, RunCommand({"--compare", kCode, kCode}).out);
}

// Calls the check on wide arguments directly, so it needs no machine and no fixture. The broken
// code has 21 characters before the lone surrogate, which is therefore character 22, and the code
// stands at index 2 behind the program name and --decode.
TEST(WrenCodeArguments, AnArgumentThatIsNoTextIsAUsageErrorNamingWhere) {
  EXPECT_EQ(UnreadableArgument({L"wren-code.exe", L"--decode", L"FFKF"}, "wren-code"), std::nullopt);
  CString broken = L"FFKFFFFF000706C7417WA";
  broken.push_back(static_cast<wchar_t>(0xD800));  // an unpaired surrogate, as a Windows argument may hold
  broken += L"-QKWUKQUHKGSRKGMQKGKRU";
  EXPECT_EQ(UnreadableArgument({L"wren-code.exe", L"--decode", broken}, "wren-code"),
            "wren-code: argument 2 is not valid text: an unpaired surrogate at character 22\n");
}

// The same code has two printed forms. On a terminal a control character is written out, a newline
// as \x0A, so that a serial cannot break the line or clear the screen; in JSON, a file or a pipe
// it stays as it is. The escaped form must also be accepted back as input, because a user may copy
// it from the terminal.
TEST_F(WrenCode, ControlCharactersOfASerialNeverReachTheTerminalRaw) {
  fake.SetDriveSerial("WD\nWCC\x1B[2J\r");
  const Outcome plain = RunCommand({});
  EXPECT_EQ(plain.out, "FFKFFFFF000706C7417WA\\x0AWCC\\x1B[2J\\x0D-QKWUKQUHKGSRKGMQKGKRU\n") << "one line";
  // Drops the newline that ends the output and keeps the escaped code, which is what a user would
  // copy from the screen.
  const std::string shown = plain.out.substr(0, plain.out.size() - 1);
  const nlohmann::json raw = nlohmann::json::parse(RunCommand({"--json"}).out);
  EXPECT_EQ(raw.at("machine_code"), "FFKFFFFF000706C7417WA\nWCC\x1B[2J\r-QKWUKQUHKGSRKGMQKGKRU") << "JSON carries it as is";
  EXPECT_EQ(RunCommand({}, OutputTarget::kFileOrPipe).out, raw.at("machine_code").get<std::string>() + "\n")
      << "wren-code > code.txt holds the code exactly as the desktop program shows it";

  const Outcome decoded = RunCommand({"--decode", shown.c_str()});
  EXPECT_EQ(decoded.exit_code, 0) << decoded.err;
  EXPECT_NE(decoded.out.find("drive serial         WA\\x0AWCC\\x1B[2J\\x0D   (as it stands)\n"), std::string::npos)
      << decoded.out;
  const std::string rows = decoded.out + RunCommand({"--compare", shown.c_str(), kCode}).out;
  // Decoded: seven rows; compared: a header, six rows, and the serial's hint (two lines) between blank lines and
  // the summary.
  EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 7 + 9 + 3) << "a line per row, and no more";
  // Newlines are left out here because the rows legitimately end in them; the count above already
  // shows that the serial added none.
  for (const char control : {'\r', '\x1B'}) {
    EXPECT_EQ(std::count(rows.begin(), rows.end(), control), 0) << int{control};
  }
  const std::string raw_code = raw.at("machine_code").get<std::string>();
  // One side is given with backslash escapes and the other with the control bytes themselves. Exit
  // code 0 means both were brought to the same form before they were compared.
  const Outcome same = RunCommand({"--compare", shown.c_str(), raw_code.c_str()});
  EXPECT_EQ(same.exit_code, 0) << "the escaped and the raw form are one code";
}

// A session whose 1.x reading differs from the machine: a German session (LANG) in Tokyo time (TZ) on a machine
// whose system says 804 and UTC+8.
class WrenCodeAfter1x : public WrenCode {
 protected:
  // The session reading carries the zone and language values and also the settings they came from.
  // Those two texts appear word for word in the JSON and in the hints, so a change here has to be
  // followed in the expectations below.
  WrenCodeAfter1x() {
    fake.SetDriveSerial("WD-WCC4N7123456");
    fake.legacy_session = SessionReading{Answer<int>::Of(9), Answer<std::uint16_t>::Of(0x0407), "TZ=Asia/Tokyo",
                                         "LANG=de_DE.UTF-8"};
  }

  // The code of the session's reading without its final newline. It reflects the fake at the time
  // of the call, so a test that resets the session has to call it first.
  std::string Legacy() {
    const Outcome run = RunCommand({"--legacy"});
    EXPECT_EQ(run.exit_code, 0);
    return run.out.substr(0, run.out.size() - 1);
  }
};

// Only two pieces differ from the machine's code: S for zone 9 in place of Q for 8, and HUN for
// 407 in place of QUH for 804. Hardware, system code and address are the same in both.
TEST_F(WrenCodeAfter1x, LegacyPrintsTheCodeOf1xBesideTheMachinesInJson) {
  const std::string legacy = Legacy();
  EXPECT_EQ(legacy, "FFKFFFFF000706C7417WAWCC4N7127456-SKWUKHUNKGSRKGMQKGKRU") << "9 and 407 for 8 and 804";
  const nlohmann::json report = nlohmann::json::parse(RunCommand({"--json"}).out);
  EXPECT_EQ(report.at("machine_code"), kCode);
  EXPECT_EQ(report.at("legacy"), nlohmann::json({{"machine_code", legacy},
                                                 {"time_zone", "9"},
                                                 {"language", "407"},
                                                 {"time_zone_from", "TZ=Asia/Tokyo"},
                                                 {"language_from", "LANG=de_DE.UTF-8"},
                                                 {"differs", true}}));
  // --legacy stands alone: it does not combine with --json or --decode, and it takes no value. The
  // JSON report already holds the same code in its "legacy" object.
  for (const std::vector<const char*>& arguments : std::vector<std::vector<const char*>>{
           {"--legacy", "--json"}, {"--legacy", "--decode", kCode}, {"--legacy=1"}}) {
    EXPECT_EQ(RunCommand(arguments).exit_code, 2) << arguments.size();
  }
  // As the plain code: a serial's control characters never reach a terminal raw.
  fake.SetDriveSerial("WD\x1b[2J7123456");
  const std::string raw = nlohmann::json::parse(RunCommand({"--json"}).out).at("legacy").at("machine_code");
  EXPECT_EQ(RunCommand({"--legacy"}, OutputTarget::kFileOrPipe).out, raw + "\n");
  EXPECT_EQ(RunCommand({"--legacy"}).out.find('\x1b'), std::string::npos);
  fake.SetDriveSerial("WD-WCC4N7123456");
  fake.legacy_session.reset();  // as on Windows: the 1.x reading is the system's
  EXPECT_EQ(RunCommand({"--legacy"}).out, std::string(kCode) + "\n");
  EXPECT_EQ(nlohmann::json::parse(RunCommand({"--json"}).out).at("legacy").at("differs"), false);
}

// A licence issued for the session's old reading holds only if the rest of the code is this
// machine's and the current code is the machine's own. The differing zone and language are
// explained as that old reading even in rows where the licence is refused, so the explanation
// alone does not decide the match.
TEST_F(WrenCodeAfter1x, MatchHoldsTheLicenceOf1xOnThisMachineAloneAndSaysWhatHappened) {
  const std::string legacy = Legacy();
  const std::string detail =
      "holds: issued for the code this session gave before 2.0.0.0; re-issue it for the machine's code " +
      std::string(kCode);
  const std::string hint_tz = "probably a code of Wren 1.x, made from the session's TZ=Asia/Tokyo; since 2.0.0.0 "
                              "the system's setting is used: re-issue the licence for the current code";
  // Another machine's hardware part beside this session's environment part; this machine with another address.
  const std::string other_hardware = "178FFFFF00A50F00417S7Z9NF0K127456A" + legacy.substr(legacy.find("-SK"));
  const std::string other_address = "FFKFFFFF000706C7417WAWCC4N7127456-QKWUKQUHKGSRKGMQKGKRG";
  struct Case {
    const char* name;
    std::string licensed;
    std::string current;
    bool holds;
    bool detailed;
    std::size_t explained;  // the differing pieces named as the 1.x reading
  };
  // In the second row three pieces differ, zone, language and address, and only the first two are
  // explained. In the third the processor and the serial differ besides those two. The last row
  // has nothing to explain, and an ordinary match carries no detail.
  const Case cases[] = {
      {"the 1.x code, here", legacy, kCode, true, true, 2},
      {"the 1.x code, for another current code", legacy, other_address, false, false, 2},
      {"another hardware part", other_hardware, kCode, false, false, 2},
      {"the machine's code", kCode, kCode, true, false, 0},
  };
  for (const Case& c : cases) {
    const Outcome json = RunCommand({"--json", "--match", c.licensed.c_str(), c.current.c_str()});
    EXPECT_EQ(json.exit_code, c.holds ? 0 : 1) << c.name;
    const nlohmann::json report = nlohmann::json::parse(json.out);
    EXPECT_EQ(report.at("matches"), c.holds) << c.name;
    EXPECT_EQ(report.at("detail"), c.detailed ? nlohmann::json(detail) : nlohmann::json(nullptr)) << c.name;
    std::size_t explained = 0;
    for (const nlohmann::json& row : report.at("differing")) {
      if (row.at("cause") == "wren_1x_session") {
        ++explained;
        // Holds in both directions: the zone's row must carry the TZ hint, and an explained row
        // for another piece must not. The language has a hint of its own that names LANG.
        EXPECT_EQ(row.at("piece") == "time_zone", row.at("hint") == hint_tz) << c.name;
      }
    }
    EXPECT_EQ(explained, c.explained) << c.name;
    const std::string text = RunCommand({"--match", c.licensed.c_str(), c.current.c_str()}).out;
    EXPECT_EQ(text.find("(the pieces above)"), std::string::npos) << c.name << ": " << text;
    EXPECT_EQ(text.find("The licence holds: issued for the code this session gave") != std::string::npos, c.detailed)
        << c.name << ": " << text;
  }
  const nlohmann::json mixed =
      nlohmann::json::parse(RunCommand({"--json", "--match", other_hardware.c_str(), kCode}).out);
  // When both kinds of difference occur, the advice about the old reading comes first, and the
  // advice about a changed machine names only the pieces the old reading does not explain:
  // processor signature and drive serial, not zone or language.
  EXPECT_EQ(mixed.at("next_step").get<std::string>().rfind(
                "Next: the licensed code is the one Wren 1.x made from the session's settings, and nothing on this "
                "machine changed: re-issue the licence for the current code. Other pieces differ too: Next: if the "
                "customer changed this machine on purpose (processor signature, drive serial), issue",
                0),
            0u)
      << mixed.at("next_step");
  const nlohmann::json compared = nlohmann::json::parse(RunCommand({"--json", "--compare", legacy.c_str(), kCode}).out);
  // --compare attaches the same hint as --match. The index relies on the fixed order of the
  // pieces: processor signature, serial, time zone, system code, language, address.
  EXPECT_EQ(compared.at("pieces")[2].at("hint"), hint_tz) << "the time zone, the third piece";
  // Where the session gives the machine's own language and zone, nothing is read as 1.x's.
  fake.legacy_session.reset();
  // The same pair of codes as in the first row above is now refused. The licence held there
  // because of the session's reading and not because of anything in the codes themselves.
  const nlohmann::json plain = nlohmann::json::parse(RunCommand({"--json", "--match", legacy.c_str(), kCode}).out);
  EXPECT_EQ(plain.at("matches"), false);
  EXPECT_EQ(plain.at("differing")[0].at("cause"), "changed");
}

// The vendor's side: the customer's `wren-code --json` in place of the current code carries their session's 1.x
// reading; the vendor's own session counts for nothing.
TEST_F(WrenCodeAfter1x, AVendorReadsTheCustomersJsonAsTheirMachinesCodeAndTheir1xReading) {
  const std::string legacy = Legacy();
  const std::string sent = RunCommand({"--json"}).out;
  // From here on the fake plays the vendor's computer, which has no session reading of its own.
  // Both the old code and the report must be taken before this line, or they would not contain the
  // customer's reading.
  fake.legacy_session.reset();
  // The complete JSON report is passed where a code is expected. The current code and the old
  // reading are both taken from it, so the match holds although the local session offers nothing.
  const Outcome match = RunCommand({"--json", "--match", legacy.c_str(), sent.c_str()});
  ASSERT_EQ(match.exit_code, 0) << match.err;
  const nlohmann::json matched = nlohmann::json::parse(match.out);
  EXPECT_EQ(matched.at("matches"), true);
  EXPECT_EQ(matched.at("detail"),
            "holds: issued for the code this session gave before 2.0.0.0; re-issue it for the machine's code " +
                std::string(kCode));
  EXPECT_EQ(matched.at("differing")[1].at("hint").get<std::string>().rfind(
                "probably a code of Wren 1.x, made from the session's LANG=de_DE.UTF-8", 0),
            0u);
  // The same two inputs give 0 with --match and 1 here: --compare only answers whether the codes
  // are equal, and a hint does not change that.
  const Outcome compared = RunCommand({"--compare", legacy.c_str(), sent.c_str()});
  EXPECT_EQ(compared.exit_code, 1);
  EXPECT_NE(compared.out.find("made from the session's TZ=Asia/Tokyo"), std::string::npos) << compared.out;

  // A report whose two codes differ in more than the language and the zone says nothing of 1.x; a JSON without a
  // code is read as a code, and refused as one.
  nlohmann::json forged = nlohmann::json::parse(sent);
  // Swaps the hardware part of the old code inside the report, so its two codes no longer differ
  // in zone and language alone. The report is then no evidence for the old reading, and the
  // differences count as plain changes.
  forged["legacy"]["machine_code"] = "178FFFFF00A50F00417S7Z9NF0K127456A" + legacy.substr(legacy.find("-SK"));
  const nlohmann::json refused =
      nlohmann::json::parse(RunCommand({"--json", "--match", legacy.c_str(), forged.dump().c_str()}).out);
  EXPECT_EQ(refused.at("matches"), false);
  EXPECT_EQ(refused.at("differing")[0].at("cause"), "changed");
  // The value under "machine_code" is a number and not a text, so the argument is handled as a
  // code and fails as one, with exit code 2.
  EXPECT_EQ(RunCommand({"--match", legacy.c_str(), "{\"machine_code\": 1}"}).exit_code, 2);
}

// The licence holds when the set of differing pieces lies within the tolerated ones. Tolerating a
// piece that does not differ has no effect: with "ip_address,time_zone" the changed address is let
// through and the serial alone is counted, hence "1 piece".
TEST_F(WrenCode, MatchHoldsALicenceWhenEveryPieceThatDiffersIsTolerated) {
  const std::string other_address = "FFKFFFFF000706C7417WAWCC4N7127456-QKWUKQUHKGSRKGMQKGKRG";  // .21
  const std::string other_serial_too = "FFKFFFFF000706C7417WAWCC4N7127457-QKWUKQUHKGSRKGMQKGKRG";
  struct Case {
    const char* name;
    std::string current;
    const char* tolerate;  // nullptr: no --tolerate
    int exit_code;
    const char* conclusion;
  };
  const Case cases[] = {
      {"equal", kCode, nullptr, 0, "The codes are equal: the licence holds.\n"},
      {"the address tolerated", other_address, "ip_address", 0,
       "The licence holds: every piece that differs is tolerated.\n"},
      {"the address not tolerated", other_address, "time_zone", 1,
       "The licence does not hold: 1 piece differs that is not tolerated.\n"},
      {"the serial too", other_serial_too, "ip_address,time_zone", 1,
       "The licence does not hold: 1 piece differs that is not tolerated.\n"},
      {"both tolerated", other_serial_too, "disk_serial,ip_address", 0,
       "The licence holds: every piece that differs is tolerated.\n"},
  };
  for (const Case& c : cases) {
    // The vector is used for two runs: first for the plain text, then with --json put in front.
    // Both must give the same exit code, so a script may add --json without changing its logic.
    std::vector<const char*> arguments{"--match", kCode, c.current.c_str()};
    if (c.tolerate != nullptr) {
      arguments.insert(arguments.end(), {"--tolerate", c.tolerate});
    }
    const Outcome text = RunCommand(arguments);
    EXPECT_EQ(text.exit_code, c.exit_code) << c.name << ": " << text.err;
    EXPECT_NE(text.out.find(c.conclusion), std::string::npos) << c.name << ": " << text.out;
    // A licence that does not hold closes with what to do next.
    EXPECT_EQ(text.out.find("Next: ") != std::string::npos, c.exit_code == 1) << c.name;

    arguments.insert(arguments.begin(), "--json");
    const Outcome json = RunCommand(arguments);
    EXPECT_EQ(json.exit_code, c.exit_code) << c.name;
    const nlohmann::json report = nlohmann::json::parse(json.out);
    EXPECT_EQ(report.at("matches").get<bool>(), c.exit_code == 0) << c.name;
  }
  const Outcome listed = RunCommand({"--match", kCode, other_serial_too.c_str(), "--tolerate", "ip_address"});
  EXPECT_NE(listed.out.find("drive serial         WAWCC4N7127456  WAWCC4N7127457  differs\n"), std::string::npos)
      << listed.out;
  EXPECT_NE(listed.out.find("host address         192.168.1.20    192.168.1.21    differs, tolerated\n"),
            std::string::npos)
      << listed.out;
  const nlohmann::json report = nlohmann::json::parse(
      RunCommand({"--json", "--match", kCode, other_serial_too.c_str(), "--tolerate=ip_address"}).out);
  EXPECT_EQ(report.at("tolerated"), nlohmann::json::array({"ip_address"}));
  // Stops the test if the count is wrong, because the lines below index the array directly and a
  // constant JSON array does not check its bounds.
  ASSERT_EQ(report.at("differing").size(), 2u);
  EXPECT_EQ(report.at("differing")[0].at("piece"), "disk_serial");
  EXPECT_FALSE(report.at("differing")[0].at("tolerated").get<bool>());
  EXPECT_EQ(report.at("differing")[1].at("current"), "192.168.1.21");
  EXPECT_TRUE(report.at("differing")[1].at("tolerated").get<bool>());
}

// A misspelt piece must be an error and not be ignored, or the user would believe a tolerance is
// in force. The message quotes only the unknown name, not the whole list, and gives the names that
// are accepted.
TEST_F(WrenCode, MatchNamesThePiecesItKnowsAndWantsTwoCodes) {
  const Outcome unknown = RunCommand({"--match", kCode, kCode, "--tolerate", "ip_address,address"});
  EXPECT_EQ(unknown.exit_code, 2);
  EXPECT_EQ(unknown.err, "wren-code: --tolerate: \"address\" is not a piece; the pieces are processor_signature, "
                         "disk_serial, time_zone, os_code, language, ip_address\n");
  EXPECT_EQ(RunCommand({"--match", kCode, kCode, "--tolerate", ""}).exit_code, 2) << "an empty name";
  EXPECT_EQ(RunCommand({"--tolerate", "ip_address"}).exit_code, 2) << "without --match";
  EXPECT_EQ(RunCommand({"--match", kCode}).exit_code, 2);
  EXPECT_EQ(RunCommand({"--match", kCode, kCode, "--compare", kCode, kCode}).exit_code, 2);
  const Outcome bad = RunCommand({"--match", "nonsense", kCode});
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_EQ(bad.err.rfind("wren-code: the licensed code is not a machine code", 0), 0u) << bad.err;
}

// JSON has to be UTF-8, but a reason may quote a setting of the system with arbitrary bytes. The
// byte 0xFF is replaced by U+FFFD, written EF BF BD, and the rest of the sentence is kept.
TEST_F(WrenCode, TextThatIsNotUtf8ComesOutAsValidJson) {
  fake.language_id = std::nullopt;
  fake.language_why = "the locale \"x\xff\" has no Windows language identifier";
  const Outcome run = RunCommand({"--json"});
  ASSERT_EQ(run.exit_code, 0);
  const nlohmann::json report = nlohmann::json::parse(run.out);
  EXPECT_EQ(report.at("reasons").at("language"), "the locale \"x\xEF\xBF\xBD\" has no Windows language identifier");

  // 0xC3 needs a continuation byte and "(" is none. Bytes are counted from 1, so the four letters
  // before it make it byte 5.
  const Outcome bad_code = RunCommand({"--decode", "FFKF\xC3(rest)"});
  EXPECT_EQ(bad_code.exit_code, 2);
  EXPECT_NE(bad_code.err.find("not valid UTF-8 (byte 5)"), std::string::npos) << bad_code.err;
}

TEST_F(WrenCode, DecodeSaysWhatEachPieceCanMean) {
  struct Case {
    const char* time_zone;  // as it stands in the code, after the passes
    const char* meaning;
  };
  // Some values have two readings, 24 hours apart. GR is 12, which may be UTC+12 or UTC-12; -GG is
  // -11, from UTC-11 or from 13 - 24; -GU is -10, from UTC-10 or from 14 - 24. A value such as 8
  // or -5 has one reading only.
  const Case zones[] = {
      {"Q", "UTC+8, in whole hours, as on 1 January"},
      {"U", "UTC, in whole hours, as on 1 January"},
      {"-J", "UTC-5, in whole hours, as on 1 January"},
      {"GR", "UTC+12 or UTC-12, in whole hours, as on 1 January"},
      {"-GG", "UTC-11 or UTC+13, in whole hours, as on 1 January"},
      {"-GU", "UTC-10 or UTC+14, in whole hours, as on 1 January"},
  };
  for (const Case& c : zones) {
    // The zone stands right after the "-" that opens the environment part, so a negative one gives
    // two in a row, as in "--JK".
    const std::string code = std::string("FFKFFFFF000706C7417WAWCC4N7127456-") + c.time_zone + "KWUKQUHKGSRKGMQKGKRU";
    const Outcome run = RunCommand({"--decode", code.c_str()});
    EXPECT_NE(run.out.find(std::string("(") + c.meaning + ")"), std::string::npos) << run.out;
  }
  // Identifiers without a primary language stand for defaults and name no locale.
  for (const char* language : {"U", "HUU", "QUU", "cUU", "GUUU"}) {  // 0, 400, 800, c00, 1000
    // A Windows language identifier keeps its primary language in the low ten bits. Those are zero
    // in 0x400, 0x800, 0xC00 and 0x1000, whereas 0x804 leaves 4, Chinese. The code itself is still
    // valid, so decoding succeeds and only the locale is null.
    const std::string code = std::string("FFKFFFFF000706C7417WAWCC4N7127456-QKWUK") + language + "KGSRKGMQKGKRU";
    const Outcome run = RunCommand({"--json", "--decode", code.c_str()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(nlohmann::json::parse(run.out).at("locale").is_null()) << language;
  }
}

// Padding must go by columns on the screen, not by bytes: the first serial is four bytes in two
// columns, and the second three bytes in two columns. Padding by bytes would shift the result
// column in these rows.
TEST_F(WrenCode, CompareTableLinesUpWithNonAsciiPieces) {
  // A serial of Latin-1 bytes (two UTF-8 bytes each) and one of CJK characters (two columns each).
  const std::string latin = "FFKFFFFF000706C7417\xC3\xA9\xC3\xA9-QKWUKQUHKGSRKGMQKGKRU";
  const std::string wide = "FFKFFFFF000706C7417\xE4\xB8\xAD-QKWUKQUHKGSRKGMQKGKRU";
  const Outcome run = RunCommand({"--compare", latin.c_str(), wide.c_str()});
  ASSERT_EQ(run.exit_code, 1) << run.err;
  std::istringstream lines(run.out);
  std::string header;
  std::getline(lines, header);
  const std::size_t result_column = header.find("result");
  std::string row;
  // The table ends at the first blank line, so the hints and the summary after it are not
  // measured.
  while (std::getline(lines, row) && !row.empty()) {
    // Columns as a terminal counts them: every character one, the CJK one two. The result starts right under
    // the header's "result".
    std::size_t columns = 0;
    std::size_t i = 0;
    while (i < row.size() && columns < result_column) {
      const auto lead = static_cast<unsigned char>(row[i]);
      const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      // The lead byte gives the length of the character, and three bytes are counted as two
      // columns. That fits the CJK character used here, but not every three-byte character: a dash
      // would take only one column, so a row with one needs a finer rule.
      columns += length == 3 ? 2 : 1;
      i += length;
    }
    EXPECT_EQ(columns, result_column) << row;
    EXPECT_TRUE(row.compare(i, 4, "same") == 0 || row.compare(i, 7, "differs") == 0) << row;
  }
}

}  // namespace
}  // namespace wren

namespace wren {
namespace {

// A quote mark put in front by a mail program makes the code unreadable, and the error then names
// the damage and shows the code without it. The repair is applied only with --repair; the answer
// is then the same as for the clean code, and the note about the repair goes to standard error,
// which leaves standard output usable.
TEST_F(WrenCode, DamageFromMailIsNamedAndTheCodeRepairedOnlyWhenAsked) {
  const std::string quoted = std::string("> ") + kCode;
  const Outcome named = RunCommand({"--decode", quoted.c_str()});
  EXPECT_EQ(named.exit_code, 2);
  EXPECT_EQ(named.err,
            "wren-code: the code is not a machine code (character 1): the processor signature cannot hold \">\"\n"
            "wren-code: the code looks damaged in transit (by e-mail or a chat program):\n"
            "  a quote mark \">\" at character 1\n"
            "  Without that damage it reads " + std::string(kCode) + "\n  (--repair reads it so).\n");
  const Outcome repaired = RunCommand({"--repair", "--decode", quoted.c_str()});
  EXPECT_EQ(repaired.exit_code, 0);
  EXPECT_EQ(repaired.out, RunCommand({"--decode", kCode}).out);
  EXPECT_NE(repaired.err.find("Read as repaired (--repair): " + std::string(kCode)), std::string::npos);

  const nlohmann::json report = nlohmann::json::parse(RunCommand({"--json", "--repair", "--decode", quoted.c_str()}).out);
  EXPECT_EQ(report.at("machine_code"), kCode);
  EXPECT_EQ(report.at("damage").at("steps"), nlohmann::json::array({"a quote mark \">\" at character 1"}));
  EXPECT_TRUE(report.at("damage").at("repaired").get<bool>());
  // An undamaged code has null here, so a reader can test for damage without looking into an
  // object.
  EXPECT_TRUE(nlohmann::json::parse(RunCommand({"--json", "--decode", kCode}).out).at("damage").is_null());

  // Damage inside the serial leaves a code that reads, as another machine's: named, and the match holds only
  // once repaired.
  const std::string wrapped = "FFKFFFFF000706C7417WAWCC4N71=\r\n27456-QKWUKQUHKGSRKGMQKGKRU";
  // The break and the "=" lie within the serial, which may hold such characters, so the text still
  // reads as a code. Without --repair it counts as another machine's serial and the result is 1,
  // not the 2 of an unreadable code.
  const Outcome as_it_stands = RunCommand({"--match", kCode, wrapped.c_str()});
  EXPECT_EQ(as_it_stands.exit_code, 1);
  EXPECT_NE(as_it_stands.err.find("the current code looks damaged in transit"), std::string::npos);
  EXPECT_NE(as_it_stands.out.find("damaged in transit; ask for it as an attachment"), std::string::npos)
      << as_it_stands.out;
  // Mail wrapped the code at a "=": a quoted-printable soft break, or a serial's own "=" before a plain break. As
  // repaired it is the licensed code, without the "=" another one: it holds only if the repair is right.
  const Outcome repaired_match = RunCommand({"--repair", "--match", kCode, wrapped.c_str()});
  EXPECT_EQ(repaired_match.exit_code, 4);
  EXPECT_EQ(repaired_match.out.rfind("The licence holds only if the repair is right.\n"), 0u) << repaired_match.out;
  // Breaks the code after 28 characters, the same place as above but without the "=". No character
  // that a serial might own is removed, so this repair gives a plain 0.
  const std::string plainly_wrapped = std::string(kCode).insert(28, "\r\n");
  EXPECT_EQ(RunCommand({"--repair", "--match", kCode, plainly_wrapped.c_str()}).exit_code, 0)
      << "a line break alone is transit's for certain";
}

// Two machines whose codes differ only by characters a serial may hold, and what e-mail may make of them: repair
// never makes them one. Each pair: the licensed machine's code, and another machine's code as the customer sent it.
TEST_F(WrenCode, RepairNeverMakesTwoMachinesOne) {
  // Protects the main rule of --repair: removing or converting a character that may belong to a
  // serial must not produce exit code 0. A script that checks only for 0 would otherwise accept
  // another machine's code.
  struct Case {
    const char* licensed;
    const char* other_machine;
  };
  const Case cases[] = {
      // a serial with a space, and one with a no-break space (a byte 0xA0)
      {"FFKFFFFF000706C7417WAW CC4N-QKWUKQUHKGSRKGMQKGKRU", "FFKFFFFF000706C7417WAW\u00a0CC4N-QKWUKQUHKGSRKGMQKGKRU"},
      // a serial with a soft hyphen (a byte 0xAD), and one without
      {"FFKFFFFF000706C7417WAWCC4N-QKWUKQUHKGSRKGMQKGKRU", "FFKFFFFF000706C7417WAW\u00adCC4N-QKWUKQUHKGSRKGMQKGKRU"},
      // a serial that holds "=20", and one with a space there
      {"FFKFFFFF000706C7417WA CC4N-QKWUKQUHKGSRKGMQKGKRU", "FFKFFFFF000706C7417WA=20CC4N\u00a0-QKWUKQUHKGSRKGMQKGKRU"},
      // a serial that ends in an en dash (Windows-1252 0x96) before the "-"
      {"FFKFFFFF000706C7417WAWCC4N-QKWUKQUHKGSRKGMQKGKRU", "FFKFFFFF000706C7417WAWCC4N\u2013-QKWUKQUHKGSRKGMQKGKRU"},
  };
  for (const Case& c : cases) {
    const Outcome plain = RunCommand({"--match", c.licensed, c.other_machine});
    EXPECT_EQ(plain.exit_code, 1) << c.other_machine;
    const Outcome repaired = RunCommand({"--repair", "--match", c.licensed, c.other_machine});
    EXPECT_NE(repaired.exit_code, 0) << c.other_machine << "\n" << repaired.out;
    // Either refusal is allowed: 1, where the repaired code still differs, or 4, where it equals
    // the licensed one through an uncertain step. For 4 the doubt must be visible in the text, in
    // the note on standard error and in the JSON.
    if (repaired.exit_code == 4) {
      EXPECT_EQ(repaired.out.rfind("The licence holds only if the repair is right.\n"), 0u) << repaired.out;
      EXPECT_NE(repaired.err.find("may have made another machine's code of it"), std::string::npos) << repaired.err;
      const nlohmann::json json =
          nlohmann::json::parse(RunCommand({"--json", "--repair", "--match", c.licensed, c.other_machine}).out);
      // "matches" stays false for a result that depends on the repair, so a program that reads
      // only this field does not accept the licence. The condition is reported in a field of its
      // own.
      EXPECT_FALSE(json.at("matches").get<bool>());
      EXPECT_TRUE(json.at("holds_if_repair_right").get<bool>());
      EXPECT_TRUE(json.at("damage").at("current").at("uncertain").get<bool>());
    }
    const Outcome compared = RunCommand({"--repair", "--compare", c.licensed, c.other_machine});
    EXPECT_NE(compared.exit_code, 0) << c.other_machine;
  }
}

// In quoted-printable "=41" stands for "A". The pasted text therefore reads as WAW=41CC4N once the
// zero-width space is gone, or as WAWACC4N if the rest is decoded too. Both readings are tried
// against the licensed code, and the certain one gives 0, the other 4.
TEST_F(WrenCode, ATextWithTwoReadingsHoldsPlainlyOnlyThroughTheCertainOne) {
  // A zero-width space (transit's for certain) in a serial that holds "=41" of its own: removed alone, the text
  // is the licensed code; read as quoted-printable too, it is another machine's.
  const char* pasted = "FFKFFFFF000706C7417WAW=41CC\u200b4N-QKWUKQUHKGSRKGMQKGKRU";
  struct Case {
    const char* licensed;
    int exit_code;
    const char* says;
    bool names_quoted_printable;
  };
  const Case cases[] = {
      {"FFKFFFFF000706C7417WAW=41CC4N-QKWUKQUHKGSRKGMQKGKRU", 0, "The codes are equal: the licence holds.\n", false},
      {"FFKFFFFF000706C7417WAWACC4N-QKWUKQUHKGSRKGMQKGKRU", 4, "The licence holds only if the repair is right.\n",
       true},
  };
  for (const Case& c : cases) {
    const Outcome match = RunCommand({"--repair", "--match", c.licensed, pasted});
    EXPECT_EQ(match.exit_code, c.exit_code) << c.licensed << "\n" << match.out << match.err;
    EXPECT_NE(match.out.find(c.says), std::string::npos) << match.out;
    EXPECT_NE(match.err.find("U+200B ZERO WIDTH SPACE"), std::string::npos) << match.err;
    // The note lists only the steps of the reading that was used. Naming quoted-printable when the
    // certain reading matched would cast doubt on a plain match.
    EXPECT_EQ(match.err.find("quoted-printable") != std::string::npos, c.names_quoted_printable) << match.err;
    const Outcome compared = RunCommand({"--repair", "--compare", c.licensed, pasted});
    EXPECT_EQ(compared.exit_code, c.exit_code) << c.licensed;
    const nlohmann::json json = nlohmann::json::parse(RunCommand({"--json", "--repair", "--match", c.licensed, pasted}).out);
    EXPECT_EQ(json.at("matches").get<bool>(), c.exit_code == 0);
    EXPECT_EQ(json.at("damage").at("current").at("uncertain").get<bool>(), c.exit_code == 4);
  }
}

// Each kind of change in the serial has its own cause and its own advice. An empty serial means
// that the drive could not be read this time, so another run is suggested; a no-break space at the
// end points to transit; any other serial counts as a changed machine.
TEST_F(WrenCode, MatchSaysWhatEachChangeMeansAndWhatToDoNext) {
  struct Case {
    const char* current;
    const char* cause;      // of the serial, in JSON
    const char* next_step;  // the start of the closing sentence
  };
  const Case cases[] = {
      {"FFKFFFFF000706C7417-QKWUKQUHKGSRKGMQKGKRU", "drive_unreadable_now", "Next: ask the customer to run Wren again"},
      {"FFKFFFFF000706C7417S7Z9NF0K1-QKWUKQUHKGSRKGMQKGKRU", "changed", "Next: if the customer changed this machine"},
      {"FFKFFFFF000706C7417WAWCC4N7127456\xC2\xA0-QKWUKQUHKGSRKGMQKGKRU", "damaged_in_transit",
       "Next: ask for the code again"},
  };
  for (const Case& c : cases) {
    const nlohmann::json report = nlohmann::json::parse(RunCommand({"--json", "--match", kCode, c.current}).out);
    // Only the serial differs in these rows, so the first entry is the one to examine. The test
    // stops here if that is not so, because the checks below index the array without a bounds
    // check.
    ASSERT_EQ(report.at("differing").size(), 1u) << c.current;
    EXPECT_EQ(report.at("differing")[0].at("cause"), c.cause) << c.current;
    EXPECT_FALSE(report.at("differing")[0].at("hint").get<std::string>().empty());
    EXPECT_EQ(report.at("next_step").get<std::string>().rfind(c.next_step, 0), 0u) << report.dump(2);
  }
  // Plain text: clear names beside the raw values, "(none)" for an empty serial, hints wrapped at words.
  const Outcome plain = RunCommand({"--match", kCode, "FFKFFFFF000706C7417-QKWUKQUHKGSRKGMQKGKRG", "--tolerate",
                                    "ip_address, time_zone"});
  EXPECT_EQ(plain.exit_code, 1);
  EXPECT_NE(plain.out.find("drive serial         WAWCC4N7127456  (none)          differs\n"), std::string::npos)
      << plain.out;
  // Checks the layout of the whole answer: no line is longer than 80 bytes, and none ends in a
  // space, as careless padding or wrapping would leave. The length counts bytes, which equal
  // columns here because the codes are plain ASCII.
  std::istringstream lines(plain.out);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 80u) << line;
    EXPECT_TRUE(line.empty() || line.back() != ' ') << line;
  }
  // QUH becomes HUS, that is 804 becomes 409. The table shows the raw value first and the locale's
  // name beside it.
  const Outcome languages =
      RunCommand({"--compare", kCode, "FFKFFFFF000706C7417WAWCC4N7127456-QKWUKHUSKGSRKGMQKGKRU"});
  EXPECT_NE(languages.out.find("language             804 (zh_CN)"), std::string::npos) << languages.out;
  EXPECT_NE(languages.out.find("409 (en_US)"), std::string::npos) << languages.out;
}

}  // namespace
}  // namespace wren

namespace wren {
namespace {

// Facts about a virtual machine or container are reported beside the code and must not enter it.
// The processor's third register is changed as well, which leaves the signature as it was, since
// that is made from the last and the first register only.
TEST_F(WrenCode, JsonSaysWhereTheCodeWasMadeAndWhyItMayNameAKindOfMachine) {
  const Outcome before = RunCommand({});
  fake.processor = Answer<ProcessorIdentification>::Of(CpuidRegisters{0x000306C3, 0, 0xFFFAFBFF, 0xBFEBFBFF});
  // The name is packed four letters to a register, lowest byte first: 0x7263694D holds 4D 69 63
  // 72, "Micr", then come "osof" and "t Hv".
  fake.hypervisor_leaf = CpuidRegisters{0x40000001, 0x7263694D, 0x666F736F, 0x76482074};  // "Microsoft Hv"
  fake.host_facts[HostFact::kSystemdContainer] = "lxc\n";
  fake.SetDriveUnreadable();
  const nlohmann::json report = nlohmann::json::parse(RunCommand({"--json"}).out);
  EXPECT_EQ(report.at("virtualization").at("hypervisor"), "Microsoft Hv");
  EXPECT_EQ(report.at("virtualization").at("container"), "lxc");
  EXPECT_EQ(report.at("virtualization").at("evidence").size(), 2u);
  // The unreadable drive gives the one warning. The hypervisor and the container are information
  // and add none, so a new warning about them would fail here.
  ASSERT_EQ(report.at("warnings").size(), 1u);
  EXPECT_EQ(report.at("warnings")[0].get<std::string>().rfind("no drive serial was read", 0), 0u);
  EXPECT_EQ(report.find("hypervisor"), report.end()) << "beside the pieces, not among them";
  // The plain answer stays the code alone; only the unreadable drive changed it.
  fake.SetDriveSerial("WD-WCC4N7123456");
  // The drive has its serial back, but the hypervisor and the container are still set. An equal
  // output therefore shows that these two do not affect the code.
  EXPECT_EQ(RunCommand({}).out, before.out);
}

}  // namespace
}  // namespace wren

namespace wren {
namespace {

TEST_F(WrenCode, JsonNamesEachSessionSettingTheCodeDoesNotFollow) {
  const Outcome before = RunCommand({});
  // Each entry gives the variable, its value in the session, the system's own value and which
  // piece it concerns. The warnings follow this order, one for each entry, and an empty system
  // value is worded as "not set" together with the default.
  fake.ignored_session_settings = {
      {"LANG", "de_DE.UTF-8", "en_US.UTF-8", IgnoredSessionSetting::kLanguage},
      {"LC_ALL", "fr_FR.UTF-8", "", IgnoredSessionSetting::kLanguage},
      {"TZ", "Asia/Tokyo\x1b[2J\\", "Europe/Berlin", IgnoredSessionSetting::kTimeZone},
  };
  const nlohmann::json report = nlohmann::json::parse(RunCommand({"--json"}).out);
  // Never "as every program on this machine does": the programs of this session follow the variable.
  const std::string kAndWhy =
      "; a program started without this session's settings (a service, another user's) gets it too, and Wren 1.x "
      "used this session's (wren-code --legacy)";
  // Session values are free text, so they are escaped before they are shown. The backslash is
  // escaped too, as \x5C; left as it is, it could not be told from the start of an escape such as
  // \x1B.
  EXPECT_EQ(report.at("warnings"),
            nlohmann::json::array(
                {"LANG=de_DE.UTF-8 here; the code uses the system's language, en_US.UTF-8" + kAndWhy,
                 "LC_ALL=fr_FR.UTF-8 here; the code uses the system's language, which is not set (the default "
                 "0x804)" + kAndWhy,
                 "TZ=Asia/Tokyo\\x1B[2J\\x5C here; the code uses the system's time zone, Europe/Berlin" + kAndWhy}));
  EXPECT_EQ(RunCommand({}).out, before.out) << "a warning, never a change of the code";
}

}  // namespace
}  // namespace wren
