/*
 * An About box with no message handlers beyond those of CDialog.
 */
#include "app/win32/about_dlg.h"

namespace wren {

CAboutDlg::CAboutDlg() : CDialog(IDD) {}

BEGIN_MESSAGE_MAP(CAboutDlg, win::CDialog)
END_MESSAGE_MAP()

}  // namespace wren
