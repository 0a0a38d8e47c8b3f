#include "identity/probes/time_zone/linux_posix_time_zone.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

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

TEST(PosixTimeZone, ARuleIsReadFromTheEndOfAZoneFile) {
  constexpr char kData[] = "TZif2\0\0\0 binary \n\0 part\n";
  const std::string data(kData, sizeof kData - 1);
  EXPECT_EQ(RuleOfZoneFile(data + "AEST-10AEDT,M10.1.0,M4.1.0/3\n"), "AEST-10AEDT,M10.1.0,M4.1.0/3");
  EXPECT_EQ(RuleOfZoneFile(data + "\n"), std::nullopt) << "a file that ends without a rule";
  EXPECT_EQ(RuleOfZoneFile("TZif\0\0 version 1\nCST-8\n"), std::nullopt) << "version 1 has no rule";
  EXPECT_EQ(RuleOfZoneFile("not a zone\nCST-8\n"), std::nullopt);
  EXPECT_EQ(RuleOfZoneFile(data + "CST-8"), std::nullopt) << "cut short";
}

}  // namespace
}  // namespace wren
