#include "identity/text.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace wren
