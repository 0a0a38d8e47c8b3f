/*
 * Checks the two pass tables as data, then by applying them to texts. The passes run one after
 * another over the same text, so the tables must be built so that no pass touches what another put
 * in. Each table has its own alphabet: the hardware one works on hexadecimal digits and dashes,
 * the environment one on decimal digits and the period.
 */
#include "identity/substitution_passes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "identity/code_format.h"
#include "identity/probes/os_code/os_code.h"

namespace wren {
namespace {

// The passes must act as one simultaneous single-character mapping: nothing a pass puts in is searched again.
TEST(SubstitutionPasses, HardwarePassesAreFiveDistinctHexLettersThenADigitThenDashRemoval) {
  std::set<char> searched_letters;
  std::set<char> replacement_letters;
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_EQ(kHardwarePasses[i].searched.size(), 1u);
    const char letter = kHardwarePasses[i].searched[0];
    EXPECT_TRUE(letter >= 'A' && letter <= 'F') << letter;
    searched_letters.insert(letter);
  }
  for (std::size_t i = 0; i < 2; ++i) {
    ASSERT_EQ(kHardwarePasses[i].replacement.size(), 1u);
    const char letter = kHardwarePasses[i].replacement[0];
    EXPECT_TRUE(letter >= 'A' && letter <= 'F') << letter;
    replacement_letters.insert(letter);
  }
  std::set<char> all = searched_letters;
  all.insert(replacement_letters.begin(), replacement_letters.end());
  // Five different letters among three searched and two put in means no overlap. If pass 1 put in
  // a letter that pass 2 searches, one character would be changed twice.
  EXPECT_EQ(all.size(), 5u) << "passes 1-3 search three letters and passes 1-2 put in two others";

  ASSERT_EQ(kHardwarePasses[2].replacement.size(), 1u);
  const char outside = kHardwarePasses[2].replacement[0];
  // A letter from G on cannot occur in hexadecimal text, so it can only have come from this pass.
  EXPECT_TRUE(outside >= 'G' && outside <= 'Z') << outside;

  ASSERT_EQ(kHardwarePasses[3].searched.size(), 1u);
  ASSERT_EQ(kHardwarePasses[3].replacement.size(), 1u);
  EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(kHardwarePasses[3].searched[0])));
  EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(kHardwarePasses[3].replacement[0])));
  EXPECT_NE(kHardwarePasses[3].searched, kHardwarePasses[3].replacement);

  EXPECT_EQ(kHardwarePasses[4].searched, "-");
  EXPECT_EQ(kHardwarePasses[4].replacement, "");

  for (const auto& pass : kHardwarePasses) {
    for (const auto& other : kHardwarePasses) {
      // Every pair is compared, a pass with itself included, so this holds whatever order the
      // passes run in. The empty replacement of the dash pass equals no searched text.
      EXPECT_NE(pass.replacement, other.searched) << "replacement " << pass.replacement << " is searched again";
    }
  }
}

TEST(SubstitutionPasses, EnvironmentPassesMapDigitsAndPeriodToDistinctLettersOutsideOsCodes) {
  // The position in this string ties each pass to its character, so reordering the table fails
  // here even if the mapping stays the same.
  const std::string searched_order = "1234567890.";
  std::set<char> letters;
  for (std::size_t i = 0; i < kEnvironmentPasses.size(); ++i) {
    EXPECT_EQ(kEnvironmentPasses[i].searched, std::string(1, searched_order[i]));
    ASSERT_EQ(kEnvironmentPasses[i].replacement.size(), 1u);
    const char letter = kEnvironmentPasses[i].replacement[0];
    EXPECT_TRUE(letter >= 'A' && letter <= 'Z') << letter;
    // An OS code stands in the same text as the replaced digits, so a shared letter could be read
    // either way.
    EXPECT_FALSE(IsOsCodeLetter(static_cast<wchar_t>(letter))) << letter << " occurs in an OS code";
    letters.insert(letter);
  }
  // A set drops duplicates, so equal sizes mean that no two characters become the same letter and
  // the mapping can be undone.
  EXPECT_EQ(letters.size(), kEnvironmentPasses.size());
}

TEST(SubstitutionPasses, TheFormatMarksCannotSurviveTheirHalfsPasses) {
  // The first mark of a code opens the environment part, so no hardware text may keep one; the environment part is
  // split at separators before the passes are undone, so every separator must become a letter of its own.
  CString hardware(3, kEnvironmentMark);
  ApplyPasses(hardware, kHardwarePasses);
  EXPECT_EQ(hardware, L"");
  CString environment(1, kSeparator);
  ApplyPasses(environment, kEnvironmentPasses);
  ASSERT_EQ(environment.size(), 1u);
  EXPECT_TRUE(environment[0] >= L'A' && environment[0] <= L'Z');
}

TEST(SubstitutionPasses, HardwarePassesKeepLengthAndRemoveOnlyDashes) {
  CString text = L"0123456789ABCDEF-abcdef--";
  ApplyPasses(text, kHardwarePasses);
  // The text has 25 characters, three of them dashes: 25 - 3 = 22, so the other passes swap one
  // character for one.
  EXPECT_EQ(text.size(), 22u);
  EXPECT_EQ(text.find(L'-'), CString::npos);
  EXPECT_EQ(text.substr(16), L"abcdef") << "lower-case letters pass unchanged";
}

}  // namespace
}  // namespace wren
