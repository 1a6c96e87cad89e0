// The two USB transports on a fake USB backend: the read loops and their chunk rules, the
// deadlines that keep a silent instrument from holding the caller, opening by identity
// (bridgescout's pipe devices) and by first present device (usbscout), and the lookup of a
// pipe device by identity in a list that also holds USB-to-serial bridges.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include <libusb.h>

#include <cerrno>
#include <cstring>

#include "core/system/TLogFile.h"
#include "instrument/Cp210xdevice.h"
#include "modules/ident/bridgescout/TUsb2.h"
#include "modules/ident/usbscout/TUsb.h"
#include "platform/usb/LibUsbBackend.h"
#include "tests/support/FakeUsbBackend.h"
#include "tests/support/SysfsFixture.h"
#include "tests/support/TempDir.h"

// The program's box for the modules, as this suite offers it (the program shows it through
// its prompter): what was asked.
std::vector<std::string> g_hostMessages;
extern "C" __attribute__((visibility("default"))) void QvHostMessage(const char* text, const char* caption,
                                                                     int icon) {
  g_hostMessages.push_back(std::string(caption) + "|" + text + "|" + std::to_string(icon));
}

namespace {

const TUsbPipeIds kIds{0x1234, 0x5678};

std::vector<std::uint8_t> Counting(int n, int from = 0) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n));
  std::iota(bytes.begin(), bytes.end(), static_cast<std::uint8_t>(from));
  return bytes;
}

// A transport opened on the one device of the fake.
struct UsbOpen : ::testing::Test {
  FakeUsbBackend usb;
  FakeUsbDevice& Device() { return usb.Devices.front(); }
};

TEST_F(UsbOpen, TUsbShortChunkCountsAsOneByte) {
  usb.Add("usb:1-1");
  Device().Pending = Counting(109);  // 64 + 10 + 35
  Device().Chunks = {64, 10, 35};
  TUsb port(&usb, kIds);
  ASSERT_EQ(port.Open(), 0);
  std::vector<std::uint8_t> buffer(100, 0xEE);
  EXPECT_EQ(port.Read(buffer.data(), 100), 35);
  // The first 64 bytes, the first byte of the 10-byte chunk, then the 35-byte chunk.
  std::vector<std::uint8_t> expected = Counting(65);
  std::vector<std::uint8_t> third = Counting(35, 74);
  expected.insert(expected.end(), third.begin(), third.end());
  EXPECT_EQ(buffer, expected);
}

TEST_F(UsbOpen, TUsb2CountsEveryChunkInFull) {
  usb.Add("usb:1-1", "ABCDEFGHIJKLMNOP");
  TUsb2 port(&usb, kIds);
  port.SetParams("ABCDEFGHIJKLMNOP", 9600, 300);
  ASSERT_EQ(port.Open(), 0);
  Device().Pending = Counting(100);
  Device().Chunks = {64, 10, 26};
  std::vector<std::uint8_t> buffer(100, 0xEE);
  EXPECT_EQ(port.Read(buffer.data(), 100), 26);
  EXPECT_EQ(buffer, Counting(100));
}

TEST_F(UsbOpen, NegativeCountIsOneTransfer) {
  usb.Add("usb:1-1");
  Device().Pending = Counting(50);
  Device().Chunks = {20, 30};
  TUsb port(&usb, kIds);
  ASSERT_EQ(port.Open(), 0);
  std::vector<std::uint8_t> buffer(40, 0xEE);
  EXPECT_EQ(port.Read(buffer.data(), -40), 20);
  EXPECT_EQ(Device().Pending.size(), 30u);
}

