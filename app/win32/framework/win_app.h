#pragma once

#include <windows.h>

#include "app/win32/framework/cmd_target.h"
#include "app/win32/framework/wnd.h"

namespace wren::win {

inline constexpr UINT ID_HELP = 0xE146;

// The application object. Constructing it makes it the current application; the entry point calls its
// InitInstance, which runs the program's main dialog, and then its ExitInstance. There is no message loop of the
// application's own: each modal dialog runs its own.
class CWinApp : public CCmdTarget {
 public:
  CWinApp();
  ~CWinApp() override;

  virtual BOOL InitInstance();
  virtual int ExitInstance();

  // Icon nIDResource of the program's resources at the system's large icon size, or nullptr.
  HICON LoadIcon(UINT nIDResource) const;
  // Records the key under which profile settings would be kept; the program keeps none.
  void SetRegistryKey(const wchar_t* lpszRegistryKey);

  CWnd* m_pMainWnd = nullptr;  // the owner of dialogs that have no parent of their own
  const wchar_t* m_pszRegistryKey = nullptr;  // recorded only: the program keeps no settings

 protected:
  // The Help command: the program has no help content, so there is nothing to show.
  void OnHelp();
};

CWinApp* AfxGetApp();
HINSTANCE AfxGetInstanceHandle();

// The program's life: InitInstance, then ExitInstance; the result is the exit code.
int AfxWinMain();

}  // namespace wren::win
