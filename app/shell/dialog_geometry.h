#pragma once

#include <cstdint>

namespace wren {

// A dialog template's units: one horizontal unit is a quarter of the dialog font's average character width, one
// vertical unit an eighth of its height.
struct DialogBaseUnits {
  int average_char_width = 0;
  int char_height = 0;
};

struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PixelRect&) const = default;
};

struct PixelPoint {
  int x = 0;
  int y = 0;
  bool operator==(const PixelPoint&) const = default;
};

// a * b / c in 64 bits, rounded to the nearest integer with halves away from zero; c == 0 gives -1.
int MulDiv(int a, int b, int c);

// The base units of a font from the width of "A".."Z" "a".."z" set in it (52 characters) and its height.
DialogBaseUnits BaseUnitsFromFont(int alphabet_width, int height);

// A rectangle of a dialog template in pixels.
PixelRect DialogUnitsToPixels(int x, int y, int cx, int cy, DialogBaseUnits units);

// Where the icon goes in the client area of a minimised dialog: centred, the halves truncated toward zero.
PixelPoint MinimisedIconOrigin(int client_width, int client_height, int icon_width, int icon_height);

// Where a window of the given size goes to be centred on `centre_on`, moved back inside `work_area` where it
// would stick out (its top-left corner wins when it is larger than the work area).
PixelPoint CenteredOrigin(const PixelRect& centre_on, int width, int height, const PixelRect& work_area);

// True for every system command that opens the About box (0x0010 to 0x001F).
bool IsAboutCommand(std::uint32_t command);

}  // namespace wren