// A silent instrument: every read ends with 0 after the port time-out, never waits longer.
TEST_F(UsbOpen, SilentDeviceGivesZeroWithThePortTimeOut) {
  usb.Add("usb:1-1", "ABCDEFGHIJKLMNOP");
  TUsb usbPort(&usb, kIds);
  TUsb2 pipePort(&usb, kIds);
  usbPort.SetParams("", 115200, 250);
  pipePort.SetParams("ABCDEFGHIJKLMNOP", 115200, 250);
  for (TPort* port : {static_cast<TPort*>(&pipePort), static_cast<TPort*>(&usbPort)}) {
    SCOPED_TRACE(port == &usbPort ? "TUsb" : "TUsb2");
    ASSERT_EQ(port->Open(), 0);
    Device().Silent = true;
    usb.Deadlines.clear();
    std::uint8_t buffer[11];
    std::uint8_t byte = 0;
    EXPECT_EQ(port->Read(buffer, 11), 0);
    EXPECT_EQ(port->Read(buffer, -11), 0);
    EXPECT_EQ(port->ReadByte(&byte), 0);
    EXPECT_EQ(usb.Deadlines, (std::vector<int>{250, 250, 250}));
    port->Close();
    Device().Silent = false;
    if (port == &pipePort) {
      EXPECT_FALSE(pipePort.IsOpen());
    }
  }
}

// A failed read shows the system's text for its failure in the program's information box,
// as the backend gives it (the USB library's text for its error, or the system's for the errno
// under it), and logs nothing; nothing within the time-out is no failure and shows nothing.
TEST_F(UsbOpen, ReadFailureShowsTheSystemsTextAndLogsNothing) {
  const std::string timedOut = std::strerror(ETIMEDOUT);
  const std::string pipeError = libusb_strerror(LIBUSB_ERROR_PIPE);
  ASSERT_NE(timedOut, pipeError);
  const struct {
    int usbError, systemError;
    std::string text;
  } cases[] = {{LIBUSB_ERROR_IO, ETIMEDOUT, timedOut}, {LIBUSB_ERROR_PIPE, 0, pipeError}};
  TTempDir dir;
  usb.Add("usb:1-1");
  {
    TLogFile log(dir.File("log.txt").c_str());
    TLogFile* before = g_Log;
    g_Log = &log;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.text);
      for (bool pipeDevice : {false, true}) {
        TUsb device(&usb, kIds);
        TUsb2 pipe(&usb, kIds);
        TPort* port = pipeDevice ? static_cast<TPort*>(&pipe) : &device;
        if (pipeDevice) {
          Device().Identity = "ABCDEFGHIJKLMNOP";
          pipe.SetParams("ABCDEFGHIJKLMNOP", 9600, 300);
        }
        ASSERT_EQ(port->Open(), 0);
        Device().ReadFails = true;
        Device().ReadFailure = UsbFailureText(c.usbError, c.systemError);
        std::uint8_t buffer[4];
        g_hostMessages.clear();
        EXPECT_EQ(port->Read(buffer, 4), 0);
        EXPECT_EQ(port->Read(buffer, -4), 0);
        // Each failure asks the program for its information box, with the system's text.
        EXPECT_EQ(g_hostMessages, std::vector<std::string>(2, "GetLastError|" + c.text + "|0"));
        Device().ReadFails = false;
        Device().Silent = true;  // nothing within the time-out is no failure
        g_hostMessages.clear();
        EXPECT_EQ(port->Read(buffer, 4), 0);
        EXPECT_TRUE(g_hostMessages.empty());
        Device().Silent = false;
        port->Close();
      }
    }
    g_Log = before;
  }
  std::ifstream in(dir.File("log.txt"));
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str().find("GetLastError"), std::string::npos) << text.str();
  EXPECT_EQ(text.str().find("USB"), std::string::npos) << text.str();
  EXPECT_EQ(text.str().find(timedOut), std::string::npos) << text.str();
}

