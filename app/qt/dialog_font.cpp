#include "app/qt/dialog_font.h"

#include <QFontMetrics>
#include <QIcon>
#include <QRect>

#include "app/shell/resource.h"

// The pictures are compiled into the shell library; a static library needs its resources registered by hand.
static void RegisterShellResources() { Q_INIT_RESOURCE(resources); }

namespace wren {

QFont DialogFont() {
  // "MS Shell Dlg" is a Windows alias; the desktop's own sans-serif face stands in for it, at the same size.
  QFont font(QStringLiteral(WREN_DLG_FONT_FACE), WREN_DLG_FONT_POINTS);
  font.setStyleHint(QFont::SansSerif);
  font.setFamilies({QStringLiteral(WREN_DLG_FONT_FACE), QStringLiteral("WenQuanYi Micro Hei"),
                    QStringLiteral("Noto Sans CJK SC"), QStringLiteral("DejaVu Sans")});
  return font;
}

DialogBaseUnits DialogBaseUnitsOf(const QFont& font) {
  const QFontMetrics metrics(font);
  const int alphabet = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return BaseUnitsFromFont(alphabet, metrics.height());
}

QIcon ProgramIcon() {
  static const bool registered = (RegisterShellResources(), true);
  (void)registered;
  QIcon icon(QStringLiteral(":/wren/wren.svg"));
  icon.addFile(QStringLiteral(":/wren/wren-16.png"), QSize(16, 16));
  icon.addFile(QStringLiteral(":/wren/wren-32.png"), QSize(32, 32));
  return icon;
}

QRect TemplateRect(int x, int y, int cx, int cy) {
  const PixelRect rect = DialogUnitsToPixels(x, y, cx, cy, DialogBaseUnitsOf(DialogFont()));
  return QRect(rect.x, rect.y, rect.width, rect.height);
}

}  // namespace wren
