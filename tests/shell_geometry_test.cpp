/*
 * Pins the pixel arithmetic behind the dialog: scaled division, dialog units turned into pixels
 * through a font's base units, and the origins of an icon and a window. The rounding of the first
 * test reappears in the unit conversion, where 343 units again make 515 pixels. The icon's halves
 * are truncated instead, so the two must not share one rounding rule.
 */
#include "app/shell/dialog_geometry.h"

#include <gtest/gtest.h>

namespace wren {
namespace {

TEST(DialogGeometry, MulDivRoundsHalvesAwayFromZero) {
  EXPECT_EQ(MulDiv(343, 6, 4), 515);   // 514.5
  EXPECT_EQ(MulDiv(-343, 6, 4), -515);
  EXPECT_EQ(MulDiv(7, 13, 8), 11);     // 11.375
  EXPECT_EQ(MulDiv(1, 1, 3), 0);
  EXPECT_EQ(MulDiv(2, 1, 3), 1);
  EXPECT_EQ(MulDiv(5, 5, 0), -1);
  // The product is 2^32, one more than 32 bits can hold, so it has to be formed in a wider type
  // before the division.
  EXPECT_EQ(MulDiv(0x40000000, 4, 4), 0x40000000) << "no overflow in the product";
}

TEST(DialogGeometry, DialogUnitsFollowTheFontsBaseUnits) {
  const DialogBaseUnits units = BaseUnitsFromFont(312, 13);  // 52 letters of 6 pixels
  EXPECT_EQ(units.average_char_width, 6);
  EXPECT_EQ(units.char_height, 13);
  // Horizontal units are quarters of the width and vertical ones eighths of the height: 136 * 6 /
  // 4 = 204, and 22 * 13 / 8 = 35.75 becomes 36.
  EXPECT_EQ(DialogUnitsToPixels(136, 22, 50, 14, units), (PixelRect{204, 36, 75, 23}));
  EXPECT_EQ(DialogUnitsToPixels(0, 0, 343, 43, units), (PixelRect{0, 0, 515, 70}));
  EXPECT_EQ(BaseUnitsFromFont(364, 16).average_char_width, 7);  // 14 per pair of letters
}

TEST(DialogGeometry, MinimisedIconIsCentredWithTruncatingHalves) {
  EXPECT_EQ(MinimisedIconOrigin(36, 36, 32, 32), (PixelPoint{2, 2}));
  // (0 - 32 + 1) / 2 is -15.5; truncation towards zero gives -15, where rounding down would give
  // -16.
  EXPECT_EQ(MinimisedIconOrigin(0, 0, 32, 32), (PixelPoint{-15, -15}));
  EXPECT_EQ(MinimisedIconOrigin(33, 40, 32, 32), (PixelPoint{1, 4}));
}

TEST(DialogGeometry, CentresOverTheTargetAndStaysInsideTheWorkArea) {
  const PixelRect screen{0, 0, 1024, 768};
  EXPECT_EQ(CenteredOrigin(screen, 600, 100, screen), (PixelPoint{212, 334}));
  EXPECT_EQ(CenteredOrigin(PixelRect{100, 100, 600, 100}, 300, 120, screen), (PixelPoint{250, 90}));
  EXPECT_EQ(CenteredOrigin(PixelRect{900, 700, 100, 50}, 300, 120, screen), (PixelPoint{724, 648}))
      << "pushed back inside at the bottom right";
  EXPECT_EQ(CenteredOrigin(PixelRect{-50, -20, 100, 40}, 300, 120, screen), (PixelPoint{0, 0}));
  // Centring gives x = (1024 - 2000) / 2 = -488; the left and top limits win over the right and
  // bottom ones.
  EXPECT_EQ(CenteredOrigin(screen, 2000, 1000, screen), (PixelPoint{0, 0})) << "larger than the screen";
}

TEST(DialogGeometry, AboutCommandIsAnyValueFrom0x10To0x1F) {
  for (std::uint32_t command = 0x10; command <= 0x1F; ++command) {
    EXPECT_TRUE(IsAboutCommand(command)) << command;
  }
  // 0xF010 ends in the same byte as 0x10, so a test of the low byte alone would wrongly accept it.
  for (const std::uint32_t command : {0x00u, 0x0Fu, 0x20u, 0xF060u, 0xF020u, 0xF010u}) {
    EXPECT_FALSE(IsAboutCommand(command)) << std::hex << command;
  }
}

}  // namespace
}  // namespace wren