// The system's text for a failed transfer: the USB library's for its own errors, the system's
// for the errno under an input/output or other error of the library.
TEST(UsbTransport, FailureTexts) {
  const struct {
    int usbError, systemError;
    std::string text;
  } cases[] = {
      {LIBUSB_ERROR_PIPE, 0, libusb_strerror(LIBUSB_ERROR_PIPE)},
      {LIBUSB_ERROR_TIMEOUT, 0, libusb_strerror(LIBUSB_ERROR_TIMEOUT)},
      {LIBUSB_ERROR_NO_DEVICE, ENODEV, libusb_strerror(LIBUSB_ERROR_NO_DEVICE)},
      {LIBUSB_ERROR_IO, 0, libusb_strerror(LIBUSB_ERROR_IO)},
      {LIBUSB_ERROR_IO, EPROTO, std::strerror(EPROTO)},
      {LIBUSB_ERROR_OTHER, ETIMEDOUT, std::strerror(ETIMEDOUT)},
  };
  for (const auto& c : cases) EXPECT_EQ(UsbFailureText(c.usbError, c.systemError), c.text) << c.usbError;
  EXPECT_NE(UsbFailureText(LIBUSB_ERROR_PIPE, 0), UsbFailureText(LIBUSB_ERROR_TIMEOUT, 0));
}

TEST_F(UsbOpen, WritesGoToTheDeviceAndFailWithoutOne) {
  usb.Add("usb:1-1", "ABCDEFGHIJKLMNOP");
  TUsb2 port(&usb, kIds);
  port.SetParams("ABCDEFGHIJKLMNOP", 9600, 300);
  const std::uint8_t bytes[3] = {0x80, 0x08, 0x50};
  EXPECT_EQ(port.Write(bytes, 3), 0);  // not open
  ASSERT_EQ(port.Open(), 0);
  EXPECT_EQ(port.Write(bytes, 3), 1);
  EXPECT_EQ(Device().Received, (std::vector<std::uint8_t>{0x80, 0x08, 0x50}));
  port.Close();
  EXPECT_EQ(port.Write(bytes, 3), 0);
}

TEST(UsbTransport, BlockSizesAndRates) {
  FakeUsbBackend usb;
  TUsb device(&usb, kIds);
  TUsb2 pipe(&usb, kIds);
  EXPECT_EQ(device.GetBlockSize(), 64);
  EXPECT_EQ(pipe.GetBlockSize(), -1);
  EXPECT_EQ(device.GetRate(), 256000);
  EXPECT_EQ(pipe.GetRate(), 9600);
}

