// The main window's open dialog on a managed desktop, used with keys and clicks: its preview button shows
// the glyph the program gives it, and a file name typed in full and Enter open the trace and leave
// nothing of the dialog behind (no name-completion popup over the main window).
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "../support/TempDir.h"
#include "../support/TypeText.h"
#include "app/files/TQtOpenDialog.h"
#include "app/main/sd_Main.h"
#include "ui/TPrompter.h"
#include "view/TOpenPreviewDialog.h"

namespace {

namespace fs = std::filesystem;

class OpenDialogDesktopTest : public testing::Test {
protected:
  void SetUp() override {
    std::ofstream(dir.File("quorvex.ini")) << "[common]\nloglevel=7\n[modules]\nauto=automat.so\n";
    fs::copy_file(fs::path(QV_BIN_DIR) / "automat.so", dir.Path() / "automat.so");
    std::ofstream(dir.File("trc_user.ini"))
        << "[preferences]\nRemindSave=0\nConfirmExit=0\nMaximizeNew=1\nCheckDevice=0\nKeepWorkDir=0\n";
    fs::create_directories(trace.parent_path());
    fs::copy_file(fs::path(QV_BIN_DIR) / "sample-1550.sor", trace);
  }

  std::unique_ptr<TfrmMain> Start() {
    auto window = std::make_unique<TfrmMain>(dir.Path().string());
    window->resize(1000, 700);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->FormActivate();
    QApplication::processEvents();
    return window;
  }
  // Ctrl+O on the focused widget; while the dialog runs, `whileOpen` is called once with it as
  // soon as the window manager made it the active window with the focus in its name field.
  static void PressOpen(TfrmMain& window, const std::function<void(TOpenPreviewDialog&, QLineEdit&)>& whileOpen) {
    bool done = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<TOpenPreviewDialog*>(QApplication::activeModalWidget());
      auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
      if (done || !dialog || !dialog->isActiveWindow() || !edit || edit->window() != dialog) return;
      done = true;
      // Posted, not run here: the keys may open windows this timer must not be inside of.
      QTimer::singleShot(0, dialog, [dialog, edit, whileOpen] { whileOpen(*dialog, *edit); });
    });
    poll.start(20);
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
    QTest::keyClick(focus, Qt::Key_O, Qt::ControlModifier);
    poll.stop();
    EXPECT_TRUE(done) << "the open dialog never had the focus";
  }
  // The pixels of an image that differ from its top-left corner.
  static int Marked(const QImage& image) {
    const QRgb background = image.pixel(0, 0);
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) != background;
    return n;
  }
  // The popups shown anywhere in the program (a completer's list is one).
  static QStringList VisiblePopups() {
    QStringList popups;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowType() == Qt::Popup) popups << w->metaObject()->className();
    return popups;
  }

  TTempDir dir;
  TRecordingPrompter prompter;
  const fs::path trace = dir.Path() / "traces" / "line.sor";
};

// The button in the description's corner carries the program's glyph and shows it while a file is
// selected, without the pointer over it.
TEST_F(OpenDialogDesktopTest, ThePreviewButtonShowsTheProgramsGlyph) {
  auto window = Start();
  QImage button;
  bool visible = false, hasGlyph = false, enabled = false;
  PressOpen(*window, [&](TOpenPreviewDialog& dialog, QLineEdit&) {
    // In the trace's folder, its file clicked in the list.
    dialog.setDirectory(QString::fromStdString(trace.parent_path().string()));
    auto* list = dialog.findChild<QListView*>("listView");
    QModelIndex item;
    const bool listed = list && QTest::qWaitFor([&] {
      const QModelIndex root = list->rootIndex();
      for (int row = 0; row < list->model()->rowCount(root); ++row)
        if (list->model()->index(row, 0, root).data().toString() == "line.sor") item = list->model()->index(row, 0, root);
      return item.isValid();
    }, 3000);
    if (!listed) {
      ADD_FAILURE() << "the file list never showed line.sor";
      dialog.reject();
      return;
    }
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(item).center());
    // The button is live once the folder's list has the file selected and its preview read.
    enabled = QTest::qWaitFor([&] { return dialog.Button->isEnabled(); }, 3000);
    visible = dialog.GetButtonVisible() && dialog.Button->isVisible();
    hasGlyph = !dialog.GetButtonGlyph().isNull();
    QCursor::setPos(dialog.mapToGlobal(QPoint(5, 5)));  // the pointer away from the button
    QTest::qWait(100);
    button = dialog.Button->grab().toImage();
    dialog.reject();
  });
  EXPECT_TRUE(enabled);
  EXPECT_TRUE(visible);
  EXPECT_TRUE(hasGlyph);
  ASSERT_FALSE(button.isNull());
  ASSERT_TRUE(button.save(QString::fromStdString(dir.File("button.png"))));
  EXPECT_GT(Marked(button), 20) << "the button is blank";
  EXPECT_EQ(window->TraceWindowCount(), 0);
}

// A full path typed into the name field and Enter: the trace opens, and the completion popup the
// typing brought up is gone with the dialog: no popup is left over the main window.
TEST_F(OpenDialogDesktopTest, ATypedPathAndEnterOpenTheTraceAndLeaveNoCompletionPopup) {
  auto window = Start();
  bool popupWhileTyping = false;
  PressOpen(*window, [&](TOpenPreviewDialog&, QLineEdit& edit) {
    TypeText(&edit, QString::fromStdString(trace.string()));
    // The completer lists the folder's names as they come in: its popup shows before Enter.
    popupWhileTyping =
        QTest::qWaitFor([&] { return edit.completer() && edit.completer()->popup()->isVisible(); }, 3000);
    QTest::keyClick(&edit, Qt::Key_Return);
  });
  EXPECT_TRUE(popupWhileTyping) << "the typing brought up no completion list";
  ASSERT_EQ(window->TraceWindowCount(), 1);
  QTest::qWait(500);  // what the folder model still reports arrives now
  EXPECT_TRUE(VisiblePopups().isEmpty()) << VisiblePopups().join(", ").toStdString();
  for (const TPromptRequest& r : prompter.requests) ADD_FAILURE() << r.caption.toStdString() << ": " << r.text.toStdString();
}

}  // namespace
