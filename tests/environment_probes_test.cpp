#include <gtest/gtest.h>

#include "identity/machine_code.h"
#include "identity/probes/ip_address.h"
#include "identity/probes/language.h"
#include "identity/probes/os_code.h"
#include "identity/probes/time_zone.h"
#include "tests/support/fake_platform.h"

namespace wren {
namespace {

using testing::FakePlatform;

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
  EXPECT_EQ(TimeZoneText(std::nullopt), L"+08");
}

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
    EXPECT_EQ(DescribeOsCode(c.code), c.words) << ToUtf8(c.code);
    EXPECT_EQ(IsOsCode(c.code), std::string(c.words) != "unknown") << ToUtf8(c.code);
  }
  EXPECT_EQ(OsCodeList(), "20, XP, 03, WV, W7, W8, W0 or XX");
  std::wstring letters;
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
  EXPECT_EQ(LanguageText(std::nullopt), L"0x804");
}

TEST(FormatDottedQuad, PrintsBytesInNetworkOrderWithoutLeadingZeros) {
  EXPECT_EQ(FormatDottedQuad({192, 168, 1, 20}), "192.168.1.20");
  EXPECT_EQ(FormatDottedQuad({0, 0, 0, 0}), "0.0.0.0");
  EXPECT_EQ(FormatDottedQuad({255, 255, 255, 255}), "255.255.255.255");
  EXPECT_EQ(FormatDottedQuad({10, 0, 7, 1}), "10.0.7.1");
}

class EnvironmentProbes : public ::testing::Test {
 protected:
  FakePlatform fake;
};

// The four pieces in the order the probes run: time zone, OS code, address, language.
void ExpectPieces(const EnvironmentPieces& pieces, const std::array<const wchar_t*, 4>& texts,
                  const std::array<const char*, 4>& reasons) {
  const ProbedText* probed[] = {&pieces.time_zone, &pieces.os_code, &pieces.ip_address, &pieces.language};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(probed[i]->text, texts[i]) << "piece " << i;
    EXPECT_EQ(probed[i]->why, reasons[i]) << "piece " << i;
  }
}

TEST_F(EnvironmentProbes, EachProbeLeavesItsProbedText) {
  fake.local_hour = 19;
  fake.os_version = {6, 1};
  fake.language_id = 0x0C0A;
  fake.host_addresses = std::vector<Ipv4Address>{{10, 1, 2, 3}, {192, 168, 0, 9}};  // only the first counts
  ExpectPieces(ProbeEnvironment(fake), {L"-5", L"W7", L"10.1.2.3", L"c0a"}, {"", "", "", ""});
  ASSERT_EQ(fake.resolved_names.size(), 1u);
  EXPECT_EQ(fake.resolved_names[0], "wren-host");
}

TEST_F(EnvironmentProbes, FailuresGiveTheDefaultsWithTheReason) {
  fake.local_hour = std::nullopt;
  fake.os_version = {0, 0};
  fake.language_id = std::nullopt;
  fake.host_addresses = std::nullopt;
  ExpectPieces(ProbeEnvironment(fake), {L"+08", L"XX", L"0.0.0.0", L"0x804"},
               {"the local time of the instant 0 could not be computed",
                "the operating system is not a Windows version with a code of its own",
                "the host name does not resolve", "the system language has no Windows language identifier"});

  // Where the platform knows better, its reason is the one given.
  fake.language_why = "no locale is set";
  fake.resolver_why = "the host name has no IPv4 address";
  EXPECT_EQ(CollectLanguage(fake).why, "no locale is set");
  EXPECT_EQ(CollectIpAddress(fake).why, "the host name has no IPv4 address");
}

TEST_F(EnvironmentProbes, AddressLookupStartsAndCleansUpTheSocketsExactlyOnce) {
  struct Case {
    const char* name;
    bool starts;
    std::optional<std::string> host_name;
    std::optional<std::vector<Ipv4Address>> addresses;
    bool text_fails;
    int cleanups;
    const wchar_t* expected;
  };
  const std::vector<Ipv4Address> one{{127, 0, 1, 1}};
  const Case cases[] = {
      {"resolves", true, "host", one, false, 1, L"127.0.1.1"},  // a loopback address listed first is the answer
      {"stack does not start", false, "host", one, false, 0, L"0.0.0.0"},
      {"no host name", true, std::nullopt, one, false, 1, L"0.0.0.0"},
      {"name of 255 bytes, no terminator", true, std::string(255, 'h'), one, false, 1, L"0.0.0.0"},
      {"does not resolve", true, "host", std::nullopt, false, 1, L"0.0.0.0"},
      {"empty address list", true, "host", std::vector<Ipv4Address>{}, false, 1, L"0.0.0.0"},
      {"no dotted form", true, "host", one, true, 1, L"0.0.0.0"},
  };
  for (const Case& c : cases) {
    FakePlatform scripted;
    scripted.sockets_start = c.starts;
    scripted.host_name = c.host_name;
    scripted.host_addresses = c.addresses;
    scripted.address_text_fails = c.text_fails;
    const ProbedText ip = CollectIpAddress(scripted);
    EXPECT_EQ(ip.text, c.expected) << c.name;
    EXPECT_EQ(scripted.startups, 1) << c.name;
    EXPECT_EQ(scripted.cleanups, c.cleanups) << c.name;
    EXPECT_EQ(ip.why.empty(), c.expected != CString(L"0.0.0.0")) << c.name;
  }
}

TEST_F(EnvironmentProbes, HostNameOf254BytesIsStillLookedUp) {
  fake.host_name = std::string(254, 'h');
  EXPECT_EQ(CollectIpAddress(fake).text, L"192.168.1.20");
  ASSERT_EQ(fake.resolved_names.size(), 1u);
  EXPECT_EQ(fake.resolved_names[0].size(), 254u);
}

}  // namespace
}  // namespace wren