TEST(UsbTransport, TUsbSetParamsRules) {
  struct Case {
    const char* name;
    int rate;
    const char* expectedName;
    std::uint32_t expectedRate;
  };
  // Each row starts from the name "COM7" set earlier.
  const Case cases[] = {
      {"COM1", 9600, "COM1", 256000},  // a name of its own: rate unchanged
      {"", 115200, "COM7", 115200},    // no name: the old one stays, the rate is taken
      {nullptr, 57600, "COM7", 57600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    FakeUsbBackend usb;
    TUsb port(&usb, kIds);
    port.SetParams("COM7", 1200, 100);
    EXPECT_EQ(port.Rate, 256000u);
    port.SetParams(c.name, c.rate, 700);
    ASSERT_NE(port.Name, nullptr);
    EXPECT_STREQ(port.Name, c.expectedName);
    EXPECT_EQ(port.Rate, c.expectedRate);
    EXPECT_EQ(port.TimeOut, 700u);
  }
}

// TUsb takes the first present device that opens; the port name plays no part.
TEST(UsbTransport, TUsbOpensTheFirstDeviceThatOpens) {
  struct Case {
    const char* what;
    std::vector<bool> openFails;  // per listed device
    TUsbPipeIds ids;
    int expected;
    const char* path;
  };
  const Case cases[] = {
      {"first present device", {false, false}, kIds, 0, "usb:1-1"},
      {"first does not open", {true, false}, kIds, 0, "usb:1-2"},
      {"none opens", {true, true}, kIds, 4, ""},
      {"no device at all", {}, kIds, 4, ""},
      {"no ids configured", {false}, TUsbPipeIds{0, 0}, 4, ""},
      {"other ids", {false}, TUsbPipeIds{0x1234, 0x9999}, 4, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeUsbBackend usb;
    for (std::size_t i = 0; i < c.openFails.size(); ++i) usb.Add("usb:1-" + std::to_string(i + 1));
    for (std::size_t i = 0; i < c.openFails.size(); ++i) usb.Devices[i].OpenFails = c.openFails[i];
    TUsb port(&usb, c.ids);
    port.SetParams("COM1", 9600, 300);
    EXPECT_EQ(port.Open(), c.expected);
    EXPECT_EQ(port.Error, c.expected);
    EXPECT_EQ(port.IsOpen(), c.expected == 0);
    EXPECT_EQ(port.DevicePath, c.path);
    EXPECT_EQ(usb.OpenCount(), c.expected == 0 ? 1 : 0);
  }
}

TEST(UsbTransport, TUsbNoBackendIsNoDevice) {
  TUsb port(nullptr, kIds);
  EXPECT_EQ(port.Open(), 4);
  std::uint8_t b = 0;
  EXPECT_EQ(port.Read(&b, 1), 0);
  EXPECT_EQ(port.Write(&b, 1), 0);
}

TEST(UsbTransport, TUsbHoldsItsDeviceUntilDeleted) {
  FakeUsbBackend usb;
  usb.Add("usb:1-1");
  {
    TUsb port(&usb, kIds);
    ASSERT_EQ(port.Open(), 0);
    port.Close();  // does nothing for this transport
    EXPECT_EQ(usb.OpenCount(), 1);
  }
  EXPECT_EQ(usb.OpenCount(), 0);
}

// TUsb2 finds its device by identity among the pipe devices that answered.
TEST(UsbTransport, TUsb2OpenByIdentity) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> devices;  // path, identity
    const char* name;
    int expected;
    const char* openedPath;
  };
  const Case cases[] = {
      {"exact identity", {{"usb:1-1", "AAAAAAAAAAAAAAAA"}, {"usb:1-2", "BBBBBBBBBBBBBBBB"}}, "BBBBBBBBBBBBBBBB", 0, "usb:1-2"},
      {"duplicates: the first", {{"usb:1-1", "SAMESAMESAMESAME"}, {"usb:1-2", "SAMESAMESAMESAME"}}, "SAMESAMESAMESAME", 0, "usb:1-1"},
      {"case differs", {{"usb:1-1", "abcdefghijklmnop"}}, "ABCDEFGHIJKLMNOP", 4, ""},
      {"unknown identity", {{"usb:1-1", "AAAAAAAAAAAAAAAA"}}, "ZZZZZZZZZZZZZZZZ", 4, ""},
      {"empty name", {{"usb:1-1", "AAAAAAAAAAAAAAAA"}}, "", 4, ""},
      {"no pipe device", {}, "AAAAAAAAAAAAAAAA", 4, ""},
      {"short identity is no device", {{"usb:1-1", "SHORT"}}, "SHORT", 4, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeUsbBackend usb;
    for (const auto& [path, identity] : c.devices) usb.Add(path, identity);
    TUsb2 port(&usb, kIds);
    port.SetParams(c.name, 9600, 300);
    EXPECT_EQ(port.Open(), c.expected);
    EXPECT_EQ(port.Error, c.expected);
    EXPECT_EQ(port.IsOpen(), c.expected == 0);
    // No handle is left open by a failed open; the chosen device is the one held.
    for (const FakeUsbDevice& d : usb.Devices) EXPECT_EQ(d.Held, d.Path == c.openedPath) << d.Path;
  }
}

TEST(UsbTransport, TUsb2OpenFailsWhenItsDeviceDoesNotOpen) {
  FakeUsbBackend usb;
  usb.Add("usb:1-1", "AAAAAAAAAAAAAAAA");
  TUsb2 port(&usb, kIds);
  port.SetParams("AAAAAAAAAAAAAAAA", 9600, 300);
  // Listed (it answered its identity), then taken by someone else before the transport opens it.
  ASSERT_EQ(port.Devices.EnumeratePipeDevices(), 1);
  usb.Devices[0].Identity.clear();  // no longer answers: not listed again
  usb.Devices[0].OpenFails = true;
  EXPECT_EQ(port.Open(), 4);
  EXPECT_EQ(usb.OpenCount(), 0);
}

// The list is kept across opens: an entry of an earlier enumeration stays ahead of the
// same identity found again later, so a device that moved to another socket is looked
// for where it was first seen.
TEST(UsbTransport, TUsb2StaleEntryStaysAhead) {
  FakeUsbBackend usb;
  usb.Add("usb:1-1", "AAAAAAAAAAAAAAAA");
  TUsb2 port(&usb, kIds);
  port.SetParams("AAAAAAAAAAAAAAAA", 9600, 300);
  ASSERT_EQ(port.Open(), 0);
  port.Close();
  EXPECT_EQ(usb.OpenCount(), 0);
  usb.Devices[0].Path = "usb:1-4";  // unplugged and plugged into another socket
  EXPECT_EQ(port.Open(), 4);
  EXPECT_EQ(port.Devices.Count(), 2);
  EXPECT_STREQ(port.Devices.GetIdentity(0).c_str(), "AAAAAAAAAAAAAAAA");
  EXPECT_EQ(usb.OpenCount(), 0);
  // Back in its first socket it is found again.
  usb.Devices[0].Path = "usb:1-1";
  EXPECT_EQ(port.Open(), 0);
}

TEST(UsbTransport, TUsb2CloseReleasesAndReopens) {
  FakeUsbBackend usb;
  usb.Add("usb:1-1", "AAAAAAAAAAAAAAAA");
  auto* port = new TUsb2(&usb, kIds);
  port->SetParams("AAAAAAAAAAAAAAAA", 9600, 300);
  ASSERT_EQ(port->Open(), 0);
  EXPECT_EQ(usb.OpenCount(), 1);
  // Open again while holding it: the held device does not answer the listing, so the new
  // open fails; the pipes already held stay with the transport until it closes.
  EXPECT_EQ(port->Open(), 4);
  EXPECT_TRUE(port->IsOpen());
  EXPECT_EQ(usb.OpenCount(), 1);
  port->Close();
  port->Close();
  EXPECT_EQ(usb.OpenCount(), 0);
  ASSERT_EQ(port->Open(), 0);
  delete port;  // the destructor closes
  EXPECT_EQ(usb.OpenCount(), 0);
}

// The lookup by identity on a list with bridges (from a sysfs tree) and pipe devices.
TEST(UsbTransport, FindByIdentityTable) {
  TTempDir dir;
  std::string root = dir.File("sys");
  MakeSysfsBridge(root, "ttyUSB0", "XKM ZD-5-6", "0042_1");
  MakeSysfsPlainTtys(root);
  FakeUsbBackend usb;
  usb.Add("usb:2-1", "ID-0000000000001");
  usb.Add("usb:2-2", "ID-0000000000002");
  usb.Add("usb:2-3", "ID-0000000000001");
  usb.Add("usb:2-4", std::string("ZERO\0ZZZZZZZZZZZ", 16));
  TVirtualComDeviceList list(root, &usb, kIds);
  ASSERT_EQ(list.Refresh(), 5);
  ASSERT_EQ(list.IsBridge(0), 1);

  struct Case {
    const char* identity;
    const char* path;  // null: not found
  };
  const Case cases[] = {
      {"ID-0000000000001", "usb:2-1"},  // the first of two
      {"ID-0000000000002", "usb:2-2"},
      {"id-0000000000002", nullptr},    // case matters
      {"ID-000000000000", nullptr},     // a prefix is not the identity
      {"ID-00000000000011", nullptr},
      {"ZERO", "usb:2-4"},              // a zero byte ends an identity
      {"", nullptr},                    // a bridge has no identity
      {"ttyUSB0", nullptr},
      {nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.identity ? c.identity : "(null)");
    const TVirtualComDevice* found = list.FindByIdentity(c.identity);
    if (c.path == nullptr) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_STREQ(found->PipePath.c_str(), c.path);
    }
  }
}

}  // namespace
