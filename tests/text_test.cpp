#include "identity/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

namespace wren {
namespace {

TEST(ToUtf8, EncodesEveryCharacterTheProbesCanProduce) {
  EXPECT_EQ(ToUtf8(L"FFKF-QK"), "FFKF-QK");
  EXPECT_EQ(ToUtf8(CString(1, static_cast<wchar_t>(0xFF))), "\xC3\xBF");  // a serial byte above 0x7F
  EXPECT_EQ(ToUtf8(L"\u5173\u4E8E"), "\xE5\x85\xB3\xE4\xBA\x8E");
  EXPECT_EQ(ToUtf8(L""), "");
}

TEST(FromAscii, EachByteIsOneCharacter) {
  EXPECT_EQ(FromAscii("0x804"), L"0x804");
  EXPECT_EQ(FromAscii(std::string_view("a\0b", 3)), CString(L"a\0b", 3));
}

TEST(ValidUtf8, KeepsValidTextAndReplacesEachByteThatBeginsNoSequence) {
  struct Case {
    std::string bytes;
    std::string valid;
  };
  const Case cases[] = {
      {"zh_CN.UTF-8", "zh_CN.UTF-8"},
      {"\xE5\x85\xB3 \xF0\x9F\x90\xA6", "\xE5\x85\xB3 \xF0\x9F\x90\xA6"},  // CJK and a bird: kept
      {"\xff\xfe\x01x", "\xEF\xBF\xBD\xEF\xBF\xBD\x01x"},
      {"\xC3", "\xEF\xBF\xBD"},                                          // cut short at the end
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                          // overlong "/"
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},          // a surrogate
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ValidUtf8(c.bytes), c.valid);
    EXPECT_EQ(FirstInvalidUtf8Byte(ValidUtf8(c.bytes)), std::nullopt);
  }
}

TEST(FirstInvalidCharacter, NamesTheCharacterWhereAWideTextStopsBeingText) {
  const auto text = [](std::initializer_list<std::uint32_t> units) {
    CString wide;
    for (const std::uint32_t unit : units) {
      wide.push_back(static_cast<wchar_t>(unit));
    }
    return wide;
  };
  CString bird;  // U+1F426, one character in either width
  if constexpr (sizeof(wchar_t) == 2) {
    bird = text({0xD83D, 0xDC26});
  } else {
    bird = text({0x1F426});
  }
  const struct {
    CString wide;
    std::optional<std::size_t> invalid;
  } cases[] = {
      {L"FFKF-QK", std::nullopt},
      {bird + bird + L"x", std::nullopt},
      {L"ab" + text({0xD800}) + L"c", 2},   // a high surrogate alone
      {bird + text({0xDC26}), 1},           // a low one alone, after a whole character
      {text({0xDBFF}), 0},                  // at the very end
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FirstInvalidCharacter(c.wide), c.invalid) << ToUtf8(c.wide);
  }
  EXPECT_EQ(CharactersIn(bird + bird + L"ab", bird.size() * 2 + 1), 3u) << "two birds and an a";
  // Counted in one pass, the same counts at every unit, a lone surrogate and the end included.
  for (const CString& each : {bird + bird + L"ab", L"ab" + text({0xD800}) + L"c" + bird, CString()}) {
    const std::vector<std::size_t> counts = CharacterCounts(each);
    ASSERT_EQ(counts.size(), each.size() + 1);
    for (std::size_t units = 0; units <= each.size(); ++units) {
      EXPECT_EQ(counts[units], CharactersIn(each, units)) << ToUtf8(each) << " at unit " << units;
    }
  }
}

}  // namespace
}  // namespace wren
