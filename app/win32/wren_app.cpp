/*
 * Registers the common control classes, then stays inside the main dialog's modal loop until that
 * dialog ends.
 */
#include "app/win32/wren_app.h"

#include <commctrl.h>

#include "app/win32/wren_dlg.h"

namespace wren {

BEGIN_MESSAGE_MAP(CWrenApp, win::CWinApp)
ON_COMMAND(win::ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

CWrenApp::CWrenApp() = default;

BOOL CWrenApp::InitInstance() {
  INITCOMMONCONTROLSEX InitCtrls;
  InitCtrls.dwSize = sizeof(InitCtrls);
  InitCtrls.dwICC = ICC_WIN95_CLASSES;
  InitCommonControlsEx(&InitCtrls);

  CWinApp::InitInstance();
  SetRegistryKey(L"应用程序向导生成的本地应用程序");

  CWrenDlg dlg;
  m_pMainWnd = &dlg;
  const INT_PTR nResponse = dlg.DoModal();
  (void)nResponse;
  // The dialog is a local object, so the pointer must not outlive this function.
  m_pMainWnd = nullptr;
  // No message loop follows: the program ends with the dialog.
  return FALSE;
}

}  // namespace wren
