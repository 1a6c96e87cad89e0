// bridgescout.so, usbscout.so and syncscout.so loaded as the program loads them (dlopen by
// file name from a program folder that holds quorvex.ini, exports looked up by name),
// identifying a simulated instrument behind the fake USB backend and behind the simulated
// handheld that this test program offers to the modules as the program offers its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/system/TProjectRCVersion.h"
#include "instrument/TPort.h"
#include "instrument/TXKMDevInfo.h"
#include "platform/RemoteApi.h"
#include "platform/UsbBackend.h"
#include "sim/IdentDevice.h"
#include "sim/SimHandheld.h"
#include "tests/support/ElfSymbols.h"
#include "tests/support/FakeUsbBackend.h"
#include "tests/support/IdentModuleHost.h"
#include "tests/support/MarkedRecord.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTimeOut = 800;  // what the program passes to _Connect
const char* const kIdentity = "QV-PIPE-00000042";

// The marked record holds the simulated instrument's identity and nothing more.
bool Identified(const MarkedRecord& rec) {
  const unsigned char expected[22] = {
      0x5A, 107,                                       // link reply, status
      0xFA, 0x00, 0xD2, 0x04,                          // device type 250, serial 1234
      0xEE, 0xEE,                                      // not written
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x29, 0x40,  // clock 12.5
      0x70, 0x1F, 0xAA, 0x4D,                          // 17 April 2011
      3, 9};                                           // firmware bytes
  return std::memcmp(rec.Bytes(), expected, sizeof expected) == 0 && rec.Untouched(22, sizeof(TXKMDevInfo));
}

class UsbModules : public ::testing::Test {
protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // A program folder of its own: the modules and the settings naming the USB ids.
    for (const char* file : {QV_BRIDGESCOUT_FILE, QV_USBSCOUT_FILE, QV_SYNCSCOUT_FILE})
      fs::copy_file(file, folder.Path() / fs::path(file).filename());
    std::ofstream(folder.File("quorvex.ini")) << "[usb]\nPipeVendorId=0x1234\nPipeProductId=5678\n"
                                                 "DeviceVendorId=0x1234\nDeviceProductId=0x5678\n";
    SetDefaultUsbBackend(&usb);
    SetDefaultRemoteApi(&handheld);
    handheld.Instrument = &instrument;
  }
  void TearDown() override {
    host.Unload();  // the port (module code) goes first, then the module
    SetDefaultUsbBackend(nullptr);
    SetDefaultRemoteApi(nullptr);
  }
  bool Load(const char* name, bool withVersion = true) {
    bool ok = host.Load(folder.Path().string(), name, nullptr, withVersion);
    EXPECT_TRUE(ok) << host.Error();
    return ok;
  }
  TTempDir folder;
  FakeUsbBackend usb;
  TSimHandheld handheld;
  TIdentDevice instrument;
  IdentModuleHost host;
};

TEST_F(UsbModules, ExportExactlyTheirEntryPoints) {
  const std::set<std::string> all = {"_Connect", "_DllInit", "_GetDevInfo", "_GetModuleVersion", "_ServiceFunction"};
  const std::set<std::string> sync = {"_Connect", "_DllInit", "_GetDevInfo", "_ServiceFunction"};
  std::string error;
  EXPECT_EQ(DefinedDynamicSymbols(QV_BRIDGESCOUT_FILE, &error), all);
  EXPECT_EQ(DefinedDynamicSymbols(QV_USBSCOUT_FILE, &error), all);
  EXPECT_EQ(DefinedDynamicSymbols(QV_SYNCSCOUT_FILE, &error), sync);
  EXPECT_EQ(error, "");
}

