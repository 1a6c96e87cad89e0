// The port window: filling from quorvex.ini and the sysfs fixture, OK, release, reconnect.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <set>

#include "FakeHost.h"
#include "core/system/TFileReplace.h"
#include "core/config/TIni.h"
#include "SetupFixture.h"
#include "instrument/Cp210xdevice.h"
#include "instrument/otdr/TOTDR.h"
#include "instrument/windows/sd_Port.h"
#include "tests/support/OtherUser.h"
#include "tests/support/SysfsFixture.h"
#include "tests/support/TempDir.h"
#include "ui/TPrompter.h"

namespace {

using instwin_test::ReadText;

class PortWindow : public ::testing::Test {
public:
  std::unique_ptr<TfrmPort> Open(const std::string& ini) {
    if (!ini.empty()) std::ofstream(Ini(), std::ios::binary | std::ios::trunc) << ini;
    auto list = std::make_unique<TVirtualComDeviceList>(Root(), nullptr, TUsbPipeIds{});
    return std::make_unique<TfrmPort>(nullptr, &host, Ini(), std::move(list));
  }
  std::string Ini() const { return dir.File("quorvex.ini"); }
  std::string Root() const { return dir.File("sys"); }
  // Which panel shows ("" none).
  static std::string Panel(const TfrmPort& w) {
    std::string shown;
    if (!w.panCOM->isHidden()) shown += "COM";
    if (!w.panUSB->isHidden()) shown += "USB";
    if (!w.panActiveVelc->isHidden()) shown += "ActiveSync";
    if (!w.panTCP->isHidden()) shown += "TCP";
    return shown;
  }

