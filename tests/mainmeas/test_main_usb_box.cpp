// A USB instrument whose reads fail while a measurement runs: the transport's "GetLastError"
// box comes up owned by no window and blocks nothing, so the main window (Stop included)
// stays usable while the box waits for the user. The instrument is reached as the program
// reaches it: usbscout as the link module on the fake USB backend, a simulated instrument
// behind it, the scripted measurement module reading through the port it was handed, and
// real message boxes.
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QWindow>

#include <chrono>
#include <filesystem>

#include "MainMeasFixture.h"
#include "platform/UsbBackend.h"
#include "sim/IdentDevice.h"
#include "tests/support/FakeUsbBackend.h"
#include "ui/TPrompter.h"

using namespace mainmeas_test;

namespace {

// The real message boxes in force for the length of a scope, then the previous prompter.
class RealBoxes {
public:
  explicit RealBoxes(TPrompter& previous) : previous_(previous) { TPrompter::Install(&boxes_); }
  ~RealBoxes() { TPrompter::Install(&previous_); }

private:
  TMessageBoxPrompter boxes_;
  TPrompter& previous_;
};

// The visible top-level box with that caption, if any.
QMessageBox* ShownBox(const QString& caption) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->windowTitle() == caption) return box;
  return nullptr;
}

class MainUsbBoxTest : public MainMeasFixture {
public:
  void SetUp() override {
    MainMeasFixture::SetUp();
    if (HasFatalFailure()) return;
    // usbscout as the link module of port type "usb" (a file of its own name: link.so is
    // the scripted one, already loaded), looking for the fake's devices.
    std::filesystem::copy_file(QV_USBSCOUT_FILE, Path("usblink.so"));
    std::string settings = QuorvexIni();
    settings.replace(settings.find("usb=link.so"), 11, "usb=usblink.so");
    WriteFile("quorvex.ini", settings + "[usb]\r\nDeviceVendorId=0x1234\r\nDeviceProductId=0x5678\r\n");
    instrument.DevType = 500;
    usb.Add("usb:1-1", "", &instrument);
    SetDefaultUsbBackend(&usb);
  }
  void TearDown() override {
    MainMeasFixture::TearDown();  // the window goes first: it closes the port
    SetDefaultUsbBackend(nullptr);
  }
  // Runs the window thread's events and hand-overs until ready, at most `limit`.
  static bool ServeFor(const std::function<bool()>& ready, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!ready() && std::chrono::steady_clock::now() < until) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      THandOver::ServeFor(std::chrono::milliseconds(5));
    }
    return ready();
  }

  FakeUsbBackend usb;
  TIdentDevice instrument;
};

TEST_F(MainUsbBoxTest, AFailedReadShowsAnOwnerlessBoxAndStopStillEndsTheMeasurement) {
  WriteDeviceFile("SM/1.55", {"SM/1.55"});
  Open();
  ASSERT_NE(window->DeviceObject(), nullptr);
  ASSERT_EQ(measure.Get("initdevice.port"), 1);
  ASSERT_EQ(usb.OpenCount(), 1) << "connected through the USB transport";

  RealBoxes boxes(prompter);
  usb.Devices.front().ReadFails = true;
  usb.Devices.front().ReadFailure = "Input/Output Error";
  measure.Set("step.endless", 1);
  measure.Set("port.reads", 1);  // one step reads from the instrument (and fails)

  // A person at the screen: once the box is up, goes back to the main window and presses
  // Esc (Stop) there, leaving the box for later. A box that holds the main window is closed
  // after a while, so that the run can end either way.
  QPointer<QMessageBox> box;
  bool seen = false, modalWhileUp = false, pressed = false;
  QElapsedTimer sinceSeen;
  QTimer person;
  person.setInterval(20);
  QObject::connect(&person, &QTimer::timeout, [&] {
    if (!seen) {
      box = ShownBox("GetLastError");
      if (!box) return;
      seen = true;
      sinceSeen.start();
      modalWhileUp = QApplication::activeModalWidget() != nullptr;
    }
    if (QWidget* modal = QApplication::activeModalWidget(); modal && sinceSeen.elapsed() > 3000) modal->close();
    if (pressed || !Act("actMeasStop")->isEnabled()) return;  // Stop shows enabled before it is pressed
    if (QApplication::activeWindow() != window.get()) {
      window->activateWindow();  // a click on its title bar; the key waits for the next look
      return;
    }
    pressed = true;
    QWidget* focus = window->focusWidget();
    QTest::keyClick(focus ? focus : window.get(), Qt::Key_Escape);
  });
  person.start();

  PressEnter();  // the fast measurement
  ASSERT_TRUE(ServeFor([&] { return seen; }, std::chrono::seconds(20)))
      << "no GetLastError box; reads from the instrument: " << measure.Get("port.readcalls");
  const bool ended = ServeFor([&] { return pressed && Idle(); }, std::chrono::seconds(15));
  person.stop();
  EXPECT_TRUE(ended) << "Stop did not end the measurement";
  EXPECT_FALSE(modalWhileUp) << "the box holds the windows";
  EXPECT_TRUE(pressed) << "the main window could not be brought forward";
  EXPECT_EQ(measure.Get("port.readcalls"), 1);
  EXPECT_EQ(measure.Get("port.read"), 0);
  // The measurement ended while the box still waits for the user, modal to no window; it
  // belongs to the main window, so that it stays above it.
  ASSERT_FALSE(box.isNull()) << "the box was gone before the measurement ended";
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(box->parentWidget(), window.get());
  EXPECT_FALSE(box->isModal());
  EXPECT_EQ(box->windowModality(), Qt::NonModal);
  EXPECT_EQ(box->text(), "Input/Output Error");
  EXPECT_EQ(box->icon(), QMessageBox::Information);
  // The user comes back to it: Enter (its OK) closes it, and it goes away with its window.
  // (Asked of the window itself: a box that belongs to the active main window counts as active
  // already for QWidget::activateWindow, which would then ask nothing.)
  box->windowHandle()->requestActivate();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == box; }));
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box.data(), Qt::Key_Return);
  EXPECT_FALSE(box->isVisible());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(box.isNull());
}

}  // namespace
