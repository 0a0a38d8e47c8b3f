#pragma once

#include <QFont>

#include "app/shell/dialog_geometry.h"

namespace wren {

// The font of the dialog templates, as near as this desktop has it, and its base units.
QFont DialogFont();
DialogBaseUnits DialogBaseUnitsOf(const QFont& font);

// The resource icon 128: the scalable picture with its 16 and 32 pixel drawings.
QIcon ProgramIcon();

// A template rectangle in pixels for the dialog font.
QRect TemplateRect(int x, int y, int cx, int cy);

}  // namespace wren