  TTempDir dir;
  instwin_test::TFakeHost host;
  TRecordingPrompter prompter;
};

TEST_F(PortWindow, FillsFromSettings) {
  MakeSysfsPlainTtys(Root());
  MakeSysfsBridge(Root(), "ttyUSB0", "XKM ZD-5-6", "0042");
  struct Case {
    const char* ini;
    int type;            // cbxPort selection
    const char* panel;
    const char* port;    // cbxPortNumber text
    const char* speed;
  } cases[] = {
      {"[hardware]\nport_type=TCPS\n", -1, "", "ttyS0", "9600"},          // the command line's type
      {"[hardware]\nport_type=COM\nport_name=192.168.0.7\n", 0, "COM", "ttyS0", "9600"},  // an address
      {"[hardware]\nport_type=COM\nport_name=ttyUSB7\nport_speed=250000\n", 0, "COM", "ttyUSB7", "115200"},
      {"[hardware]\nport_type=COM\nport_name=ttyUSB0\nport_speed=57600\n", 0, "COM", "ttyUSB0", "57600"},
      {"[hardware]\nport_type=com\n", -1, "", "ttyS0", "9600"},            // case matters for the selection
      {"[hardware]\nport_type=TCP\ntcp_ip=10.0.0.2\n", 3, "TCP", "ttyS0", "9600"},
      {"[hardware]\nport_type=COM\nserialNZd56=0042\n", 1, "USB", "ttyS0", "9600"},  // a remembered bridge
      {"[hardware]\nport_type=ActiveSync\n", 2, "ActiveSync", "ttyS0", "9600"},
  };
  for (const Case& c : cases) {
    auto w = Open(c.ini);
    EXPECT_EQ(w->cbxPort->currentIndex(), c.type) << c.ini;
    EXPECT_EQ(Panel(*w), c.panel) << c.ini;
    EXPECT_EQ(w->cbxPortNumber->currentText().toStdString(), c.port) << c.ini;
    EXPECT_EQ(w->cbxComSpeed->currentText().toStdString(), c.speed) << c.ini;
  }
  // The port list: the serial devices present, then the empty item; still editable.
  auto w = Open("");
  ASSERT_EQ(w->cbxPortNumber->count(), 3);
  EXPECT_EQ(w->cbxPortNumber->itemText(1), "ttyUSB0");
  EXPECT_EQ(w->cbxPortNumber->itemText(2), "");
  EXPECT_TRUE(w->cbxPortNumber->isEditable());
  EXPECT_EQ(w->editTCPport->text(), "10000");
  EXPECT_EQ(w->editIP->text(), TfrmPort::kDefaultIp);
}

TEST_F(PortWindow, UsbListFromSysfs) {
  MakeSysfsBridge(Root(), "ttyUSB0", "XKM HLV", "77");
  {
    auto w = Open("[hardware]\nport_type=USB\n");
    EXPECT_EQ(w->rbtnZD56->text(), "HLV");
    ASSERT_EQ(w->cbxZD56->count(), 1);
    EXPECT_EQ(w->cbxZD56->itemText(0), QString::fromUtf8("ZD-5-6    \u211677"));
    EXPECT_TRUE(w->rbtnZD56->isChecked());
    EXPECT_FALSE(w->cbxZD56->isEnabled()) << "one entry: nothing to choose";
  }
  MakeSysfsBridge(Root(), "ttyUSB1", "XKM ZD-5-6", "0001");
  MakeSysfsBridge(Root(), "ttyUSB2", "XKM ZD-5-6", "0002");
  {
    auto w = Open("");
    ASSERT_EQ(w->cbxZD56->count(), 2) << "the foreign bridge is dropped";
    EXPECT_EQ(w->cbxZD56->itemText(1), QString::fromUtf8("ZD-5-6    \u21160002"));
    EXPECT_TRUE(w->cbxZD56->isEnabled());
    EXPECT_EQ(w->rbtnZD56->text(), "") << "no caption of its own";
  }
}

TEST_F(PortWindow, NoUsbDevice) {
  auto w = Open("[hardware]\nport_type=USB\nserialNZd56=9\n");
  EXPECT_FALSE(w->rbtnZD56->isEnabled());
  EXPECT_FALSE(w->cbxZD56->isEnabled());
  EXPECT_EQ(w->cbxZD56->count(), 0);
  EXPECT_TRUE(w->rbtnZD54->isChecked());
  w->btnOkClick();  // USB without a bridge: the (empty) identity
  std::string ini = ReadText(Ini());
  EXPECT_NE(ini.find("port_type=USB"), std::string::npos) << ini;
  EXPECT_NE(ini.find("port_name=\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("serialNZd56=00000"), std::string::npos) << ini;
}

TEST_F(PortWindow, OkWithBridgeWritesComPortAndSerial) {
  MakeSysfsBridge(Root(), "ttyUSB0", "XKM ZD-5-6", "0001");
  MakeSysfsBridge(Root(), "ttyUSB3", "XKM ZD-5-6", "0002");
  auto w = Open("[hardware]\nport_type=USB\nport_speed=9600\ntcp_ip=1.2.3.4\n[port]\nCOM=portscout.so\n");
  w->cbxZD56->setCurrentIndex(1);
  w->btnOkClick();
  instwin_test::ExpectGolden("port_bridge.ini", ReadText(Ini()));
  EXPECT_EQ(w->cbxComSpeed->currentText(), "921600");
  EXPECT_TRUE(prompter.requests.empty());
}

TEST_F(PortWindow, OkWritesComAndTcp) {
  MakeSysfsPlainTtys(Root());
  auto w = Open("");  // no quorvex.ini: the defaults, and OK creates it
  w->cbxPort->setCurrentIndex(0);
  w->cbxPortChange();
  w->cbxPortNumber->setEditText("ttyS0");
  w->cbxComSpeed->setCurrentIndex(w->cbxComSpeed->findText("460800"));
  w->btnOkClick();
  std::string ini = ReadText(Ini());
  EXPECT_NE(ini.find("port_type=COM\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("port_name=ttyS0\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("port_speed=460800\r\n"), std::string::npos) << ini;
  w->cbxPort->setCurrentIndex(3);
  w->editIP->setText("10.1.1.1");
  w->editTCPport->setText("4001");
  w->btnOkClick();
  ini = ReadText(Ini());
  for (const char* key : {"port_type=TCP\r\n", "tcp_ip=10.1.1.1\r\n", "tcp_port=4001\r\n", "port_name=10.1.1.1\r\n",
                          "port_speed=4001\r\n"})
    EXPECT_NE(ini.find(key), std::string::npos) << key << ini;
}

// A save the folder or the file system refuses shows box 3103, whoever runs the test: the
// refusal is injected where the save creates and renames its file (root is refused nothing);
// a refused new file is refused the write over the old one as well.
// Other failures pass without a message; the window closes either way.
TEST_F(PortWindow, SaveWithoutPermissionShowsTheBox) {
  struct Case {
    TFileReplaceStep step;
    int error;
    bool box;
  };
  const Case cases[] = {
      {TFileReplaceStep::Create, EACCES, true}, {TFileReplaceStep::Create, EPERM, true},
      {TFileReplaceStep::Create, EROFS, true},  {TFileReplaceStep::Rename, EACCES, true},
      {TFileReplaceStep::Rename, EROFS, true},  {TFileReplaceStep::Write, ENOSPC, false},
  };
  const std::string old = "[hardware]\r\nport_type=COM\r\n\r\n";
  for (const Case& c : cases) {
    prompter.requests.clear();
    auto w = Open(old);
    SetFileReplaceFault([&](TFileReplaceStep step, const char*) {
      return step == c.step || (c.step == TFileReplaceStep::Create && step == TFileReplaceStep::Rewrite) ? c.error : 0;
    });
    w->btnOk->click();
    SetFileReplaceFault(nullptr);
    EXPECT_EQ(ReadText(Ini()), old);
    EXPECT_EQ(w->result(), QDialog::Accepted);
    if (!c.box) {
      EXPECT_TRUE(prompter.requests.empty()) << c.error;
      continue;
    }
    ASSERT_EQ(prompter.requests.size(), 1u) << int(c.step) << " " << c.error;
    EXPECT_EQ(prompter.requests[0].text, "Error writing file: no write permissions.");
    EXPECT_EQ(prompter.requests[0].caption, "Error!");
  }
}

// A quorvex.ini that is there but cannot be read (here: larger than a settings file may be)
// is not replaced by one holding only the port keys.
TEST_F(PortWindow, UnreadableSettingsAreNeverOverwritten) {
  const std::string big = "[hardware]\nport_type=TCP\n" + std::string(TIni::kMaxFileSize, ';');
  auto w = Open(big);
  w->cbxPort->setCurrentIndex(0);
  w->cbxPortChange();
  w->btnOk->click();
  EXPECT_EQ(ReadText(Ini()), big);
  EXPECT_TRUE(prompter.requests.empty());
}

// A quorvex.ini the user may not read is not the user's to write either: OK says so with box
// 3103, leaves the file as it was and closes. Run as a user who is not root.
TEST_F(PortWindow, UnreadableSettingsAreSaid) {
  const std::string old = "[hardware]\r\nport_type=TCP\r\n\r\n";
  auto w = Open(old);
  other_user::GiveFolder(dir.Path());
  ASSERT_EQ(::chown(Ini().c_str(), other_user::ChildUid(), other_user::ChildGid()), 0);
  ASSERT_EQ(::chmod(Ini().c_str(), 0), 0);
  // The boxes shown, then 1 when the window closed with OK.
  EXPECT_EQ(other_user::Run([&] {
              w->btnOk->click();
              std::string said;
              for (const auto& r : prompter.requests) said += r.text.toStdString() + "|" + r.caption.toStdString() + ";";
              if (said != "Error writing file: no write permissions.|Error!;") return prompter.requests.empty() ? 2 : 3;
              return w->result() == QDialog::Accepted ? 1 : 4;
            }),
            1);
  ASSERT_EQ(::chmod(Ini().c_str(), 0644), 0);
  EXPECT_EQ(ReadText(Ini()), old);
}

TEST_F(PortWindow, ReleaseAndReconnect) {
  TOTDR device(dir.Path().string());
  host.device = &device;
  auto w = Open("[hardware]\nport_type=USB\n");
  EXPECT_EQ(w->cbxZD56->count(), 0);
  MakeSysfsBridge(Root(), "ttyUSB0", "XKM ZD-5-6", "5");  // appears after the port was released
  w->btnFreePortClick();
  EXPECT_EQ(host.calls, (std::vector<std::string>{"StopDeviceActivity", "SetConnected 0", "SetStatusText "}));
  EXPECT_FALSE(host.connected);
  EXPECT_EQ(w->cbxZD56->count(), 1);
  host.calls.clear();
  w->btnReconnectClick();
  EXPECT_EQ(host.calls, std::vector<std::string>{"ConnectDevice"});
  EXPECT_NE(ReadText(Ini()).find("serialNZd56=5"), std::string::npos) << "settings written before reconnecting";
}

// The names in a folder, sorted.
std::vector<std::string> Names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Without a settings path the window works on quorvex.ini of the host's program folder: it
// shows that file's link and OK changes that file and makes no other.
TEST_F(PortWindow, ReadsAndWritesTheProgramFoldersSettings) {
  MakeSysfsPlainTtys(Root());
  const std::filesystem::path bin = dir.Path() / "bin";
  std::filesystem::create_directories(bin);
  const std::string ini = (bin / "quorvex.ini").string();
  std::ofstream(ini, std::ios::binary) << "[hardware]\nport_type=COM\nport_name=ttyS0\nport_speed=57600\n[port]\nCOM=portscout\n";
  for (const char* folder : {"bin", "bin/"}) {  // the folder as found, and as the main window hands it
    host.folder = (dir.Path() / folder).string();
    auto list = std::make_unique<TVirtualComDeviceList>(Root(), nullptr, TUsbPipeIds{});
    TfrmPort w(nullptr, &host, std::string(), std::move(list));
    EXPECT_EQ(w.IniPath, ini) << folder;
    EXPECT_EQ(w.cbxPort->currentText().toStdString(), "COM") << "the Interface field shows the stored link";
    EXPECT_EQ(Panel(w), "COM");
    EXPECT_EQ(w.cbxComSpeed->currentText().toStdString(), "57600");
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.cbxComSpeed->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), w.cbxComSpeed);
    QTest::keyClick(w.cbxComSpeed, Qt::Key_Down);  // 115200
    QTest::keyClick(w.cbxComSpeed, Qt::Key_Return);  // the default button: OK
    EXPECT_EQ(w.result(), QDialog::Accepted);
    const std::string text = ReadText(ini);
    EXPECT_NE(text.find("port_speed=115200"), std::string::npos) << text;
    EXPECT_NE(text.find("COM=portscout"), std::string::npos) << "the other keys stay: " << text;
    EXPECT_EQ(Names(bin), std::vector<std::string>{"quorvex.ini"});
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"bin", "sys"})) << "nothing beside the program folder";
    std::ofstream(ini, std::ios::binary) << "[hardware]\nport_type=COM\nport_name=ttyS0\nport_speed=57600\n[port]\nCOM=portscout\n";
  }
}

