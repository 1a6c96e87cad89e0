// The USB device lists: CP210x bridges from a sysfs fixture, pipe devices from
// a fake USB backend, and the libusb backend on whatever this machine has.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/config/TIni.h"
#include "instrument/Cp210xdevice.h"
#include "platform/usb/LibUsbBackend.h"
#include "tests/support/SysfsFixture.h"
#include "tests/support/TempDir.h"

namespace {

// One scripted pipe device: what it answers to the 0x00 byte, or silence.
struct FakeDevice {
  std::string answer;     // the bytes sent back (may hold zeros)
  bool silent = false;    // answers nothing: the read runs into its time-out
  bool busy = false;      // held by a transport: does not open
  bool refusesWrite = false;
};

// Stands in for the USB layer: the test fills `devices`, the list opens pipes from it, and each
// pipe reports back into `written`, `readTimeOuts` and `openPipes`. The pipes keep a reference to
// the backend, so it must outlive them.
class FakeUsbBackend final : public TUsbBackend {
public:
  std::map<std::string, FakeDevice> devices;  // by path, listed in path order
  std::uint16_t vendor = 0x1234, product = 0x5678;
  std::vector<std::string> written;  // "path:byte" per write
  std::vector<int> readTimeOuts;
  // Raised by the FakePipe constructor and lowered by its destructor, so 0 after an enumeration
  // proves that no pipe was left open.
  int openPipes = 0;

  // Busy, silent and refusing devices are listed too; their faults show only on opening, writing
  // or reading. Both ids must match, otherwise the answer is empty.
  std::vector<std::string> ListDevices(std::uint16_t v, std::uint16_t p) override {
    std::vector<std::string> paths;
    if (v == vendor && p == product)
      for (const auto& [path, device] : devices) paths.push_back(path);
    return paths;
  }
  std::unique_ptr<TUsbPipe> Open(const std::string& path) override;
};

class FakePipe final : public TUsbPipe {
public:
  FakePipe(FakeUsbBackend& b, std::string p) : backend(b), path(std::move(p)) { ++backend.openPipes; }
  ~FakePipe() override { --backend.openPipes; }
  // A refused write returns before anything is recorded, so `written` holds accepted bytes only.
  // The time-out is ignored.
  int Write(const std::uint8_t* buffer, int n, int) override {
    // operator[] would insert a missing path, but Open makes pipes only for paths it has found in
    // the map.
    const FakeDevice& d = backend.devices[path];
    if (d.refusesWrite) return -1;
    for (int i = 0; i < n; ++i) backend.written.push_back(path + ":" + std::to_string(buffer[i]));
    asked = true;
    return n;
  }
  int Read(std::uint8_t* buffer, int n, int timeOutMs, std::string&) override {
    backend.readTimeOuts.push_back(timeOutMs);
    const FakeDevice& d = backend.devices[path];
    // A read before a successful write counts as silence, so a caller that forgets to ask gets no
    // identity.
    if (!asked || d.silent) {
      // Really waits, as a blocking read would, so that a test can measure what a silent device
      // costs.
      std::this_thread::sleep_for(std::chrono::milliseconds(timeOutMs));
      return 0;
    }
    // Gives at most what the caller asked for: of a 17-byte answer a read of 16 gets 16, while a
    // 15-byte answer gives 15.
    int k = std::min<int>(n, static_cast<int>(d.answer.size()));
    std::copy(d.answer.begin(), d.answer.begin() + k, buffer);
    return k;
  }

private:
  FakeUsbBackend& backend;
  std::string path;
  bool asked = false;
};

// A null pointer stands for both an absent device and one held elsewhere. Defined here because
// FakePipe must be complete before it can be made.
std::unique_ptr<TUsbPipe> FakeUsbBackend::Open(const std::string& path) {
  auto it = devices.find(path);
  if (it == devices.end() || it->second.busy) return nullptr;
  return std::make_unique<FakePipe>(*this, path);
}

struct Lists : ::testing::Test {
  // Creates an empty tty class folder, so a test starts with a sysfs tree that exists but holds no
  // bridge.
  void SetUp() override {
    root = dir.File("sys");
    std::filesystem::create_directories(root + "/class/tty");
  }
  TVirtualComDeviceList List(TUsbBackend* b = nullptr) { return TVirtualComDeviceList(root, b, ids); }
  TTempDir dir;
  std::string root;
  TUsbPipeIds ids{0x1234, 0x5678};
  FakeUsbBackend backend;
};

}  // namespace

TEST_F(Lists, NoBridgeGivesNothingAndLeavesTheList) {
  MakeSysfsPlainTtys(root);
  backend.devices["usb:1-1"] = {"IDENTITY-0000001"};
  TVirtualComDeviceList list(root, &backend, ids);
  ASSERT_EQ(list.EnumeratePipeDevices(), 1);
  // Finding no bridge must not clear the list: the pipe device found just before stays at index 0.
  EXPECT_EQ(list.EnumerateBridges(), 0);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetIdentity(0), "IDENTITY-0000001");
  // No sysfs at all: nothing either.
  TVirtualComDeviceList none(dir.File("absent"), nullptr, ids);
  EXPECT_EQ(none.EnumerateBridges(), 0);
}

