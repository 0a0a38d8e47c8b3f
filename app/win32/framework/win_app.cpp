#include "app/win32/framework/win_app.h"

namespace wren::win {
namespace {

CWinApp* g_current_app = nullptr;

}  // namespace

CWinApp::CWinApp(const wchar_t* lpszAppName) : m_pszAppName(lpszAppName) { g_current_app = this; }

CWinApp::~CWinApp() {
  if (g_current_app == this) {
    g_current_app = nullptr;
  }
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::Run() {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return ExitInstance();
}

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
  if (!app->InitInstance()) {
    return app->ExitInstance();
  }
  return app->Run();
}

}  // namespace wren::win
