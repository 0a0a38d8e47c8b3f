#include "app/qt/wren_dlg.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include "app/qt/about_dlg.h"
#include "app/qt/dialog_font.h"
#include "app/shell/dialog_geometry.h"
#include "app/shell/resource.h"
#include "app/shell/globals.h"

namespace wren {
namespace {

constexpr std::uint32_t kCloseCommand = 0xF060;
constexpr char kControlId[] = "controlId";

QPushButton* MakeButton(QWidget* parent, int id, const char* text, int x, int y) {
  auto* button = new QPushButton(QString::fromUtf8(text), parent);
  button->setProperty(kControlId, id);
  button->setGeometry(TemplateRect(x, y, WREN_BUTTON_CX, WREN_BUTTON_CY));
  // No button is ever the default: Enter presses the focused button, and anywhere else it ends the dialog
  // (keyPressEvent). The toolkit's automatic default would otherwise catch Enter in the edit box.
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

}  // namespace

CWrenDlg::CWrenDlg(QWidget* parent) : QDialog(parent), m_hIcon(ProgramIcon()) {
  setFont(DialogFont());
  setWindowTitle(QStringLiteral(WREN_DLG_CAPTION));
  // A fixed frame with a close box: no minimise or maximise box, not resizable.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(TemplateRect(0, 0, WREN_DLG_CX, WREN_DLG_CY).size());

  // Template order, which is also the tab order: button 1000, edit box 1001, hidden button 1002.
  m_getMachineCode = MakeButton(this, IDC_GET_MACHINE_CODE, WREN_GET_CODE_TEXT, WREN_GET_CODE_X, WREN_GET_CODE_Y);
  m_machineCode = new QLineEdit(this);
  m_machineCode->setProperty(kControlId, IDC_MACHINE_CODE);
  m_machineCode->setGeometry(TemplateRect(WREN_EDIT_X, WREN_EDIT_Y, WREN_EDIT_CX, WREN_EDIT_CY));
  m_buildEnvironment =
      MakeButton(this, IDC_BUILD_ENVIRONMENT, WREN_BUILD_ENV_TEXT, WREN_BUILD_ENV_X, WREN_BUILD_ENV_Y);
  m_buildEnvironment->hide();
  setTabOrder(m_getMachineCode, m_machineCode);
  setTabOrder(m_machineCode, m_buildEnvironment);

  connect(m_getMachineCode, &QPushButton::clicked, this, &CWrenDlg::OnGetMachineCode);
  connect(m_buildEnvironment, &QPushButton::clicked, this, &CWrenDlg::OnBuildEnvironmentPart);

  OnInitDialog();
}

bool CWrenDlg::OnInitDialog() {
  m_systemMenu = new QMenu(this);
  QAction* close = m_systemMenu->addAction(QString::fromUtf8("关闭(&C)"));
  connect(close, &QAction::triggered, this, [this] { OnSysCommand(kCloseCommand, 0); });
  const QString strAboutMenu = QString::fromUtf8(WREN_ABOUT_MENU_TEXT);
  if (!strAboutMenu.isEmpty()) {
    m_systemMenu->addSeparator();
    QAction* about = m_systemMenu->addAction(strAboutMenu);
    connect(about, &QAction::triggered, this, [this] { OnSysCommand(IDM_ABOUTBOX, 0); });
  }
  setWindowIcon(m_hIcon);
  m_getMachineCode->setFocus();
  return true;
}

QWidget* CWrenDlg::GetDlgItem(int id) const {
  for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (child->property(kControlId).toInt() == id && child->property(kControlId).isValid()) {
      return child;
    }
  }
  return nullptr;
}

void CWrenDlg::OnSysCommand(std::uint32_t command, std::intptr_t /*parameter*/) {
  if (IsAboutCommand(command)) {
    CAboutDlg dlgAbout(this);
    dlgAbout.exec();
  } else if ((command & 0xFFF0) == kCloseCommand) {
    reject();
  }
}

void CWrenDlg::OnGetMachineCode() {
  m_machineCode->setText(QString::fromStdWString(BuildMachineCode().machine_code));
}

void CWrenDlg::OnBuildEnvironmentPart() { BuildEnvironmentPart(); }

void CWrenDlg::contextMenuEvent(QContextMenuEvent* event) {
  m_systemMenu->exec(event->globalPos());
  event->accept();
}

void CWrenDlg::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (!enter || (event->modifiers() != Qt::NoModifier && event->modifiers() != Qt::KeypadModifier)) {
    QDialog::keyPressEvent(event);
    return;
  }
  // Enter presses the focused push button; while no push button has the focus it ends the dialog, as the OK
  // command does.
  if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
    button->click();
  } else {
    accept();
  }
}

}  // namespace wren
