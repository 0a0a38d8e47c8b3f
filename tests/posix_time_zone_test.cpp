#include "identity/probes/time_zone/linux_posix_time_zone.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wren {
namespace {

TEST(PosixTimeZone, TheLocalHourAtTimeZeroUnderAZonesPresentRule) {
  struct Case {
    const char* rule;
    std::optional<int> hour;
  };
  const Case cases[] = {
      {"UTC0", 0},
      {"CST-8", 8},
      {"EST5", 19},                               // the evening before, west of UTC
      {"EST5EDT,M3.2.0,M11.1.0", 19},             // northern winter: standard time
      {"EST5EDT", 19},                            // no rules: the United States' present ones
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", 11},       // southern summer: daylight time
      {"NZST-12NZDT,M9.5.0,M4.1.0/3", 13},        // 13: UTC+13
      {"<-03>3<-02>,M3.5.0/-2,M10.5.0/-1", 21},   // transitions before midnight
      {"EST5EDT,0/0,J365/25", 20},                // daylight time all year, as tzdata writes it
      {"<+0530>-5:30", 5},
      {"<+0545>-5:45", 5},
      {"<-0330>3:30", 20},
      {"<+14>-14", 14},
      {"<-12>12", 12},
      {"IST-2IDT,M3.4.4/26,M10.5.0", 2},          // a transition at 26:00 of a Thursday
      {"GMT0BST,M3.5.0/1,M10.5.0", 0},
      {"WET0WEST,J1/0,J365/25", 1},               // Julian days without February 29
      {"", std::nullopt},
      {"Europe/London", std::nullopt},
      {"UT0", std::nullopt},                      // a name of two letters
      {"<+05>", std::nullopt},                    // no offset
      {"EST5EDT,M13.1.0,M11.1.0", std::nullopt},  // no thirteenth month
      {"EST5EDT,M3.2.0", std::nullopt},           // one transition
      {"EST25", std::nullopt},
      {"EST5 trailing", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LocalHourAtTimeZeroUnderRule(c.rule), c.hour) << c.rule;
  }
}

// TZif bytes (RFC 8536) of a zone with the given time types (UT offsets) and transitions (the type of each), in
// `version` ('\0' for version 1; '2' adds the 64-bit block and the footer `rule`).
std::string ZoneFile(char version, const std::vector<std::int32_t>& types, const std::vector<std::uint8_t>& transitions,
                     const std::string& rule = "") {
  const auto be = [](std::uint64_t value, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) {
      out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
    }
    return out;
  };
  const auto block = [&](int time_size) {
    std::string out = "TZif" + std::string(1, version) + std::string(15, '\0');
    for (const std::size_t count : {std::size_t{0}, std::size_t{0}, std::size_t{0}, transitions.size(), types.size(),
                                    std::size_t{4}}) {
      out += be(count, 4);
    }
    for (std::size_t i = 0; i < transitions.size(); ++i) {
      out += be(static_cast<std::uint64_t>(-100000000 + 1000000 * static_cast<std::int64_t>(i)), time_size);
    }
    for (const std::uint8_t type : transitions) {
      out.push_back(static_cast<char>(type));
    }
    for (const std::int32_t offset : types) {
      out += be(static_cast<std::uint32_t>(offset), 4) + std::string("\0\0", 2);
    }
    return out + std::string("ABC\0", 4);
  };
  if (version == '\0') {
    return block(4);
  }
  return block(4) + block(8) + "\n" + rule + "\n";
}

TEST(PosixTimeZone, AZoneFilesPresentRuleIsItsFooterOrItsLastTimeType) {
  struct Case {
    const char* name;
    std::string tzif;
    std::optional<int> hour;  // at the instant 0 under the present rule read
  };
  const Case cases[] = {
      {"version 2, a rule", ZoneFile('2', {3600, 7200}, {0, 1}, "AEST-10AEDT,M10.1.0,M4.1.0/3"), 11},
      {"version 3, a rule", ZoneFile('3', {0}, {}, "CST-8"), 8},
      {"version 1: its last transition's type", ZoneFile('\0', {-18000, 19800, 7200}, {0, 2, 1}), 5},
      {"version 1 without transitions: its first type", ZoneFile('\0', {-3 * 3600}, {}), 21},
      {"version 2, empty footer: the last type", ZoneFile('2', {0, 9 * 3600}, {0, 1}, ""), 9},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> rule = RuleOfZoneFile(c.tzif);
    ASSERT_TRUE(rule) << c.name;
    EXPECT_EQ(LocalHourAtTimeZeroUnderRule(*rule), c.hour) << c.name << ": " << *rule;
  }
  EXPECT_EQ(RuleOfZoneFile(ZoneFile('2', {0}, {}, "CST-8")), "CST-8");

  const std::string whole = ZoneFile('2', {0, 3600}, {1}, "CST-8");
  EXPECT_EQ(RuleOfZoneFile(whole.substr(0, whole.size() - 1)), std::nullopt) << "cut short in the footer";
  EXPECT_EQ(RuleOfZoneFile(whole.substr(0, 60)), std::nullopt) << "cut short in the data";
  EXPECT_EQ(RuleOfZoneFile("not a zone\nCST-8\n"), std::nullopt);
  std::string wrong_type = ZoneFile('\0', {0}, {7});  // a transition to a type the file does not have
  EXPECT_EQ(RuleOfZoneFile(wrong_type), std::nullopt);
  std::string huge_count = ZoneFile('\0', {0}, {});
  huge_count[32] = '\x7F';  // timecnt far past the file's end
  EXPECT_EQ(RuleOfZoneFile(huge_count), std::nullopt);
}

TEST(PosixTimeZone, QuotedNamesHoldOnlyWhatPosixAllows) {
  EXPECT_EQ(LocalHourAtTimeZeroUnderRule("<+0530>-5:30"), 5);
  EXPECT_EQ(LocalHourAtTimeZeroUnderRule("<UTC-3>3"), 21);
  for (const char* rule : {"<A B>5", "<A%B>-3", "<AB>5", "<ABC", "<A/B>1"}) {
    EXPECT_EQ(LocalHourAtTimeZeroUnderRule(rule), std::nullopt) << rule << ": the C library keeps UTC for it";
  }
}

}  // namespace
}  // namespace wren
