// The instrument windows on a managed desktop: the connection window comes up centred on the
// screen whatever its owner's place; the set-up window's refusals of OK are plain notices with
// no icon; the boxes of a failing transfer, shown while the measurement goes on, stay above the
// program's windows after the measurement's own error box closes and the main window is clicked.
// Keys and clicks go through the X server (xdotool); the window manager's stacking is read from
// the root window (_NET_CLIENT_LIST_STACKING), and the screen is grabbed into the test's folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <fstream>
#include <memory>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/config/TLenUnit.h"
#include "instrument/TArrayParameters.h"
#include "app/main/sd_Main.h"
#include "instrument/windows/sd_Conn.h"
#include "instrument/windows/sd_SetV1.h"
#include "tests/desktop/DesktopInput.h"
#include "tests/instwindows/SetupFixture.h"
#include "tests/support/TempDir.h"
#include "ui/TPrompter.h"

namespace {

using desktop_test::Xdo;
void Settle() { desktop_test::SettleInput(); }

void ClickAt(QPoint screen) {
  Xdo({"mousemove", QString::number(screen.x()), QString::number(screen.y()), "click", "1"});
}

// The managed windows from the bottom of the stack to its top, as the window manager says.
std::vector<WId> Stacking() {
  QProcess xprop;
  xprop.start("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
  EXPECT_TRUE(xprop.waitForFinished(5000));
  const QString out = QString::fromLatin1(xprop.readAllStandardOutput());
  std::vector<WId> ids;
  const qsizetype hash = out.indexOf('#');
  if (hash < 0) return ids;
  for (const QString& item : out.mid(hash + 1).split(',', Qt::SkipEmptyParts)) {
    bool ok = false;
    const WId id = item.trimmed().toULongLong(&ok, 16);
    if (ok) ids.push_back(id);
  }
  return ids;
}
int StackPlace(const std::vector<WId>& stack, const QWidget* w) {
  const auto at = std::find(stack.begin(), stack.end(), w->winId());
  return at == stack.end() ? -1 : static_cast<int>(at - stack.begin());
}

QImage GrabScreen(const TTempDir& dir, const std::string& name) {
  const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
  EXPECT_TRUE(image.save(QString::fromStdString(dir.File(name)), "PNG"));
  return image;
}

// Pixels of a box's grab, left of its text, that differ from the box's background: an icon's
// ink (none for a box without icon).
int InkLeftOfText(QMessageBox& box, const TTempDir& dir, const std::string& name) {
  const QImage image = box.grab().toImage();
  EXPECT_TRUE(image.save(QString::fromStdString(dir.File(name)), "PNG"));
  const auto* text = box.findChild<QLabel*>("qt_msgbox_label");
  if (!text) {
    ADD_FAILURE() << "no text label";
    return -1;
  }
  const QRect area(0, 0, text->geometry().left(), std::max(text->geometry().bottom(), 40));
  const QRgb background = image.pixel(1, 1);
  int ink = 0;
  for (int y = area.top(); y <= area.bottom() && y < image.height(); ++y)
    for (int x = area.left(); x < area.right(); ++x) ink += image.pixel(x, y) != background;
  return ink;
}

// While the modal box `shown` runs its loop: once a message box is the modal window, `look`
// sees it, then Return is pressed through the X server to close it.
struct ModalBoxWatch {
  explicit ModalBoxWatch(std::function<void(QMessageBox&)> look) : look_(std::move(look)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isActiveWindow() || handled_) return;
      handled_ = true;
      look_(*box);
      Xdo({"key", "Return"});
      handled_ = false;
      ++seen;
    });
    timer_.start(100);
  }
  int seen = 0;

private:
  std::function<void(QMessageBox&)> look_;
  QTimer timer_;
  bool handled_ = false;
};

// ---- the connection window ----

