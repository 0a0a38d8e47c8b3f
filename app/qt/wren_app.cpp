/*
 * Names the application, gives its windows the program icon, and blocks in the main dialog until
 * that is closed.
 */
#include "app/qt/wren_app.h"

#include "app/qt/dialog_font.h"
#include "app/qt/wren_dlg.h"

namespace wren {

CWrenApp::CWrenApp(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("Wren"));
  setDesktopFileName(QStringLiteral("wren"));
  setWindowIcon(ProgramIcon());
}

bool CWrenApp::InitInstance() {
  CWrenDlg dlg;
  dlg.exec();
  return false;
}

}  // namespace wren