TEST_F(Lists, BridgesFromSysfs) {
  MakeSysfsPlainTtys(root);
  // ttyUSB10 is made before ttyUSB2, and sorts before it as plain text, so only ordering by number
  // gives the order expected below.
  MakeSysfsBridge(root, "ttyUSB10", "XKM ZD-5-6", "0012_A");
  MakeSysfsBridge(root, "ttyUSB2", "CP2102 USB to UART", "0001");
  // This one is bound to another driver, ftdi_sio, and must be left out: three adapters, two
  // bridges.
  MakeSysfsBridge(root, "ttyUSB1", "FT232R", "A1", "ftdi_sio");
  TVirtualComDeviceList list(root, nullptr, ids);
  ASSERT_EQ(list.EnumerateBridges(), 2);
  // In tty order (ttyUSB2 before ttyUSB10); the serial up to its first '_', or whole.
  EXPECT_EQ(list.GetPortName(0), "ttyUSB2");
  EXPECT_EQ(list.GetLocation(0), "CP2102 USB to UART");
  EXPECT_EQ(list.GetSerial(0), "0001");
  EXPECT_EQ(list.GetPortName(1), "ttyUSB10");
  EXPECT_EQ(list.GetLocation(1), "XKM ZD-5-6");
  EXPECT_EQ(list.GetSerial(1), "0012");
  EXPECT_EQ(list.IsBridge(1), 1);
  EXPECT_NE(std::string(list.Get(1)->DevicePath.c_str()).find(":1.0"), std::string::npos);
}

TEST_F(Lists, KeepLocationKeepsTheSystemsBridgesAndEveryPipeDevice) {
  MakeSysfsBridge(root, "ttyUSB0", "XKM ZD-5-6", "0001");
  MakeSysfsBridge(root, "ttyUSB1", "another text", "0002");
  backend.devices["usb:1-2"] = {"PIPE-DEVICE-0001"};
  backend.devices["usb:1-3"] = {"PIPE-DEVICE-0002"};
  TVirtualComDeviceList list(root, &backend, ids);
  // Refresh gathers both kinds: two bridges and two pipe devices make 4.
  ASSERT_EQ(list.Refresh(), 4);
  // Returns the number left. Only ttyUSB1 goes, since its text differs; pipe devices are kept
  // whatever the text, so they move up to indexes 1 and 2.
  EXPECT_EQ(list.KeepLocation("XKM ZD-5-6"), 3);
  EXPECT_EQ(list.GetPortName(0), "ttyUSB0");
  EXPECT_EQ(list.IsBridge(1), 0);
  EXPECT_EQ(list.GetIdentity(1), "PIPE-DEVICE-0001");
  EXPECT_EQ(list.GetIdentity(2), "PIPE-DEVICE-0002");
  // The remaining bridge no longer matches in lower case and is dropped, leaving the two pipe
  // devices.
  EXPECT_EQ(list.KeepLocation("xkm zd-5-6"), 2);  // case matters
}

TEST_F(Lists, PipeIdentityIsSixteenBytes) {
  backend.devices["usb:1-1"] = {"FIFTEEN-BYTES-X"};  // 15: not listed
  // The explicit length keeps the embedded zero: 5 letters, the zero and 10 more bytes make 16.
  // Built from the bare literal, the string would end after SHORT and be rejected as too short.
  backend.devices["usb:1-2"] = {std::string("SHORT\0IGNORED-XX", 16)};
  backend.devices["usb:1-3"] = {"SEVENTEEN-BYTES-X"};  // one read takes 16
  // The answers of this device and the next are a full 16 bytes, so only the busy flag here and
  // the refused write there can keep them off the list.
  backend.devices["usb:1-4"] = {"HELD-BY-A-PORT-1", false, true};
  backend.devices["usb:1-5"] = {"NO-WRITE-ACCEPT1", false, false, true};
  TVirtualComDeviceList list(root, &backend, ids);
  ASSERT_EQ(list.EnumeratePipeDevices(), 2);
  EXPECT_EQ(list.GetIdentity(0), "SHORT");  // a zero byte ends it early
  EXPECT_EQ(list.GetIdentity(1), "SEVENTEEN-BYTES-");
  EXPECT_EQ(std::string(list.Get(1)->PipePath.c_str()), "usb:1-3");
  EXPECT_EQ(backend.openPipes, 0);  // both pipes closed again, whatever happened
  // The question is one byte 0x00.
  EXPECT_EQ(backend.written.front(), "usb:1-1:0");
}

