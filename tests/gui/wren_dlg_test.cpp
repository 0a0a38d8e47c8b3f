/*
 * Drives the main dialog and the About box with synthetic clicks and keys and checks the texts,
 * geometry, focus and results that follow. The fixture installs a FakePlatform before it builds
 * the dialog, so a press composes its code from scripted answers and can be compared with a fixed
 * string. The two parts of the code are also kept in the globals g_strHardwarePart and
 * g_strEnvironmentPart, which outlive a single test. Modal boxes are inspected from a timer, since
 * a box can hold its caller in an event loop until it closes.
 */
#include "app/qt/wren_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/qt/about_dlg.h"
#include "app/qt/dialog_font.h"
#include "app/shell/resource.h"
#include "app/shell/globals.h"
#include "tests/support/fake_platform.h"
#include "wren_version.h"

namespace wren {
namespace {

using testing::FakePlatform;

// The code for the answers FakePlatform gives unless a test changes them. The environment part
// starts at the hyphen: it is the "-QKWUKQUHKGSRKGMQKGKRU" that the hidden button's test expects.
constexpr const char* kFakeMachineCode = "FFKFFFFF000706C7417WAWCC4N7127456-QKWUKQUHKGSRKGMQKGKRU";

class MainDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    dlg.show();
    // Runs the event loop until the window is exposed or the wait times out. A fatal failure in
    // SetUp keeps the test body from running.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  }
  // The cast gives nullptr if the control is not a push button. The first test checks this for
  // both button ids.
  QPushButton* Button(int id) { return qobject_cast<QPushButton*>(dlg.GetDlgItem(id)); }
  QLineEdit* Edit() { return qobject_cast<QLineEdit*>(dlg.GetDlgItem(IDC_MACHINE_CODE)); }

  // Runs `inspect` on the modal dialog that `open` brings up, then closes it with `close`.
  bool WithModal(const std::function<void()>& open, const std::function<void(QWidget*)>& inspect) {
    bool seen = false;
    // Queued before open() is called, because open() may not return until the box is closed. The
    // timer then fires inside the event loop of the box, while the box is the active modal widget.
    QTimer::singleShot(0, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal != nullptr && modal != &dlg) {
        seen = true;
        inspect(modal);
        // `inspect` may have closed the box already.
        if (modal->isVisible()) {
          modal->close();
        }
      }
    });
    open();
    // If open() brought up no box, the timer may still be pending. It has to fire here, because
    // its lambda refers to locals that are gone once this function returns.
    QApplication::processEvents();
    return seen;
  }

  // The order of these three members matters. They are destroyed in reverse, so the dialog goes
  // first and the fake is still there while the other two are taken down.
  FakePlatform fake;
  ScopedPlatform installed{fake};
  CWrenDlg dlg;
};

TEST_F(MainDialog, ShowsTheTemplateControlsAndTexts) {
  EXPECT_EQ(dlg.windowTitle(), "Velkar");
  ASSERT_NE(Button(IDC_GET_MACHINE_CODE), nullptr);
  ASSERT_NE(Edit(), nullptr);
  ASSERT_NE(Button(IDC_BUILD_ENVIRONMENT), nullptr);
  EXPECT_EQ(Button(IDC_GET_MACHINE_CODE)->text(), "Velkar");
  EXPECT_TRUE(Button(IDC_GET_MACHINE_CODE)->isVisible());
  EXPECT_EQ(Button(IDC_BUILD_ENVIRONMENT)->text(), "Button2");
  EXPECT_FALSE(Button(IDC_BUILD_ENVIRONMENT)->isVisible());
  EXPECT_TRUE(Edit()->isVisible());
  EXPECT_TRUE(Edit()->text().isEmpty());
  EXPECT_FALSE(Edit()->isReadOnly());
  EXPECT_FALSE(dlg.windowIcon().isNull());
  // A Qt dialog can make the focused push button its default, so the focus moves to the edit box
  // before the two checks.
  Edit()->setFocus();
  EXPECT_FALSE(Button(IDC_GET_MACHINE_CODE)->isDefault()) << "no button is the default away from its focus";
  EXPECT_FALSE(Button(IDC_BUILD_ENVIRONMENT)->isDefault());
}