// Alt+N, the mnemonic of "Port &Number:", takes the user to the port box.
TEST_F(PortWindow, PortNumberLabelCarriesItsMnemonic) {
  MakeSysfsPlainTtys(Root());
  auto w = Open("[hardware]\nport_type=COM\n");
  EXPECT_EQ(w->lblPortNumber->buddy(), w->cbxPortNumber);
  w->show();
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  w->cbxComSpeed->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), w->cbxComSpeed);
  QTest::keyClick(w->cbxComSpeed, Qt::Key_N, Qt::AltModifier);
  EXPECT_TRUE(w->cbxPortNumber->hasFocus() || w->cbxPortNumber->isAncestorOf(QApplication::focusWidget()));
}

// The number of colours in a part of a picture: a panel that shows controls has more than one.
int Colours(const QImage& image, const QRect& part) {
  std::set<QRgb> colours;
  for (int y = part.top(); y <= part.bottom(); ++y)
    for (int x = part.left(); x <= part.right(); ++x) colours.insert(image.pixel(x, y));
  return static_cast<int>(colours.size());
}

// The USB link with two bridges: the USB panel alone, its device list enabled with both, the
// radio buttons inside the panel, drawn where the panel is.
TEST_F(PortWindow, Picture) {
  MakeSysfsPlainTtys(Root());
  MakeSysfsBridge(Root(), "ttyUSB0", "XKM ZD-5-6", "0042");
  MakeSysfsBridge(Root(), "ttyUSB1", "XKM ZD-5-6", "0043");
  auto w = Open("[hardware]\nport_type=USB\n");
  w->show();
  w->adjustSize();
  QImage image = w->grab().toImage();
  ASSERT_FALSE(image.isNull());
  ASSERT_TRUE(image.save(QString::fromStdString(dir.File("port.png")), "PNG"));
  EXPECT_EQ(Panel(*w), "USB");
  EXPECT_TRUE(w->panUSB->isVisible());
  EXPECT_EQ(w->cbxZD56->count(), 2);
  EXPECT_TRUE(w->cbxZD56->isEnabled());
  EXPECT_TRUE(w->rbtnZD56->isChecked());
  const QRect panel(w->panUSB->mapTo(w.get(), QPoint(0, 0)), w->panUSB->size());
  for (QWidget* c : {static_cast<QWidget*>(w->rbtnZD56), static_cast<QWidget*>(w->cbxZD56),
                     static_cast<QWidget*>(w->rbtnZD54)}) {
    const QRect box(c->mapTo(w.get(), QPoint(0, 0)), c->size());
    EXPECT_TRUE(c->isVisible());
    EXPECT_TRUE(panel.contains(box)) << c->metaObject()->className();
    EXPECT_TRUE(image.rect().contains(box));
  }
  const QRect list(w->cbxZD56->mapTo(w.get(), QPoint(0, 0)), w->cbxZD56->size());
  EXPECT_GT(Colours(image, list), 2) << "the device list is drawn";
  EXPECT_GE(image.width(), panel.right());
}

}  // namespace
