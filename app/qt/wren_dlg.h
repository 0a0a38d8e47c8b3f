#pragma once

#include <QDialog>
#include <QIcon>
#include <cstdint>

class QLineEdit;
class QMenu;
class QPushButton;

namespace wren {

// The main dialog: the button that shows the machine code, the edit box it goes into, and the hidden button
// that rebuilds the environment part alone.
class CWrenDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CWrenDlg(QWidget* parent = nullptr);

  // The control with a template number (1000, 1001, 1002), or nullptr.
  QWidget* GetDlgItem(int id) const;

  // The window menu: on Linux the window manager owns the title-bar menu, so the dialog's own menu opens from a
  // right click on the dialog. It ends with a separator and the About item.
  QMenu* GetSystemMenu() const { return m_systemMenu; }

  // A command of the window menu: the About command opens the About box, close ends the dialog.
  void OnSysCommand(std::uint32_t command, std::intptr_t parameter);

  void OnGetMachineCode();
  void OnBuildEnvironmentPart();

 protected:
  bool OnInitDialog();
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QIcon m_hIcon;
  QPushButton* m_getMachineCode = nullptr;
  QLineEdit* m_machineCode = nullptr;
  QPushButton* m_buildEnvironment = nullptr;
  QMenu* m_systemMenu = nullptr;
};

}  // namespace wren
