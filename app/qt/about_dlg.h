#pragma once

#include <QDialog>

namespace wren {

// The About box: the icon, the program's name and version, one more line, and the button "确定".
class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace wren
