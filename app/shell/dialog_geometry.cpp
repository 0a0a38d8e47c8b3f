/*
 * Does the dialogs' layout arithmetic on plain integers, without calling a window system. Font
 * measurements become base units, which DialogUnitsToPixels applies through MulDiv, across in
 * quarters and down in eighths.
 */
#include "app/shell/dialog_geometry.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "app/shell/resource.h"

namespace wren {

int MulDiv(int a, int b, int c) {
  if (c == 0) {
    return -1;
  }
  const std::int64_t product = static_cast<std::int64_t>(a) * b;
  const std::int64_t half = std::llabs(c) / 2;
  const bool negative = (product < 0) != (c < 0);
  // Rounding works on magnitudes and the sign returns afterwards, so halves move away from zero:
  // -7 * 1 / 2 gives (7 + 1) / 2 = 4, then -4.
  const std::int64_t magnitude = (std::llabs(product) + half) / std::llabs(c);
  return static_cast<int>(negative ? -magnitude : magnitude);
}

// A width of 364 gives 364 / 26 = 14, then (14 + 1) / 2 = 7.
DialogBaseUnits BaseUnitsFromFont(int alphabet_width, int height) {
  // Windows takes the 52-letter width halved per 26 letters, rounded: (width / 26 + 1) / 2.
  return DialogBaseUnits{(alphabet_width / 26 + 1) / 2, height};
}

PixelRect DialogUnitsToPixels(int x, int y, int cx, int cy, DialogBaseUnits units) {
  return PixelRect{MulDiv(x, units.average_char_width, 4), MulDiv(y, units.char_height, 8),
                   MulDiv(cx, units.average_char_width, 4), MulDiv(cy, units.char_height, 8)};
}

PixelPoint MinimisedIconOrigin(int client_width, int client_height, int icon_width, int icon_height) {
  return PixelPoint{(client_width - icon_width + 1) / 2, (client_height - icon_height + 1) / 2};
}

PixelPoint CenteredOrigin(const PixelRect& centre_on, int width, int height, const PixelRect& work_area) {
  PixelPoint origin{centre_on.x + (centre_on.width - width) / 2, centre_on.y + (centre_on.height - height) / 2};
  // The left limit is applied last so that it wins: a window 1000 wide in an area 800 wide at 0
  // goes from -100 to -200, then to 0.
  origin.x = std::max(work_area.x, std::min(origin.x, work_area.x + work_area.width - width));
  origin.y = std::max(work_area.y, std::min(origin.y, work_area.y + work_area.height - height));
  return origin;
}

bool IsAboutCommand(std::uint32_t command) { return (command & 0xFFF0) == IDM_ABOUTBOX; }

}  // namespace wren
