// The desktop program's dialog on this machine, pressed once, headless: prints what its edit box then shows, so
// that a script can hold the desktop program's code beside wren-code's and libwren's under one environment.
// Usage: wren_press_code
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>

#include "app/qt/wren_dlg.h"
#include "app/shell/resource.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  wren::CWrenDlg dlg;
  dlg.show();
  auto* button = qobject_cast<QPushButton*>(dlg.GetDlgItem(IDC_GET_MACHINE_CODE));
  auto* edit = qobject_cast<QLineEdit*>(dlg.GetDlgItem(IDC_MACHINE_CODE));
  if (button == nullptr || edit == nullptr) {
    std::fprintf(stderr, "wren_press_code: the dialog has no button or edit box\n");
    return 1;
  }
  button->click();
  std::printf("%s\n", qPrintable(edit->text()));
  return 0;
}