// Its owner sits at the screen's top left corner; a dialog's default place (over its owner)
// would be far from the middle of the screen.
TEST(InstrumentWindows, TheConnectionWindowComesUpCentredOnTheScreen) {
  TTempDir dir;
  QMainWindow owner;
  owner.setGeometry(0, 0, 420, 300);
  owner.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
  TfrmConnection window(&owner, nullptr, nullptr);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // The window manager has put its frame around it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.frameGeometry().height() > window.height(); }));
  Settle();
  const QRect screen = window.screen()->availableGeometry();
  const QRect frame = window.frameGeometry();
  const QPoint off = frame.center() - screen.center();
  // Within the frame's own width: the title bar is not counted the same by every placement.
  const int slackX = frame.width() - window.width() + 2, slackY = frame.height() - window.height() + 2;
  EXPECT_LE(std::abs(off.x()), slackX) << "frame at " << frame.x() << "," << frame.y();
  EXPECT_LE(std::abs(off.y()), slackY) << "frame at " << frame.x() << "," << frame.y();
  // The screen shows it there: its cancel button's face at the middle of the screen's width.
  const QImage shot = GrabScreen(dir, "connection.png");
  const QPoint button = window.btnCancel->mapToGlobal(window.btnCancel->rect().center());
  EXPECT_EQ(shot.pixel(button), window.btnCancel->grab().toImage().pixel(window.btnCancel->rect().center()));
  EXPECT_LE(std::abs(button.x() - screen.center().x()), slackX);
}

// ---- the set-up window's refusals ----

class SetupRefusals : public instwin_test::SetupFolder {
public:
  void SetUp() override {
    // A main window shown by an earlier test took the program's distance unit object with it.
    if (!g_LenUnit) {
      units.LoadNames();
      g_LenUnit = &units;
    }
    Make(500, "SM/1.31/1.55/1.625", {60, 60, 5});
    TPrompter::Install(nullptr);  // real boxes; the fixture's recorder is put back at its end
  }
  void TearDown() override {
    if (g_LenUnit == &units) g_LenUnit = nullptr;
  }
  TLenUnit units;
};

// OK with no wavelength chosen, then with a section shorter than 100 m: each refusal is a box
// captioned "!" without icon (its grab has no ink left of the text, where the information box
// of the same prompter has its icon), closed with Return, and the window stays open.
TEST_F(SetupRefusals, TheRefusalsOfOkShowNoIcon) {
  Write("device.ini", "[MAIN]\nOMID=SM/1.31/1.55/1.625\nLaserName=SM1.31\n");
  TfrmMeasSetupVel w(nullptr, otdr.get());
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  struct Seen {
    QString text, caption;
    QMessageBox::Icon icon;
    int ink;
  };
  std::vector<Seen> seen;
  {
    ModalBoxWatch watch([&](QMessageBox& box) {
      seen.push_back(Seen{box.text(), box.windowTitle(), box.icon(),
                          InkLeftOfText(box, dir, "box" + std::to_string(seen.size()) + ".png")});
    });
    auto clickOk = [&] { ClickAt(w.btnOk->mapToGlobal(w.btnOk->rect().center())); };
    clickOk();
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.seen == 1; }, 5000)) << "no box";
    // A short section on a disabled wavelength.
    w.WavelengthBoxes[0]->setChecked(true);
    w.Table(1).L1 = 2;
    w.Table(1).L2 = 2.05;
    Settle();
    clickOk();
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.seen == 2; }, 5000)) << "no second box";
  }
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].text, "There is no selected wavelength.");
  EXPECT_EQ(seen[1].text, "Too small distance between L1 and L2.");
  for (const Seen& s : seen) {
    EXPECT_EQ(s.caption, "!");
    EXPECT_EQ(s.icon, QMessageBox::NoIcon) << s.text.toStdString();
    EXPECT_EQ(s.ink, 0) << s.text.toStdString() << ": something drawn where an icon goes";
  }
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(Exists("meas.ini"));

  // The same look at an information box finds its icon.
  int infoInk = 0;
  ModalBoxWatch info([&](QMessageBox& box) { infoInk = InkLeftOfText(box, dir, "information.png"); });
  QTimer::singleShot(0, [&] { TPrompter::Information(&w, "There is no selected wavelength.", "!"); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return info.seen == 1; }, 5000));
  EXPECT_GT(infoInk, 20);
}

