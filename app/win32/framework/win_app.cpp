#include "app/win32/framework/win_app.h"

namespace wren::win {
namespace {

CWinApp* g_current_app = nullptr;

}  // namespace

CWinApp::CWinApp() { g_current_app = this; }

CWinApp::~CWinApp() {
  if (g_current_app == this) {
    g_current_app = nullptr;
  }
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return 0; }

HICON CWinApp::LoadIcon(UINT nIDResource) const {
  return LoadIconW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(nIDResource));
}

void CWinApp::SetRegistryKey(const wchar_t* lpszRegistryKey) { m_pszRegistryKey = lpszRegistryKey; }

void CWinApp::OnHelp() {}

CWinApp* AfxGetApp() { return g_current_app; }

HINSTANCE AfxGetInstanceHandle() { return GetModuleHandleW(nullptr); }

int AfxWinMain() {
  CWinApp* app = AfxGetApp();
  if (app == nullptr) {
    return -1;
  }
  // InitInstance returns false once the main dialog has ended: the program has nothing left to run.
  app->InitInstance();
  return app->ExitInstance();
}

}  // namespace wren::win
