#include "app/win32/framework/dialog.h"

#include "app/win32/framework/win_app.h"

namespace wren::win {

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog() = default;

HWND CDialog::OwnerWindow() const {
  if (m_pParentWnd != nullptr) {
    return m_pParentWnd->m_hWnd;
  }
  // Without a parent the application's main window owns the dialog, unless this dialog is that window.
  const CWinApp* app = AfxGetApp();
  if (app != nullptr && app->m_pMainWnd != nullptr && app->m_pMainWnd != this && IsWindow(app->m_pMainWnd->m_hWnd)) {
    return app->m_pMainWnd->m_hWnd;
  }
  return nullptr;
}

INT_PTR CDialog::DoModal() {
  const INT_PTR result = DialogBoxParamW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(m_nIDTemplate), OwnerWindow(),
                                         &CDialog::DialogProc, reinterpret_cast<LPARAM>(this));
  m_hWnd = nullptr;
  ForgetChildren();
  return result;
}

void CDialog::EndDialog(int nResult) { ::EndDialog(m_hWnd, nResult); }

BOOL CDialog::OnInitDialog() { return TRUE; }

void CDialog::OnOK() { EndDialog(IDOK); }

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

namespace {

// Messages whose result a dialog procedure returns itself rather than through DWLP_MSGRESULT.
bool ReturnsResultDirectly(UINT message) {
  switch (message) {
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
    case WM_INITDIALOG:
      return true;
    default:
      return false;
  }
}

}  // namespace

INT_PTR CALLBACK CDialog::DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* dialog = reinterpret_cast<CDialog*>(lParam);
    SetWindowLongPtrW(hWnd, DWLP_USER, lParam);
    dialog->m_hWnd = hWnd;
    // Templates that ask for no position of their own are centred, over the owner or on the screen.
    if ((GetWindowLongW(hWnd, GWL_STYLE) & (DS_CENTER | DS_CENTERMOUSE | DS_ABSALIGN)) == 0) {
      dialog->CenterWindow();
    }
    return dialog->OnInitDialog();
  }
  auto* dialog = reinterpret_cast<CDialog*>(GetWindowLongPtrW(hWnd, DWLP_USER));
  if (dialog == nullptr) {
    return FALSE;
  }
  LRESULT result = 0;
  bool handled = dialog->DispatchToMap(message, wParam, lParam, result);
  // Commands the dialog does not handle go on to the application, as menu and help commands do.
  if (!handled && message == WM_COMMAND && AfxGetApp() != nullptr) {
    handled = AfxGetApp()->DispatchToMap(message, wParam, lParam, result);
  }
  if (!handled) {
    return FALSE;
  }
  if (ReturnsResultDirectly(message)) {
    return static_cast<INT_PTR>(result);
  }
  SetWindowLongPtrW(hWnd, DWLP_MSGRESULT, result);
  return TRUE;
}

}  // namespace wren::win
