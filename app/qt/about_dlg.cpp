/*
 * Builds the whole About box in its constructor, placing each child from template units through
 * TemplateRect. The dialog is the parent of the icon, both texts and the button, so it deletes
 * them with itself. The button ends a modal run through accept.
 */
#include "app/qt/about_dlg.h"

#include <QLabel>
#include <QPushButton>

#include "app/qt/dialog_font.h"
#include "app/shell/resource.h"
#include "wren_version.h"

namespace wren {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setFont(DialogFont());
  setWindowTitle(QString::fromUtf8(ABOUT_DLG_CAPTION));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // Only the size matters here, so the origin is zero. With base units 6 by 13, 170 by 62 units
  // become 255 by 101 pixels.
  setFixedSize(TemplateRect(0, 0, ABOUT_DLG_CX, ABOUT_DLG_CY).size());

  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("icon"));
  const QRect icon_rect = TemplateRect(ABOUT_ICON_X, ABOUT_ICON_Y, ABOUT_ICON_CX, ABOUT_ICON_CY);
  icon->setGeometry(icon_rect.x(), icon_rect.y(), 32, 32);  // an icon control takes the icon's own size
  icon->setPixmap(ProgramIcon().pixmap(32, 32));

  auto* version = new QLabel(QString::fromUtf8(WREN_ABOUT_VERSION_TEXT), this);
  version->setObjectName(QStringLiteral("version"));
  // Plain text stops the label from guessing that its text is markup.
  version->setTextFormat(Qt::PlainText);
  version->setGeometry(TemplateRect(ABOUT_TEXT_X, ABOUT_LINE1_Y, ABOUT_TEXT_CX, ABOUT_TEXT_CY));

  auto* second = new QLabel(QString::fromUtf8(ABOUT_LINE2_TEXT), this);
  second->setObjectName(QStringLiteral("description"));
  second->setTextFormat(Qt::PlainText);
  second->setGeometry(TemplateRect(ABOUT_TEXT_X, ABOUT_LINE2_Y, ABOUT_TEXT_CX, ABOUT_TEXT_CY));

  auto* ok = new QPushButton(QString::fromUtf8(ABOUT_OK_TEXT), this);
  ok->setObjectName(QStringLiteral("ok"));
  ok->setGeometry(TemplateRect(ABOUT_OK_X, ABOUT_OK_Y, WREN_BUTTON_CX, WREN_BUTTON_CY));
  // As the default button it also answers Enter.
  ok->setDefault(true);
  ok->setFocus();
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace wren
