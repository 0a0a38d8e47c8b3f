#include "identity/code_escapes.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "identity/machine_code_reader.h"

namespace wren {
namespace {

TEST(CodeEscapes, ATerminalSeesEveryCharacterItWouldActOnOrHide) {
  struct Case {
    std::string utf8;
    std::string shown;
  };
  const Case cases[] = {
      {"WAWCC4N7127456", "WAWCC4N7127456"},
      {"A\nB\rC\x1B[2J\t\x7F", "A\\x0AB\\x0DC\\x1B[2J\\x09\\x7F"},
      {"\xC2\x85\xC2\x9B", "\\x85\\x9B"},                               // C1 controls: NEL, CSI
      {"\xE2\x80\xAE" "evil\xE2\x80\xA8", "\\u{202E}evil\\u{2028}"},    // a right-to-left override, a line separator
      {"\xC2\xA0\xC3\xA9\xE4\xB8\xAD", "\xC2\xA0\xC3\xA9\xE4\xB8\xAD"},  // visible: no-break space, é, 中
      {"a\\b", "a\\b"},                                                 // a backslash no form could claim
      {"\\x41", "\\x41"},  // printable characters are never written escaped, so no form of theirs reads back
      {"\\x2d\\u{41}\\x1b", "\\x2d\\u{41}\\x1b"},  // nor a form the writer would not spell so
      {"\\x1B", "\\x5Cx1B"},                                            // a backslash that would read as an escape
      {"\\u{202E}", "\\x5Cu{202E}"},
      {"\\x5C", "\\x5C"},          // "\x5C" reads as a backslash only where the writer would have written it
      {"\\x5Cx1B", "\\x5Cx5Cx1B"},  // ... which is before a form
      {"\\\n", "\\\\x0A"},  // a backslash before an escaped character stays as it is
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapedForTerminal(c.utf8), c.shown) << c.utf8;
    const std::optional<CString> raw = FromUtf8(c.utf8);
    const std::optional<CString> shown = FromUtf8(c.shown);
    ASSERT_TRUE(raw && shown);
    EXPECT_EQ(UnescapeCode(*shown).text, *raw) << "read back: " << c.shown;
  }
}

TEST(CodeEscapes, ReadingBackAcceptsOnlyWholeFormsAndKeepsWhereEachCharacterCameFrom) {
  const UnescapedCode code = UnescapeCode(L"a\\x0Ab\\u{E0001}c\\xZZ\\u{}\\u{D800}\\u{0202E}\\");
  CString expected = L"a\nb";
  if constexpr (sizeof(wchar_t) == 2) {
    expected += L"\xDB40\xDC01";  // a language tag, shown escaped
  } else {
    expected += static_cast<wchar_t>(0xE0001);
  }
  expected += L"c\\xZZ\\u{}\\u{D800}\\u{0202E}\\";
  EXPECT_EQ(code.text, expected);
  EXPECT_EQ(code.origins[1], 1u) << "the line feed comes from the escape at 1";
  EXPECT_EQ(code.origins[2], 5u);
  EXPECT_EQ(code.origins.back(), 42u) << "one past the pasted text";
}

TEST(CodeEscapes, AnEscapedCodeDecodesAsTheCodeItselfAndFaultsShowWhereTheyArePasted) {
  const CString raw = L"FFKFFFFF000706C7417WA\nWCC4N7127456-QKWUKQUHKGSRKGMQKGKRU";
  const CString shown = L"FFKFFFFF000706C7417WA\\x0AWCC4N7127456-QKWUKQUHKGSRKGMQKGKRU";
  const DecodeResult from_raw = DecodeMachineCode(raw);
  const DecodeResult from_shown = DecodeMachineCode(shown);
  ASSERT_TRUE(std::holds_alternative<DecodedMachineCode>(from_raw));
  ASSERT_TRUE(std::holds_alternative<DecodedMachineCode>(from_shown));
  EXPECT_EQ(std::get<DecodedMachineCode>(from_shown).machine_code, raw);
  EXPECT_EQ(std::get<DecodedMachineCode>(from_shown).disk_serial, L"WA\nWCC4N7127456");

  // A zero byte can never stand in a serial: the fault is at the escape, character 22 as pasted.
  const DecodeResult zero = DecodeMachineCode(L"FFKFFFFF000706C7417WA\\x00WCC4N7127456-QKWUKQUHKGSRKGMQKGKRU");
  ASSERT_TRUE(std::holds_alternative<DecodeError>(zero));
  EXPECT_EQ(std::get<DecodeError>(zero).position, 22u);
  // A fault after an escape is counted in pasted characters too.
  const DecodeResult digit = DecodeMachineCode(L"FFKFFFFF000706C7417WA\\x0AWCC4N7127456-QKWUKQUHKGSRKGMQKGKR1");
  ASSERT_TRUE(std::holds_alternative<DecodeError>(digit));
  EXPECT_EQ(std::get<DecodeError>(digit).position, 59u);
}

}  // namespace
}  // namespace wren