// ---- the boxes of a failing transfer ----

// A measurement thread whose USB reads fail: 13 module boxes, then its own error box "Code: 1",
// modal. The user closes that one with Return and clicks the main window (its Stop button, say):
// every module box is still above the main window in the window manager's stack, the screen
// shows the topmost one where it lies, and a click on it and Return close it.
TEST(InstrumentWindows, TransferBoxesStayAboveTheMainWindow) {
  TTempDir dir;
  std::ofstream(dir.File("quorvex.ini")) << "[common]\nloglevel=7\n[modules]\nauto=missing.so\n";
  std::ofstream(dir.File("trc_user.ini")) << "[preferences]\nCheckDevice=0\nConfirmExit=0\nRemindSave=0\n";
  std::unique_ptr<TfrmMain> window;
  {
    TRecordingPrompter quiet;  // the missing analysis module's box at the first activation
    window = std::make_unique<TfrmMain>(dir.Path().string());
    window->setGeometry(0, 0, 1100, 850);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->FFirstActivation == 0; }));
  }
  TfrmMain& main = *window;
  ModalBoxWatch codeBox([](QMessageBox& box) { EXPECT_EQ(box.text(), "Code: 1"); });
  std::thread worker([] {
    for (int k = 0; k < 13; ++k) QvHostMessage("Input/Output Error", "GetLastError", 0);
    TPrompter::Error(nullptr, "Code: 1", "Error!");
  });
  worker.join();
  ASSERT_TRUE(QTest::qWaitFor([&] { return codeBox.seen == 1; }, 8000)) << "no Code: 1 box";
  Settle();
  std::vector<QMessageBox*> boxes;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible() && b->windowTitle() == "GetLastError")
      boxes.push_back(b);
  ASSERT_EQ(boxes.size(), 13u);
  // The main window clicked far from the boxes.
  ClickAt(main.mapToGlobal(QPoint(30, main.height() - 30)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return main.isActiveWindow(); }, 3000));
  Settle();
  const std::vector<WId> stack = Stacking();
  const int mainAt = StackPlace(stack, &main);
  ASSERT_GE(mainAt, 0) << "the main window is not in the stacking list";
  QMessageBox* top = nullptr;
  int topAt = -1;
  for (QMessageBox* b : boxes) {
    const int at = StackPlace(stack, b);
    EXPECT_GT(at, mainAt) << "a box is under the main window";
    if (at > topAt) topAt = at, top = b;
  }
  ASSERT_NE(top, nullptr);
  // What the screen shows at the topmost box is that box, not the main window.
  const QImage shot = GrabScreen(dir, "boxes.png");
  const QImage face = top->grab().toImage();
  const QPoint origin = top->mapToGlobal(QPoint(0, 0));
  // The box's ink (its text, icon and button), where the plain faces of two windows cannot agree
  // by chance.
  const QRgb background = face.pixel(1, 1);
  int same = 0, ink = 0;
  for (int y = 0; y < face.height(); ++y)
    for (int x = 0; x < face.width(); ++x)
      if (face.pixel(x, y) != background) {
        ++ink;
        same += shot.pixel(origin + QPoint(x, y)) == face.pixel(x, y);
      }
  ASSERT_GT(ink, 100);
  EXPECT_GT(same, ink * 9 / 10) << same << " of " << ink << " pixels of the box's ink on the screen";
  // The user comes to it: a click on its text and Return close it, and it goes away.
  QPointer<QMessageBox> clicked = top;
  const auto* text = top->findChild<QLabel*>("qt_msgbox_label");
  ASSERT_NE(text, nullptr);
  ClickAt(text->mapToGlobal(text->rect().center()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return clicked && clicked->isActiveWindow(); }, 3000));
  Xdo({"key", "Return"});
  EXPECT_TRUE(QTest::qWaitFor([&] { return clicked.isNull(); }, 3000)) << "Return did not close the box";
  for (QMessageBox* b : boxes)
    if (b != top) b->close();
  QApplication::processEvents();
}

}  // namespace
