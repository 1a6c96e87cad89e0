// The connection window against an instrument object whose state the test sets, as the
// connection thread would.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "FakeHost.h"
#include "instrument/otdr/TOTDR.h"
#include "instrument/windows/sd_Conn.h"
#include "tests/support/TempDir.h"

namespace {

class ConnectionWindow : public ::testing::Test {
public:
  ConnectionWindow() : device(dir.Path().string()) { host.device = &device; }
  // The picture showing at the pictures' place of a grab.
  static QRgb Shown(TfrmConnection& w) { return w.grab().toImage().pixel(12 + 16, 12 + 26) & 0xFFFFFF; }
  TTempDir dir;
  // Declared after `dir`, because the constructor builds it from that folder's path and members
  // are initialised in declaration order.
  TOTDR device;
  instwin_test::TFakeHost host;
};

TEST_F(ConnectionWindow, PicturesTurnWhileConnecting) {
  TfrmConnection w(nullptr, &host, &device);
  EXPECT_TRUE(w.Timer1->isActive());
  EXPECT_EQ(w.Timer1->interval(), 500);
  EXPECT_EQ(w.btnCancel->text(), "&Cancel");
  EXPECT_EQ(w.lblStatus->text(), "Establishing a connection...");
  QRgb seen[4];
  for (QRgb& s : seen) {
    // Grabs before each step, so seen[0] is the picture the constructor left. The check is called
    // by hand instead of waiting for the 500 ms timer; three pictures take turns, so the fourth
    // grab shows the first again.
    s = Shown(w);
    w.CheckConnectionState();
  }
  EXPECT_EQ(seen[0], TfrmConnection::kTurnColors[0]);
  EXPECT_EQ(seen[1], TfrmConnection::kTurnColors[1]);
  EXPECT_EQ(seen[2], TfrmConnection::kTurnColors[2]);
  EXPECT_EQ(seen[3], TfrmConnection::kTurnColors[0]);
  // The answer stays 2 until a connection succeeds, so a window closed early counts as not
  // connected.
  EXPECT_EQ(w.Result, 2);
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(ConnectionWindow, FailureShowsErrorAndAnswers2) {
  TfrmConnection w(nullptr, &host, &device);
  device.StatusText = "No answer from the OTDR";
  // The text is written before the release store, so a reader that acquires the new state also
  // sees the text that belongs to it.
  device.ConnectionState.store(2, std::memory_order_release);
  w.CheckConnectionState();
  EXPECT_EQ(Shown(w), TfrmConnection::kErrorColor);
  EXPECT_TRUE(w.imgOK->isHidden());
  for (QLabel* l : {w.Image1, w.Image2, w.Image3}) EXPECT_TRUE(l->isHidden());
  EXPECT_EQ(w.lblStatus->text(), "No answer from the OTDR");
  EXPECT_EQ(w.btnCancel->text(), "&OK");
  EXPECT_FALSE(w.Timer1->isActive());
  EXPECT_TRUE(w.grab().save(QString::fromStdString(dir.File("conn_error.png")), "PNG"));
  w.btnCancel->click();
  EXPECT_EQ(w.result(), 2);
  // A failure is shown in the window only; the host is told nothing.
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(ConnectionWindow, SuccessThenClickAnswers1) {
  TfrmConnection w(nullptr, &host, &device);
  // The fake host starts as connected, so the flag is cleared first to match a device that is
  // still connecting.
  host.connected = false;
  device.StatusText = "OTDR A #7";
  device.ConnectionState.store(1, std::memory_order_release);
  w.CheckConnectionState();
  EXPECT_EQ(w.Result, 1);
  EXPECT_EQ(Shown(w), TfrmConnection::kOkColor);
  // The comparison covers order and number: the host is marked connected before its panel is
  // updated, each once.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"SetConnected 1", "UpdateDevicePanel"}));
  EXPECT_EQ(w.lblStatus->text(), "OTDR A #7");
  EXPECT_TRUE(w.grab().save(QString::fromStdString(dir.File("conn_ok.png")), "PNG"));
  w.btnCancel->click();      // the button's own answer is 2
  EXPECT_EQ(w.result(), 1);
}

TEST_F(ConnectionWindow, ClosingWhileRunningAnswers2AndStopsPolling) {
  TfrmConnection w(nullptr, &host, &device);
  // QDialog's own reject would give 0; this window answers 2, as it does after a failure.
  w.reject();
  EXPECT_EQ(w.result(), 2);
  EXPECT_FALSE(w.Timer1->isActive());
  // A success arriving after the close would otherwise lead to SetConnected and UpdateDevicePanel
  // calls on the host.
  device.ConnectionState.store(1, std::memory_order_release);
  w.CheckConnectionState();  // the instrument object is forgotten
  EXPECT_TRUE(host.calls.empty());
}

}  // namespace
