/*
 * Checks how a machine's time zone, OS version, host address and language become the short texts
 * of the environment part. Table tests call the pure conversions directly, while the fixture tests
 * put scripted answers into a FakePlatform and run the collectors on it. The last tests drive the
 * socket lookup through ScriptedSockets, which counts start-ups and clean-ups. A probe without a
 * usable answer must give a fixed default text together with a reason, whereas a successful one
 * leaves the reason empty.
 */
#include <gtest/gtest.h>

#include "identity/machine_code.h"
#include "identity/probes/ip_address/ip_address.h"
#include "identity/probes/language/language.h"
#include "identity/probes/os_code/os_code.h"
#include "identity/probes/time_zone/time_zone.h"
#include "identity/probes/ip_address/windows_sockets.h"
#include "tests/support/fake_platform.h"
#include "tests/support/scripted_sockets.h"

namespace wren {
namespace {

using testing::FakePlatform;
using testing::ScriptedSockets;

// Hours 0 to 12 stand for themselves and 13 to 23 count back from midnight: 19 gives 19 - 24 = -5.
// Offsets a full day apart show the same hour, so +13 has to come out as 13 - 24 = -11.
TEST(TimeZoneText, LocalHourAtTimeZeroGivesTheWholeHourOffset) {
  struct Case {
    int local_hour;
    const wchar_t* text;
  };
  // The local hour at 1970-01-01 00:00 UTC: hours above 12 lie on the previous day, west of UTC.
  const Case cases[] = {
      {0, L"0"},    {8, L"8"},     {19, L"-5"},  {12, L"12"},  // +12 and -12 both read as hour 12
      {13, L"-11"},  // +13 reads like -11
      {14, L"-10"},  // +14
      {5, L"5"},     // +5:30 and +5:45 drop their minutes
      {20, L"-4"},   // -3:30 shows 20:30 locally
      {23, L"-1"},   {1, L"1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TimeZoneText(c.local_hour), c.text) << "hour " << c.local_hour;
  }
  // The default has a sign and a leading zero, which a computed offset does not: a real +8 gives
  // "8", so the two stay distinguishable.
  EXPECT_EQ(TimeZoneText(std::nullopt), L"+08");
}

// Both numbers have to match. 6.4 and 10.1 share their major number with known versions and still
// give "XX", so a lookup by range or by major number alone fails here.
TEST(OsCodeForVersion, ExactPairsOnlyWithSharedCodeForWindows8) {
  struct Case {
    std::uint32_t major, minor;
    const wchar_t* code;
  };
  const Case cases[] = {
      {5, 0, L"20"}, {5, 1, L"XP"}, {5, 2, L"03"}, {6, 0, L"WV"}, {6, 1, L"W7"},  {6, 2, L"W8"},
      {6, 3, L"W8"}, {10, 0, L"W0"}, {6, 4, L"XX"}, {5, 3, L"XX"}, {4, 0, L"XX"}, {10, 1, L"XX"},
      {0, 0, L"XX"}, {11, 0, L"XX"}, {0xFFFFFFFF, 0, L"XX"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OsCodeForVersion({c.major, c.minor}), c.code) << c.major << "." << c.minor;
  }
}

// The description, the membership test, the list and the set of letters must agree, so a new OS
// code changes expectations in several places of this test.
TEST(OsCodeTable, DescriptionsListAndLettersComeFromTheOneTable) {
  struct Case {
    const wchar_t* code;
    const char* words;
  };
  const Case cases[] = {
      {L"20", "Windows 2000 (5.0)"},
      {L"XP", "Windows XP (5.1)"},
      {L"03", "Windows Server 2003 or XP x64 (5.2)"},
      {L"WV", "Windows Vista or Server 2008 (6.0)"},
      {L"W7", "Windows 7 or Server 2008 R2 (6.1)"},
      {L"W8", "Windows 8 or 8.1 (6.2, 6.3)"},
      {L"W0", "Windows 10 or 11 (10.0)"},
      {L"XX", "another system: an unknown Windows version, or not Windows"},
      {L"W9", "unknown"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DescribeOsCode(ToUtf8(c.code)), c.words) << ToUtf8(c.code);
    // "unknown" is the answer for a text that is no code, so one column serves both checks: "XX"
    // is a code and has words of its own, "W9" is not.
    EXPECT_EQ(IsOsCode(c.code), std::string(c.words) != "unknown") << ToUtf8(c.code);
  }
  EXPECT_EQ(OsCodeList(), "20, XP, 03, WV, W7, W8, W0 or XX");
  std::wstring letters;
  // Runs through ASCII in ascending order, without the zero character, so the collected letters
  // come out sorted and without duplicates.
  for (wchar_t c = 1; c < 0x80; ++c) {
    if (IsOsCodeLetter(c)) {
      letters.push_back(c);
    }
  }
  EXPECT_EQ(letters, L"PVWX") << "the digits of \"20\" and \"03\" go through the environment passes";
}

TEST(LanguageText, LowerCaseHexWithoutPrefixOrLeadingZeros) {
  EXPECT_EQ(LanguageText(0x0804), L"804");
  EXPECT_EQ(LanguageText(0x0409), L"409");
  EXPECT_EQ(LanguageText(0x0C0A), L"c0a");
  EXPECT_EQ(LanguageText(0x7C04), L"7c04");
  EXPECT_EQ(LanguageText(0xFFFF), L"ffff");  // widened without sign
  EXPECT_EQ(LanguageText(0x0001), L"1");
  // The default keeps its "0x", so it differs from the "804" that a real answer of 0x0804 gives.
  EXPECT_EQ(LanguageText(std::nullopt), L"0x804");
}

// GoogleTest builds a new fixture for each test, so scripted answers and counters do not carry
// over from one test to the next.
class EnvironmentProbes : public ::testing::Test {
 protected:
  FakePlatform fake;
};

// The four pieces in the order the probes run: time zone, OS code, address, language.
void ExpectPieces(const EnvironmentPieces& pieces, const std::array<const wchar_t*, 4>& texts,
                  const std::array<const char*, 4>& reasons) {
  // Same order as the two arrays of expectations, so the index in a failure message names the
  // piece: 2 is the address.
  const ProbedText* probed[] = {&pieces.time_zone, &pieces.os_code, &pieces.ip_address, &pieces.language};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(probed[i]->text, texts[i]) << "piece " << i;
    EXPECT_EQ(probed[i]->why, reasons[i]) << "piece " << i;
  }
}

// Each scripted answer leads to a text other than the default of its probe, so a probe that fell
// back would show up even without its reason.
TEST_F(EnvironmentProbes, EachProbeLeavesItsProbedText) {
  fake.local_hour = 19;
  fake.windows_version = OsVersionPair{6, 1};
  fake.language_id = 0x0C0A;
  fake.host_address = Answer<CString>::Of(L"10.1.2.3");
  ExpectPieces(ProbeEnvironment(fake), {L"-5", L"W7", L"10.1.2.3", L"c0a"}, {"", "", "", ""});
  EXPECT_EQ(fake.address_lookups, 1);
  EXPECT_EQ(fake.drive_reads, 0) << "the environment part touches no hardware";
}

TEST_F(EnvironmentProbes, FailuresGiveTheDefaultsWithTheReason) {
  fake.local_hour = std::nullopt;
  fake.windows_version = std::nullopt;
  fake.language_id = std::nullopt;
  // A failure without words from the platform: the reason expected below has to be supplied by the
  // collector.
  fake.host_address = Answer<CString>::None("");
  ExpectPieces(ProbeEnvironment(fake), {L"+08", L"XX", L"0.0.0.0", L"0x804"},
               {"the local time of the instant 0 could not be computed",
                "the operating system is not a Windows version with a code of its own",
                "the host name does not resolve", "the system language has no Windows language identifier"});

  // Where the platform knows better, its reason is the one given.
  fake.language_why = "no locale is set";
  fake.host_address = Answer<CString>::None("the host name has no IPv4 address");
  EXPECT_EQ(CollectLanguage(fake).why, "no locale is set");
  EXPECT_EQ(CollectIpAddress(fake).why, "the host name has no IPv4 address");

  // A Windows version outside the table is "XX" for the same reason as no Windows at all.
  fake.windows_version = OsVersionPair{6, 4};
  EXPECT_EQ(CollectOsCode(fake).text, L"XX");
  EXPECT_EQ(CollectOsCode(fake).why, "the operating system is not a Windows version with a code of its own");

  // An answer that is present but empty counts as a failure too and gets the default address, with
  // a reason that tells it from a failed lookup.
  fake.host_address = Answer<CString>::Of(L"");
  EXPECT_EQ(CollectIpAddress(fake).text, L"0.0.0.0");
  EXPECT_EQ(CollectIpAddress(fake).why, "the address text was empty");
}

// The failing rows each stop the lookup at another step. Once the stack has started, every way out
// owes one clean-up; where it did not start, none is due.
TEST(WindowsSocketsSteps, StartUpAndCleanUpExactlyOnceAroundTheLookup) {
  struct Case {
    const char* name;
    bool starts;
    std::optional<std::string> host_name;
    std::optional<std::vector<Ipv4Address>> addresses;
    bool text_fails;
    int cleanups;
    const wchar_t* expected;  // nullptr: no address
    const char* why;
  };
  const std::vector<Ipv4Address> one{{127, 0, 1, 1}};
  const std::vector<Ipv4Address> two{{10, 1, 2, 3}, {192, 168, 0, 9}};
  const Case cases[] = {
      {"resolves", true, "host", one, false, 1, L"127.0.1.1", ""},  // a loopback address listed first is the answer
      {"only the first counts", true, "host", two, false, 1, L"10.1.2.3", ""},
      {"stack does not start", false, "host", one, false, 0, nullptr, "the network stack did not start"},
      {"no host name", true, std::nullopt, one, false, 1, nullptr, "the host name could not be read"},
      {"name of 255 bytes, no terminator", true, std::string(255, 'h'), one, false, 1, nullptr,
       "the host name does not fit in 255 bytes"},
      {"does not resolve", true, "host", std::nullopt, false, 1, nullptr, "the host name does not resolve"},
      {"empty address list", true, "host", std::vector<Ipv4Address>{}, false, 1, nullptr,
       "the host name has no IPv4 address"},
      {"no dotted form", true, "host", one, true, 1, nullptr, "the address could not be written in dotted form"},
  };
  for (const Case& c : cases) {
    // A new script for each row, so its counters start again from their initial values.
    ScriptedSockets sockets;
    sockets.starts = c.starts;
    sockets.host_name = c.host_name;
    sockets.host_addresses = c.addresses;
    sockets.address_text_fails = c.text_fails;
    const Answer<CString> address = FirstHostAddressBySockets(sockets);
    // A null expectation becomes nullopt, which keeps "no address" apart from an address with an
    // empty text.
    EXPECT_EQ(address.value, c.expected != nullptr ? std::optional<CString>(c.expected) : std::nullopt) << c.name;
    EXPECT_EQ(address.why, c.why) << c.name;
    // The attempt counts even where the stack does not start, so a second try would show as 2.
    EXPECT_EQ(sockets.startups, 1) << c.name;
    EXPECT_EQ(sockets.cleanups, c.cleanups) << c.name;
  }
}

TEST(WindowsSocketsSteps, TheResolversReasonAndTheNameAsSetComeThrough) {
  ScriptedSockets sockets;
  // The longest name that fits: 254 characters and the closing zero fill 255 bytes, while the 255
  // characters in the table above do not fit.
  sockets.host_name = std::string(254, 'h');
  EXPECT_EQ(FirstHostAddressBySockets(sockets).value, L"192.168.1.20") << "a name of 254 bytes is still looked up";
  ASSERT_EQ(sockets.resolved_names.size(), 1u);
  EXPECT_EQ(sockets.resolved_names[0], std::string(254, 'h'));

  ScriptedSockets unknown;
  unknown.host_addresses = std::nullopt;
  // A more exact reason from the resolver must win over the "does not resolve" that the table
  // expects for the same absent address list.
  unknown.resolver_why = "the host name has no IPv4 address";
  EXPECT_EQ(FirstHostAddressBySockets(unknown).why, "the host name has no IPv4 address");
}

}  // namespace
}  // namespace wren