// Dialog units depend on the font, so pixel sizes differ between machines. The expected rectangles
// go through TemplateRect, which pins the template's numbers and not the pixels.
TEST_F(MainDialog, GeometryFollowsTheTemplateInDialogUnits) {
  const DialogBaseUnits units = DialogBaseUnitsOf(DialogFont());
  ASSERT_GT(units.average_char_width, 0);
  ASSERT_GT(units.char_height, 0);
  EXPECT_EQ(dlg.size(), TemplateRect(0, 0, 343, 43).size());
  EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize()) << "not resizable";
  EXPECT_EQ(Button(IDC_GET_MACHINE_CODE)->geometry(), TemplateRect(136, 22, 50, 14));
  EXPECT_EQ(Edit()->geometry(), TemplateRect(7, 7, 329, 14));
  EXPECT_EQ(Button(IDC_BUILD_ENVIRONMENT)->geometry(), TemplateRect(19, 22, 50, 14));
  const Qt::WindowFlags flags = dlg.windowFlags();
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
}

TEST_F(MainDialog, FocusStartsOnTheButtonAndTabGoesToTheEditBox) {
  EXPECT_EQ(QApplication::focusWidget(), Button(IDC_GET_MACHINE_CODE));
  // Each key goes to the widget that has the focus at that moment, so the second Tab starts from
  // the edit box and wraps round to the button.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), Edit());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), Button(IDC_GET_MACHINE_CODE)) << "the hidden button takes no focus";
}

TEST_F(MainDialog, PressShowsTheComposedCodeAndReplacesTheWholeText) {
  QTest::mouseClick(Button(IDC_GET_MACHINE_CODE), Qt::LeftButton);
  EXPECT_EQ(Edit()->text().toStdString(), kFakeMachineCode);

  Edit()->setFocus();
  QTest::keyClicks(Edit(), "typed by the user");
  // Makes sure the typing did change the box; otherwise the next press could not show that it
  // replaces the text.
  ASSERT_NE(Edit()->text().toStdString(), kFakeMachineCode);
  // Hour 19 means the offset -5. In the code below "-Q" becomes "--J", and everything around it
  // stays the same.
  fake.local_hour = 19;
  QTest::mouseClick(Button(IDC_GET_MACHINE_CODE), Qt::LeftButton);
  EXPECT_EQ(Edit()->text().toStdWString(), g_strHardwarePart + g_strEnvironmentPart);
  EXPECT_EQ(Edit()->text().toStdString(), "FFKFFFFF000706C7417WAWCC4N7127456--JKWUKQUHKGSRKGMQKGKRU");
  EXPECT_TRUE(dlg.isVisible());
}

// The press must not also end the dialog, as Enter does in the edit box.
TEST_F(MainDialog, EnterPressesTheFocusedButtonWithoutEndingTheDialog) {
  QTest::keyClick(Button(IDC_GET_MACHINE_CODE), Qt::Key_Return);
  EXPECT_EQ(Edit()->text().toStdString(), kFakeMachineCode);
  EXPECT_TRUE(dlg.isVisible());
}

TEST_F(MainDialog, HiddenButtonRebuildsTheEnvironmentPartAndChangesNothingOnScreen) {
  Edit()->setText("unchanged");
  // An earlier press may have left the right value in this global, and the test would then pass
  // even if the button did nothing.
  g_strEnvironmentPart.clear();
  Button(IDC_BUILD_ENVIRONMENT)->click();
  EXPECT_EQ(Edit()->text(), "unchanged");
  EXPECT_EQ(g_strEnvironmentPart, L"-QKWUKQUHKGSRKGMQKGKRU");
  EXPECT_EQ(fake.address_lookups, 1);
  EXPECT_EQ(fake.drive_reads, 0) << "the hardware is not read";
}