// bridgescout and usbscout answer the version of their own file; the text is not empty.
TEST_F(UsbModules, ModuleVersionIsTheFilesOwn) {
  for (const char* name : {"bridgescout.so", "usbscout.so"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(Load(name));
    TProjectRCVersion version(host.Library().Symbol("_Connect"));
    const char* text = nullptr;
    ASSERT_TRUE(version.GetFileVersion(text));
    EXPECT_NE(std::string(text), "");
    EXPECT_EQ(host.ModuleVersion(), text);
    EXPECT_EQ(host.GetModuleVersion(nullptr, 0), static_cast<int>(std::strlen(text)) + 1);
    EXPECT_EQ(host.ServiceFunction(1, nullptr, nullptr), 0);
  }
}

TEST_F(UsbModules, BridgescoutIdentifiesThePipeDeviceNamedByTheIdentity) {
  usb.Add("usb:1-1", "QV-PIPE-00000001");
  usb.Add("usb:1-2", kIdentity, &instrument);
  ASSERT_TRUE(Load("bridgescout.so"));
  ASSERT_EQ(host.Connect(kIdentity, 115200, kTimeOut), 0);
  MarkedRecord rec;
  EXPECT_EQ(host.GetDevInfo(&rec.info), 0);
  EXPECT_TRUE(Identified(rec));
  EXPECT_EQ(usb.Find("usb:1-2")->Received, (std::vector<std::uint8_t>{0x80, 0x08, 0x50}));
  EXPECT_TRUE(usb.Find("usb:1-1")->Received.empty());
  EXPECT_EQ(host.Port()->GetBlockSize(), -1);
  // The identity queries of the listing (300 ms each), then the port's time-out per read.
  EXPECT_EQ(usb.Deadlines, (std::vector<int>{300, 300, kTimeOut, kTimeOut, kTimeOut}));
  host.ReleasePort();
  EXPECT_EQ(usb.OpenCount(), 0);
}

TEST_F(UsbModules, UsbscoutIdentifiesTheFirstDevice) {
  usb.Add("usb:1-1", "", &instrument);
  ASSERT_TRUE(Load("usbscout.so"));
  ASSERT_EQ(host.Connect("COM1", 9600, kTimeOut), 0);
  EXPECT_EQ(host.Port()->GetRate(), 256000);
  EXPECT_EQ(host.Port()->GetBlockSize(), 64);
  MarkedRecord rec;
  EXPECT_EQ(host.GetDevInfo(&rec.info), 0);
  EXPECT_TRUE(Identified(rec));
  EXPECT_EQ(usb.Devices[0].Received, (std::vector<std::uint8_t>{0x80, 0x08, 0x50}));
}

// Missing devices: _Connect answers 4, still hands the transport over, holds nothing, and
// the identification then fails at once with 3.
TEST_F(UsbModules, NoDeviceIs4AndNothingHeld) {
  struct Case {
    const char* module;
    const char* name;
  };
  usb.Add("usb:1-1", "QV-PIPE-00000001", &instrument);
  const Case cases[] = {{"bridgescout.so", "QV-PIPE-99999999"}, {"bridgescout.so", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.module) + " " + c.name);
    ASSERT_TRUE(Load(c.module));
    EXPECT_EQ(host.Connect(c.name, 115200, kTimeOut), 4);
    ASSERT_NE(host.Port(), nullptr);
    EXPECT_EQ(usb.OpenCount(), 0);
    MarkedRecord rec;
    EXPECT_EQ(host.GetDevInfo(&rec.info), 3);
    EXPECT_TRUE(rec.Untouched(0, sizeof(TXKMDevInfo)));
    host.Unload();
  }
  usb.Devices.clear();
  ASSERT_TRUE(Load("usbscout.so"));
  EXPECT_EQ(host.Connect("COM1", 9600, kTimeOut), 4);
  ASSERT_NE(host.Port(), nullptr);
  MarkedRecord rec;
  EXPECT_EQ(host.GetDevInfo(&rec.info), 3);
}

// Broken and missing replies end the identification with its code after one time-out each.
TEST_F(UsbModules, FaultTable) {
  struct Case {
    const char* what;
    std::uint8_t command;
    TSimFault fault;
    int expected;
    std::size_t writtenFrom;
  };
  const Case cases[] = {
      {"silent device", TIdentDevice::kPing, TSimFault::Silent(), 3, 0},
      {"no status", TIdentDevice::kStatus, TSimFault::Silent(), 4, 1},
      {"short information reply", TIdentDevice::kInfo, TSimFault::Short(10), 7, 2},
  };
  for (const char* module : {"bridgescout.so", "usbscout.so", "syncscout.so"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(module) + ": " + c.what);
      instrument = TIdentDevice();
      instrument.SetFault(c.command, c.fault);
      usb.Devices.clear();
      usb.Add("usb:1-1", kIdentity, &instrument);
      ASSERT_TRUE(Load(module, std::strcmp(module, "syncscout.so") != 0));
      ASSERT_EQ(host.Connect(kIdentity, 115200, kTimeOut), 0);
      MarkedRecord rec;
      EXPECT_EQ(host.GetDevInfo(&rec.info), c.expected);
      EXPECT_TRUE(rec.Untouched(c.writtenFrom, sizeof(TXKMDevInfo)));
      host.Unload();
    }
  }
}

TEST_F(UsbModules, SyncscoutIdentifiesTheHandheldsInstrument) {
  ASSERT_TRUE(Load("syncscout.so", false));
  EXPECT_EQ(host.Library().Symbol("_GetModuleVersion"), nullptr);
  ASSERT_EQ(host.Connect("COM1", 115200, kTimeOut), 0);
  EXPECT_EQ(handheld.PortName, "COM1");
  EXPECT_EQ(host.Port()->GetRate(), 115200);
  MarkedRecord rec;
  EXPECT_EQ(host.GetDevInfo(&rec.info), 0);
  EXPECT_TRUE(Identified(rec));
  EXPECT_EQ(handheld.Received, (std::vector<std::uint8_t>{0x80, 0x08, 0x50}));
  host.Unload();
  EXPECT_FALSE(handheld.Linked());
  EXPECT_EQ(handheld.BlocksOutstanding(), 0);
  EXPECT_EQ(handheld.BlocksFreed, handheld.BlocksHandedOut);
}

TEST_F(UsbModules, SyncscoutConnectFailures) {
  struct Case {
    const char* what;
    void (*setUp)(TSimHandheld&);
    std::int64_t clockMs;
  };
  const Case cases[] = {
      {"no handheld answers", [](TSimHandheld& h) { h.EventComes = false; }, 1000},
      {"refused with 5", [](TSimHandheld& h) { h.ConnectReply = 5; }, 5},
      {"no library", [](TSimHandheld& h) { h.Files.clear(); }, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TSimHandheld h;
    c.setUp(h);
    SetDefaultRemoteApi(&h);
    ASSERT_TRUE(Load("syncscout.so", false));
    EXPECT_EQ(host.Connect("COM1", 115200, kTimeOut), 4);
    ASSERT_NE(host.Port(), nullptr);
    EXPECT_EQ(h.NowMs, c.clockMs);
    host.Unload();
    EXPECT_EQ(h.BlocksOutstanding(), 0);
  }
  // No ActiveSync at all (this system on Linux): 4 at once.
  SetDefaultRemoteApi(nullptr);
  ASSERT_TRUE(Load("syncscout.so", false));
  EXPECT_EQ(host.Connect("COM1", 115200, kTimeOut), 4);
}

}  // namespace
