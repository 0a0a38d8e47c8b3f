// Renders the main dialog (after one press, with a scripted machine) and the About box to PNG files, headless.
// Usage: wren_screenshots OUTPUT_DIR
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <cstdio>

#include "app/qt/about_dlg.h"
#include "app/qt/wren_dlg.h"
#include "app/shell/resource.h"
#include "app/shell/globals.h"
#include "tests/support/fake_platform.h"

namespace {

// The client area under a plain title bar, so that the picture reads as a window.
QPixmap Framed(QWidget& window) {
  // grab() renders the widget without the frame a window system would add, so the title bar is
  // painted by hand.
  const QPixmap client = window.grab();
  const int title_height = 26;
  // One pixel of border at the left, right and bottom: a client area of 400 x 100 gives a picture
  // of 402 x 127.
  QPixmap framed(client.width() + 2, client.height() + title_height + 1);
  framed.fill(QColor(0x3c, 0x3c, 0x3c));
  QPainter painter(&framed);
  painter.drawPixmap(1, title_height, client);
  painter.setPen(Qt::white);
  QFont font = window.font();
  font.setBold(true);
  painter.setFont(font);
  painter.drawPixmap(6, 5, window.windowIcon().pixmap(16, 16));
  // The text starts behind the icon, which ends at 6 + 16 = 22, and stops short of the close mark.
  painter.drawText(QRect(28, 0, framed.width() - 56, title_height), Qt::AlignVCenter | Qt::AlignLeft,
                   window.windowTitle());
  painter.drawText(QRect(framed.width() - 24, 0, 18, title_height), Qt::AlignCenter, QStringLiteral("✕"));
  return framed;
}

// QPixmap::save takes the format from the file extension, so the path needs one.
bool Save(const QPixmap& picture, const QString& path) {
  if (!picture.save(path)) {
    std::fprintf(stderr, "wren_screenshots: cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Qt picks its platform plugin while QApplication is constructed, so this must come first. A
  // value set by the caller is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: wren_screenshots OUTPUT_DIR\n");
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  if (!out.exists() && !QDir().mkpath(out.path())) {
    std::fprintf(stderr, "wren_screenshots: cannot create %s\n", argv[1]);
    return 1;
  }
  wren::testing::FakePlatform fake;
  // Installed before the press, which is to get the scripted answers.
  const wren::ScopedPlatform installed(fake);

  wren::CWrenDlg dlg;
  dlg.show();
  qobject_cast<QPushButton*>(dlg.GetDlgItem(IDC_GET_MACHINE_CODE))->click();
  QApplication::processEvents();
  wren::CAboutDlg about(&dlg);
  about.show();
  QApplication::processEvents();
  // A failed first picture skips the second.
  const bool saved = Save(Framed(dlg), out.filePath(QStringLiteral("main-dialog.png"))) &&
                     Save(Framed(about), out.filePath(QStringLiteral("about-box.png")));
  return saved ? 0 : 1;
}