// Sound behaviour: a silent device is given up after the port's default time-out.
TEST_F(Lists, SilentPipeDeviceIsNotListedAndDoesNotBlock) {
  backend.devices["usb:1-1"] = {"", true};
  backend.devices["usb:1-2"] = {"ANSWERING-DEVICE"};
  TVirtualComDeviceList list(root, &backend, ids);
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(list.EnumeratePipeDevices(), 1);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(list.GetIdentity(0), "ANSWERING-DEVICE");
  // One read per device: entry 0 belongs to the silent usb:1-1, which did not stop usb:1-2 from
  // being asked.
  ASSERT_EQ(backend.readTimeOuts.size(), 2u);
  EXPECT_EQ(backend.readTimeOuts[0], 300);
  // A loose bound: the scripted wait is about 300 ms, and the rest is slack for a slow machine.
  EXPECT_LT(took, std::chrono::seconds(5));
}

TEST_F(Lists, PipeDevicesNeedABackendAndIds) {
  backend.devices["usb:1-1"] = {"PIPE-DEVICE-0001"};
  TVirtualComDeviceList noBackend(root, nullptr, ids);
  EXPECT_EQ(noBackend.EnumeratePipeDevices(), 0);
  TVirtualComDeviceList noIds(root, &backend, TUsbPipeIds{});
  EXPECT_EQ(noIds.EnumeratePipeDevices(), 0);
  // The vendor matches and the product does not, which is enough to find nothing.
  TVirtualComDeviceList otherIds(root, &backend, TUsbPipeIds{0x1234, 0x0001});
  EXPECT_EQ(otherIds.EnumeratePipeDevices(), 0);
}

TEST_F(Lists, IndexOutsideTheListGivesEmptyTexts) {
  MakeSysfsBridge(root, "ttyUSB0", "XKM ZD-5-6", "0001");
  TVirtualComDeviceList list(root, nullptr, ids);
  ASSERT_EQ(list.Refresh(), 1);
  // With one entry, 1 is the first index past the end; -1 and 100 cover a negative and a distant
  // one.
  for (int index : {1, -1, 100}) {
    EXPECT_EQ(list.GetLocation(index), "") << index;
    EXPECT_EQ(list.GetSerial(index), "") << index;
    EXPECT_EQ(list.GetPortName(index), "") << index;
    EXPECT_EQ(list.GetIdentity(index), "") << index;
    EXPECT_EQ(list.IsBridge(index), 0) << index;
  }
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(Lists, DefaultsOfTheProcess) {
  TVirtualComDeviceList::SetDefaultSysfsRoot(root);
  SetDefaultUsbBackend(&backend);
  SetDefaultUsbPipeIds(ids);
  backend.devices["usb:1-1"] = {"PIPE-DEVICE-0001"};
  MakeSysfsBridge(root, "ttyUSB0", "XKM ZD-5-6", "0001");
  {
    // Made without arguments, the list takes the root, backend and ids set above, and so finds one
    // bridge and one pipe device.
    TVirtualComDeviceList list;
    EXPECT_EQ(list.Refresh(), 2);
  }
  // The defaults outlive the test while `backend` and the folder do not, so they are put back
  // before the fixture goes; otherwise a later list could use a destroyed backend.
  TVirtualComDeviceList::SetDefaultSysfsRoot("/sys");
  SetDefaultUsbBackend(nullptr);
  SetDefaultUsbPipeIds(TUsbPipeIds{});
  EXPECT_EQ(TVirtualComDeviceList().SysfsRoot, "/sys");
}

TEST(UsbPipeIds, FromTheSettings) {
  TIni ini("");
  // Ids are read as hexadecimal with or without the 0x prefix and in either letter case: ea61
  // gives 0xEA61.
  ini.ParseText("[usb]\r\nPipeVendorId=0x10C4\r\nPipeProductId=ea61\r\n");
  TUsbPipeIds ids = TVirtualComDeviceList::ReadPipeIds(ini);
  EXPECT_EQ(ids.VendorId, 0x10C4);
  EXPECT_EQ(ids.ProductId, 0xEA61);
  TIni none("");
  EXPECT_EQ(TVirtualComDeviceList::ReadPipeIds(none).VendorId, 0);
  EXPECT_EQ(ParseUsbId("zz"), 0);
  // Too large for 16 bits: the result is 0, not the truncated 0xFFFF. Text that is not a number
  // and a null pointer give 0 as well.
  EXPECT_EQ(ParseUsbId("1FFFF"), 0);
  EXPECT_EQ(ParseUsbId(nullptr), 0);
}

// The libusb backend on this machine (often without USB): lists of ids nobody has are empty
// and a device that is not there does not open.
TEST(LibUsbBackend, AbsentDevices) {
  TLibUsbBackend usb;
  EXPECT_TRUE(usb.ListDevices(0xFFFE, 0xFFFD).empty());
  EXPECT_EQ(usb.Open("usb:250-9.9"), nullptr);
  TVirtualComDeviceList list("/nonexistent", &usb, TUsbPipeIds{0xFFFE, 0xFFFD});
  EXPECT_EQ(list.EnumeratePipeDevices(), 0);
}