TEST_F(MainDialog, WindowMenuEndsWithASeparatorAndTheAboutItem) {
  const QList<QAction*> actions = dlg.GetSystemMenu()->actions();
  // Just the last two entries are pinned, and this check keeps both indexes valid.
  ASSERT_GE(actions.size(), 2);
  EXPECT_TRUE(actions[actions.size() - 2]->isSeparator());
  EXPECT_EQ(actions.back()->text(), QString::fromUtf8("关于 Wren(&A)..."));
}

TEST_F(MainDialog, AboutCommandsOpenTheAboutBoxAnyNumberOfTimes) {
  // Windows keeps the low four bits of a system command for itself, so they must be masked off:
  // 0x001F & 0xFFF0 = 0x0010. The repeated 0x0010 shows that the box opens again after it was
  // closed.
  for (const std::uint32_t command : {0x0010u, 0x001Fu, 0x0010u}) {
    const bool opened = WithModal([&] { dlg.OnSysCommand(command, 0); }, [&](QWidget* about) {
      EXPECT_NE(qobject_cast<CAboutDlg*>(about), nullptr);
      EXPECT_EQ(about->parentWidget(), &dlg) << "owned by the main dialog";
      EXPECT_TRUE(about->isModal()) << "the main dialog takes no input meanwhile";
    });
    EXPECT_TRUE(opened) << std::hex << command;
  }
  const bool about_item = WithModal([&] { dlg.GetSystemMenu()->actions().back()->trigger(); }, [](QWidget*) {});
  EXPECT_TRUE(about_item);
  EXPECT_TRUE(dlg.isVisible());
}

TEST_F(MainDialog, OtherSystemCommandsDoNotOpenTheAboutBox) {
  // 0xF010 has the same low byte as the About command, so a comparison of the low byte alone would
  // fail here.
  for (const std::uint32_t command : {0x0020u, 0xF020u, 0xF010u}) {
    EXPECT_FALSE(WithModal([&] { dlg.OnSysCommand(command, 0); }, [](QWidget*) {})) << std::hex << command;
    EXPECT_TRUE(dlg.isVisible());
  }
  dlg.OnSysCommand(0xF060, 0);
  EXPECT_FALSE(dlg.isVisible()) << "the close command ends the dialog";
}

TEST_F(MainDialog, EscapeEndsTheDialog) {
  QTest::keyClick(&dlg, Qt::Key_Escape);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

// The result tells the ways out apart: Enter in the edit box accepts, while Escape and the close
// box reject.
TEST_F(MainDialog, EnterInTheEditBoxEndsTheDialog) {
  Edit()->setFocus();
  QTest::keyClick(Edit(), Qt::Key_Return);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST_F(MainDialog, CloseBoxEndsTheDialog) {
  dlg.close();
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

TEST(AboutBox, ShowsIconNameVersionAndTheOkButton) {
  CAboutDlg about;
  EXPECT_EQ(about.windowTitle(), QString::fromUtf8("关于 Wren"));
  // The children are looked up by object name. A renamed one gives nullptr and ends the test at
  // the assertions below, before it is used.
  const auto* version = about.findChild<QLabel*>("version");
  const auto* description = about.findChild<QLabel*>("description");
  const auto* icon = about.findChild<QLabel*>("icon");
  const auto* ok = about.findChild<QPushButton*>("ok");
  ASSERT_NE(version, nullptr);
  ASSERT_NE(description, nullptr);
  ASSERT_NE(icon, nullptr);
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(version->text(), QString::fromUtf8("Wren，1.0 版")) << "the desktop program's own version";
  EXPECT_FALSE(description->text().isEmpty());
  EXPECT_FALSE(icon->pixmap().isNull());
  EXPECT_EQ(ok->text(), QString::fromUtf8("确定"));
  EXPECT_TRUE(ok->isDefault());
  // show() returns at once, where exec() would block, so the test itself can click the button and
  // then read the result.
  about.show();
  QTest::mouseClick(const_cast<QPushButton*>(ok), Qt::LeftButton);
  EXPECT_EQ(about.result(), QDialog::Accepted);
}

}  // namespace
}  // namespace wren
