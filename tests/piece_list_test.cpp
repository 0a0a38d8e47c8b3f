// The rules of the piece names and of the OS codes that every front end relies on.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "identity/piece_list.h"
#include "identity/probes/os_code/os_code.h"

namespace wren {
namespace {

TEST(PieceList, ReadsNamesSeparatedByCommasWithBlanksAroundThem) {
  struct Case {
    const char* list;
    unsigned pieces;  // bit i: piece i
    std::optional<std::string> unknown;
  };
  const Case cases[] = {
      {"ip_address", 1u << 5, std::nullopt},
      {"ip_address,time_zone", (1u << 5) | (1u << 2), std::nullopt},
      {" ip_address ,\ttime_zone\t", (1u << 5) | (1u << 2), std::nullopt},
      {"disk_serial,disk_serial", 1u << 1, std::nullopt},
      {"processor_signature, disk_serial, time_zone, os_code, language, ip_address", 0x3F, std::nullopt},
      {"", 0, ""},
      {"ip_address,", 0, ""},
      {"ip", 0, "ip"},
      {"IP_ADDRESS", 0, "IP_ADDRESS"},
      {"ip_address\n", 0, "ip_address\n"},  // a line break is no blank within a line
      {"time_zone;ip_address", 0, "time_zone;ip_address"},
  };
  for (const Case& c : cases) {
    const PieceList read = ParsePieceList(c.list);
    EXPECT_EQ(read.unknown, c.unknown) << c.list;
    if (!c.unknown) {
      for (std::size_t i = 0; i < kPieceCount; ++i) {
        EXPECT_EQ(read.pieces[i], (c.pieces >> i & 1u) != 0) << c.list << " piece " << i;
      }
    }
  }
}

TEST(OsCodes, ALetterThePassesMakeCouldNotStandInAnOsCode) {
  EXPECT_TRUE(OsCodeLettersSurviveThePasses({"XP", "WV", "W7", "W8", "W0", "20", "03", "XX"}));
  // "N" is what the passes make of "7", "K" of ".": a code with either would read back as another.
  EXPECT_FALSE(OsCodeLettersSurviveThePasses({"WN"}));
  EXPECT_FALSE(OsCodeLettersSurviveThePasses({"W7", "KX"}));
}

}  // namespace
}  // namespace wren
