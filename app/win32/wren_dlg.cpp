/*
 * Runs the main dialog: message map entries lead from window messages and button clicks to the
 * handlers here. Opening it adds an About item to the system menu and sets the icons. The same
 * icon is later drawn by hand while the window is minimised and returned as its drag image.
 */
#include "app/win32/wren_dlg.h"

#include "app/shell/dialog_geometry.h"
#include "app/win32/about_dlg.h"
#include "app/win32/framework/paint_dc.h"
#include "app/win32/framework/win_app.h"
#include "app/shell/globals.h"

namespace wren {

// The application object must already exist, since the icon is loaded through it.
CWrenDlg::CWrenDlg(win::CWnd* pParent)
    : CDialog(IDD, pParent), m_hIcon(win::AfxGetApp()->LoadIcon(IDR_MAINFRAME)) {}

BEGIN_MESSAGE_MAP(CWrenDlg, win::CDialog)
ON_WM_SYSCOMMAND()
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_BN_CLICKED(IDC_GET_MACHINE_CODE, OnGetMachineCode)
ON_BN_CLICKED(IDC_BUILD_ENVIRONMENT, OnBuildEnvironmentPart)
END_MESSAGE_MAP()

BOOL CWrenDlg::OnInitDialog() {
  CDialog::OnInitDialog();

  // The About item goes at the end of the system menu, after the system's own items.
  win::CMenu* pSysMenu = GetSystemMenu(FALSE);
  if (pSysMenu != nullptr) {
    CString strAboutMenu;
    win::LoadStringResource(strAboutMenu, IDS_ABOUTBOX);
    if (!strAboutMenu.empty()) {
      pSysMenu->AppendMenu(MF_SEPARATOR);
      // Choosing this item sends WM_SYSCOMMAND, not WM_COMMAND, so OnSysCommand handles it.
      pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu.c_str());
    }
  }

  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);
  return TRUE;  // the focus goes to the first tab stop: button 1000
}

void CWrenDlg::OnSysCommand(UINT nID, LPARAM lParam) {
  if (IsAboutCommand(nID)) {
    CAboutDlg dlgAbout;
    dlgAbout.DoModal();
  } else {
    CDialog::OnSysCommand(nID, lParam);
  }
}

void CWrenDlg::OnPaint() {
  // Leaves before a CPaintDC exists: its BeginPaint would validate the update region and leave the
  // default processing nothing to paint.
  if (!IsIconic()) {
    CDialog::OnPaint();
    return;
  }
  win::CPaintDC dc(this);
  SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
  const int cxIcon = GetSystemMetrics(SM_CXICON);
  const int cyIcon = GetSystemMetrics(SM_CYICON);
  RECT rect;
  GetClientRect(&rect);
  const PixelPoint origin = MinimisedIconOrigin(rect.right - rect.left, rect.bottom - rect.top, cxIcon, cyIcon);
  dc.DrawIcon(origin.x, origin.y, m_hIcon);
}

HCURSOR CWrenDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

void CWrenDlg::OnGetMachineCode() { GetDlgItem(IDC_MACHINE_CODE)->SetWindowText(BuildMachineCode().machine_code); }

void CWrenDlg::OnBuildEnvironmentPart() { BuildEnvironmentPart(); }

}  // namespace wren
