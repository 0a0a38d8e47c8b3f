#include "identity/replace_all.h"

#include <gtest/gtest.h>

#include <ostream>

namespace wren {
namespace {

struct ReplaceCase {
  const wchar_t* text;
  const wchar_t* searched;
  const wchar_t* replacement;
  const wchar_t* expected;
  std::int32_t count;
};

// Named cases in failure messages (and no raw dump of the struct's padding bytes).
void PrintTo(const ReplaceCase& c, std::ostream* os) {
  *os << '"' << ToUtf8(c.text) << "\" with \"" << ToUtf8(c.searched) << "\" -> \"" << ToUtf8(c.replacement) << '"';
}

class ReplaceAllCases : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceAllCases, ReplacesLeftToRightWithoutOverlapAndCounts) {
  const ReplaceCase& c = GetParam();
  CString text = c.text;
  EXPECT_EQ(ReplaceAll(text, c.searched, c.replacement), c.count);
  EXPECT_EQ(text, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReplaceAllCases,
    ::testing::Values(
        ReplaceCase{L"abc", L"", L"x", L"abc", 0},              // empty searched text: nothing happens
        ReplaceCase{L"", L"a", L"b", L"", 0},                   // empty text
        ReplaceCase{L"aa", L"a", L"aa", L"aaaa", 2},            // inserted text is never searched
        ReplaceCase{L"aaa", L"aa", L"b", L"ba", 1},             // no overlap: leftmost first
        ReplaceCase{L"aaaa", L"aa", L"b", L"bb", 2},
        ReplaceCase{L"Q", L"q", L"x", L"Q", 0},                 // case matters
        ReplaceCase{L"a-b--c-", L"-", L"", L"abc", 4},          // removal
        ReplaceCase{L"abcabc", L"abc", L"", L"", 2},            // everything removed
        ReplaceCase{L"xyz", L"xyz", L"xyz", L"xyz", 1},         // same text in and out still counts
        ReplaceCase{L"ab", L"abc", L"x", L"ab", 0},             // searched longer than the text
        ReplaceCase{L"1.2.3", L".", L"K", L"1K2K3", 2},
        ReplaceCase{L"caab", L"ab", L"ba", L"caba", 1},          // replacement creates a new match: not searched
        ReplaceCase{L"\u00e9e\u0301", L"e", L"E", L"\u00e9E\u0301", 1}));  // code units compared, no normalising

TEST(ReplaceAll, HandlesLongTextsWithManyOccurrences) {
  CString text(200000, L'a');
  EXPECT_EQ(ReplaceAll(text, L"a", L"aa"), 200000);
  EXPECT_EQ(text, CString(400000, L'a'));
}

}  // namespace
}  // namespace wren
