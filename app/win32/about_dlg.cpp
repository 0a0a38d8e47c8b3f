#include "app/win32/about_dlg.h"

namespace wren {

CAboutDlg::CAboutDlg() : CDialog(IDD) {}

void CAboutDlg::DoDataExchange(win::CDataExchange* pDX) { CDialog::DoDataExchange(pDX); }

BEGIN_MESSAGE_MAP(CAboutDlg, win::CDialog)
END_MESSAGE_MAP()

}  // namespace wren
