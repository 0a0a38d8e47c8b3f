#pragma once

#include "app/win32/framework/wnd.h"

namespace wren::win {

// A modal dialog made from a dialog template of the program's resources.
class CDialog : public CWnd {
 public:
  CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
  ~CDialog() override;

  // Creates the dialog, disables its owner, runs the modal loop until the dialog ends, and returns the end code
  // (-1 when the dialog cannot be created).
  virtual INT_PTR DoModal();
  void EndDialog(int nResult);

 protected:
  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();

  UINT m_nIDTemplate;
  CWnd* m_pParentWnd;

 private:
  static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
  HWND OwnerWindow() const;

  DECLARE_MESSAGE_MAP()
};

}  // namespace wren::win
