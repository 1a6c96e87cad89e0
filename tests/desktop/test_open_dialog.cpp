// The main window's open dialog on a managed desktop, used with keys and clicks: its preview button shows
// the glyph the program gives it, the preview follows a name typed into the name field as it follows a
// click in the list, and a file name typed in full and Enter open the trace and leave nothing of the
// dialog behind (no name-completion popup over the main window).
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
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
    std::ofstream(dir.File("quorvex.ini"))
        << "[common]\nloglevel=7\n[modules]\nauto=automat.so\ninfo=tracecardlib.so\n";
    for (const char* module : {"automat.so", "tracecardlib.so"})
      fs::copy_file(fs::path(QV_BIN_DIR) / module, dir.Path() / module);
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
  // Runs xdotool with `args`: the events it makes go through the X server to the window the window
  // manager focuses, as a user's do. It runs to its end before the program reads those events.
  static void Xdo(const QStringList& args) {
    QProcess xdo;
    xdo.start("xdotool", args);
    ASSERT_TRUE(xdo.waitForFinished(10000)) << "xdotool did not finish";
    ASSERT_EQ(xdo.exitCode(), 0) << xdo.readAllStandardError().toStdString();
    QTest::qWait(150);
  }
  // A left click with the pointer at `at` of `widget`.
  static void Click(QWidget* widget, QPoint at) {
    const QPoint screen = widget->mapToGlobal(at);
    Xdo({"mousemove", QString::number(screen.x()), QString::number(screen.y()), "click", "1"});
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

// What the preview area shows at one moment: the button's state, the description and the picture
// as drawn on the screen.
struct TPreviewSeen {
  bool button = false;
  QString description;
  QImage picture;
};

// The preview, its description and the button follow the name in the field, typed as well as
// clicked: one file clicked in the list, then a name that is no file typed over it (all three
// cleared, the button off), then another file's name typed (its preview, and the button shows
// that file's information, not the clicked one's).
TEST_F(OpenDialogDesktopTest, ThePreviewFollowsTheNameTypedIntoTheField) {
  fs::copy_file(fs::path(QV_BIN_DIR) / "sample-1310.sor", trace.parent_path() / "other.sor");
  auto window = Start();
  TPreviewSeen clicked, missing, typed;
  QString information;  // the caption of the window the button opened
  QTimer answer;        // closes that window once it is up
  QObject::connect(&answer, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal->objectName() != "frmTracecard") return;
    information = modal->windowTitle();
    static_cast<QDialog*>(modal)->reject();
  });
  answer.start(50);
  PressOpen(*window, [&](TOpenPreviewDialog& dialog, QLineEdit& edit) {
    auto look = [&dialog](TPreviewSeen& seen) {
      seen.button = dialog.Button->isEnabled();
      seen.description = dialog.GetFileDescription();
      seen.picture = dialog.GetPaintBox()->grab().toImage();
    };
    dialog.setDirectory(QString::fromStdString(trace.parent_path().string()));
    // The file view the dialog shows (the list or the details, as the user's dialog settings say),
    // once both files are in it and stay in their rows (the folder model reports them as it reads
    // the folder and sorts them later); then line.sor clicked where it then stands.
    QAbstractItemView* files = nullptr;
    for (const char* name : {"listView", "treeView"})
      if (auto* view = dialog.findChild<QAbstractItemView*>(name); view && view->isVisible()) files = view;
    auto rowOf = [&](const QString& name) {
      const QModelIndex root = files->rootIndex();
      for (int row = 0; row < files->model()->rowCount(root); ++row)
        if (files->model()->index(row, 0, root).data().toString() == name) return row;
      return -1;
    };
    int settled = -1;
    const bool listed = files && QTest::qWaitFor([&] {
      const int rows = rowOf("line.sor") * 10 + rowOf("other.sor");
      const bool same = rowOf("line.sor") >= 0 && rowOf("other.sor") >= 0 && rows == settled;
      settled = rows;
      QTest::qWait(200);
      return same;
    }, 5000);
    if (!listed) {
      ADD_FAILURE() << "the file view never showed line.sor and other.sor in place";
      dialog.reject();
      return;
    }
    Click(files->viewport(), files->visualRect(files->model()->index(rowOf("line.sor"), 0, files->rootIndex())).center());
    (void)QTest::qWaitFor([&] { return dialog.Button->isEnabled(); }, 3000);
    look(clicked);

    // Into the name field, its text selected and typed over.
    Click(&edit, edit.rect().center());
    Xdo({"key", "ctrl+a"});
    Xdo({"type", "--delay", "30", "nothere.sor"});
    QTest::qWait(300);
    look(missing);

    Xdo({"key", "ctrl+a"});
    Xdo({"type", "--delay", "30", "other.sor"});
    (void)QTest::qWaitFor([&] { return dialog.Button->isEnabled(); }, 3000);
    QTest::qWait(300);
    look(typed);

    // The completion list the typing brought up closes with a click beside it, as a user's would.
    if (edit.completer() && edit.completer()->popup()->isVisible()) {
      Click(dialog.StaticText, QPoint(10, 10));
      (void)QTest::qWaitFor([&] { return !edit.completer()->popup()->isVisible(); }, 2000);
    }
    if (dialog.Button->isEnabled()) {
      Click(dialog.Button, dialog.Button->rect().center());
      (void)QTest::qWaitFor([&] { return !information.isEmpty(); }, 5000);
    }
    dialog.reject();
  });
  answer.stop();
  for (const auto& [name, seen] : {std::pair<const char*, TPreviewSeen*>{"clicked", &clicked}, {"missing", &missing},
                                   {"typed", &typed}})
    EXPECT_TRUE(seen->picture.save(QString::fromStdString(dir.File(std::string(name) + ".png")))) << name;

  // Clicked: the 1550 nm trace.
  EXPECT_TRUE(clicked.button);
  EXPECT_TRUE(clicked.description.contains("1550")) << clicked.description.toStdString();
  EXPECT_GT(Marked(clicked.picture), 100) << "the clicked file's preview is blank";
  // A name that is no file: nothing previewed, nothing to show information of.
  EXPECT_FALSE(missing.button);
  EXPECT_TRUE(missing.description.isEmpty()) << missing.description.toStdString();
  EXPECT_EQ(Marked(missing.picture), 0) << "a picture stays for a name that is no file";
  // Another file's name typed: that file, the 1310 nm trace.
  EXPECT_TRUE(typed.button);
  EXPECT_TRUE(typed.description.contains("1310")) << typed.description.toStdString();
  EXPECT_FALSE(typed.description.contains("1550")) << typed.description.toStdString();
  EXPECT_GT(Marked(typed.picture), 100) << "the typed file's preview is blank";
  EXPECT_EQ(information, "Information - [other.sor]");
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
