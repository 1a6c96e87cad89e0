// portscout.so loaded as the program loads it (dlopen by file name from the program
// folder, exports looked up by name), identifying the simulated instrument over a
// pseudo-terminal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/system/TLogFile.h"
#include "instrument/TPort.h"
#include "instrument/TXKMDevInfo.h"
#include "platform/DynamicLibrary.h"
#include "sim/IdentDevice.h"
#include "sim/PtyInstrument.h"
#include "tests/support/ElfSymbols.h"
#include "tests/support/IdentModuleHost.h"
#include "tests/support/MarkedRecord.h"
#include "tests/support/TempDir.h"

// The suite's stand-in for the program's beep (test_com.cpp): how often a module asked for it.
extern int g_hostBeeps;

namespace {

namespace fs = std::filesystem;

constexpr int kTimeOut = 200;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}


class Portscout : public ::testing::Test {
protected:
  void SetUp() override {
    // The instrument date is local time: pin the zone (the test runner does too).
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    ASSERT_TRUE(instrument.Open());
    ASSERT_TRUE(host.Load(QV_BIN_DIR, "portscout.so")) << host.Error();
  }
  void TearDown() override {
    host.Unload();  // the port (module code) goes first, then the module
    instrument.Close();
  }
  int Identify(MarkedRecord& rec) {
    device.Serve(instrument);
    int opened = host.Connect(instrument.SlavePath().c_str(), 115200, kTimeOut);
    EXPECT_EQ(opened, 0);
    if (opened != 0) return -1;
    return host.GetDevInfo(&rec.info);
  }
  PtyInstrument instrument;
  TIdentDevice device;
  IdentModuleHost host;
};

TEST_F(Portscout, OpensResetsAndFillsBytes0To21) {
  MarkedRecord rec;
  g_hostBeeps = 0;
  ASSERT_EQ(Identify(rec), 0);
  EXPECT_EQ(g_hostBeeps, 1);  // the module's reset asked the program for its beep
  const unsigned char expected[22] = {
      0x5A, 107,                                        // link reply, status
      0xFA, 0x00, 0xD2, 0x04,                           // device type 250, serial 1234
      0xEE, 0xEE,                                       // not written
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x29, 0x40,   // clock 12.5
      0x70, 0x1F, 0xAA, 0x4D,                           // 17 April 2011, as mktime reads it with DST in force
      3, 9};                                            // firmware bytes
  EXPECT_EQ(std::memcmp(rec.Bytes(), expected, sizeof expected), 0);
  EXPECT_TRUE(rec.Untouched(22, sizeof(TXKMDevInfo)));
  EXPECT_EQ(instrument.Received(), (std::vector<std::uint8_t>{0x80, 0x08, 0x50}));
  ASSERT_NE(host.Port(), nullptr);
  EXPECT_STREQ(host.Port()->Name, instrument.SlavePath().c_str());
  EXPECT_EQ(host.Port()->GetRate(), 115200);
}

TEST_F(Portscout, FaultTable) {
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    device = TIdentDevice();
    device.SetFault(c.command, c.fault);
    instrument.ClearReceived();
    MarkedRecord rec;
    EXPECT_EQ(Identify(rec), c.expected);
    EXPECT_TRUE(rec.Untouched(c.writtenFrom, sizeof(TXKMDevInfo)));
    host.ReleasePort();
  }
}

TEST_F(Portscout, NullPortOrRecordIsResult1) {
  MarkedRecord rec;
  EXPECT_EQ(host.GetDevInfoExport(nullptr, &rec.info), 1);
  EXPECT_TRUE(rec.Untouched(0, sizeof(TXKMDevInfo)));
}

// The port goes to the caller even when it does not open; the caller deletes it.
TEST_F(Portscout, FailedConnectStillHandsOverThePort) {
  EXPECT_EQ(host.Connect("/nonexistent/qv-port", 115200, kTimeOut), 1);
  ASSERT_NE(host.Port(), nullptr);
  EXPECT_EQ(host.Port()->Error, 1);
  EXPECT_EQ(host.Connect("", 115200, kTimeOut), 4);
  ASSERT_NE(host.Port(), nullptr);
  EXPECT_EQ(host.Connect(instrument.SlavePath().c_str(), 0, kTimeOut), 3);  // no line rate
  host.ReleasePort();
  // Without a place to put the port nothing is made.
  EXPECT_EQ(host.ConnectExport(nullptr, instrument.SlavePath().c_str(), 115200, kTimeOut), 1);
}

TEST_F(Portscout, VersionAndServices) {
  EXPECT_EQ(host.GetModuleVersion(nullptr, 0), 1);  // an empty text and its terminator
  char buffer[3] = {'x', 'x', 'x'};
  EXPECT_EQ(host.GetModuleVersion(buffer, 3), 1);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(buffer[1], 'x');
  EXPECT_EQ(host.GetModuleVersion(buffer, 0), 0);
  EXPECT_EQ(host.ModuleVersion(), "");
  int value = 5;
  for (int code : {0, 1, 3, 17, 255}) EXPECT_EQ(host.ServiceFunction(static_cast<unsigned char>(code), &value, nullptr), 0);
  EXPECT_EQ(value, 5);
}

// Only the five exports are visible; the library code inside the module is not.
TEST_F(Portscout, ExportsOnlyItsEntryPoints) {
  DynamicLibrary& library = host.Library();
  for (const char* name : {"_DllInit", "_GetModuleVersion", "_Connect", "_GetDevInfo", "_ServiceFunction"})
    EXPECT_NE(library.Symbol(name), nullptr) << name;
  for (const char* name : {"g_Log", "_ZN4TCom4OpenEv", "_ZN12TIdentDevCom10GetDevInfoEP5TPortP11TXKMDevInfo", "_InitDevice"})
    EXPECT_EQ(library.Symbol(name), nullptr) << name;
  // The complete list of what the module defines for the dynamic linker.
  std::string error;
  EXPECT_EQ(DefinedDynamicSymbols(QV_PORTSCOUT_FILE, &error),
            std::set<std::string>({"_Connect", "_DllInit", "_GetDevInfo", "_GetModuleVersion", "_ServiceFunction"}));
  EXPECT_EQ(error, "");
}

// The trace goes to temp/wCom.log beside the module file, and only when that folder
// exists. A copy of the module in a scratch folder is its own program folder.
TEST_F(Portscout, TraceFileBesideTheModule) {
  TTempDir withTemp;
  TTempDir withoutTemp;
  fs::create_directory(withTemp.Path() / "temp");
  fs::copy_file(QV_PORTSCOUT_FILE, withTemp.Path() / "portscout.so");
  fs::copy_file(QV_PORTSCOUT_FILE, withoutTemp.Path() / "portscout.so");

  host.Unload();
  ASSERT_TRUE(host.Load(withTemp.Path().string(), "portscout.so")) << host.Error();
  MarkedRecord rec;
  ASSERT_EQ(Identify(rec), 0);
  host.Unload();
  std::string trace = ReadFile(withTemp.Path() / "temp" / "wCom.log");
  EXPECT_NE(trace.find("Out: 80 \nIn: 5a \nOut: 08 \nIn: 6b \nOut: 50 \nIn: fa \nIn: 00 d2 04 0c a8 61 ff 11 03 09 \n"),
            std::string::npos)
      << trace;

  ASSERT_TRUE(host.Load(withoutTemp.Path().string(), "portscout.so")) << host.Error();
  instrument.ClearReceived();
  MarkedRecord again;
  ASSERT_EQ(Identify(again), 0);
  host.Unload();
  EXPECT_FALSE(fs::exists(withoutTemp.Path() / "temp"));
  EXPECT_EQ(std::distance(fs::directory_iterator(withoutTemp.Path()), fs::directory_iterator()), 1);
}

// A module keeps its own copy of the library's globals: handing it the log sets the
// module's log pointer and leaves the program's alone, and each loaded file has its own.
TEST(ModuleGlobals, AreTheModulesOwn) {
  ASSERT_EQ(g_Log, nullptr);
  TTempDir folder;
  TLogFile log((folder.Path() / "quorvex.log").c_str());
  TLogFile other((folder.Path() / "other.log").c_str());
  using ProbeFn = TLogFile* (*)();
  using InitFn = void (*)(TLogFile*);

  fs::copy_file(QV_PROBE_FILE, folder.Path() / "probe2.so");
  DynamicLibrary first, second;
  ASSERT_TRUE(first.Open(QV_PROBE_FILE)) << first.Error();
  ASSERT_TRUE(second.Open((folder.Path() / "probe2.so").string())) << second.Error();
  auto init1 = reinterpret_cast<InitFn>(first.Symbol("_DllInit"));
  auto probe1 = reinterpret_cast<ProbeFn>(first.Symbol("_ProbeLog"));
  auto init2 = reinterpret_cast<InitFn>(second.Symbol("_DllInit"));
  auto probe2 = reinterpret_cast<ProbeFn>(second.Symbol("_ProbeLog"));
  ASSERT_TRUE(init1 && probe1 && init2 && probe2);

  init1(&log);
  EXPECT_EQ(probe1(), &log);
  EXPECT_EQ(probe2(), nullptr);
  EXPECT_EQ(g_Log, nullptr);
  init2(&other);
  EXPECT_EQ(probe1(), &log);
  EXPECT_EQ(probe2(), &other);
  g_Log = &other;
  EXPECT_EQ(probe1(), &log);
  g_Log = nullptr;

  // portscout's _DllInit takes the log into its own global too, never the program's.
  IdentModuleHost host;
  ASSERT_TRUE(host.Load(QV_BIN_DIR, "portscout.so", &log)) << host.Error();
  EXPECT_EQ(g_Log, nullptr);
  EXPECT_EQ(host.Library().Symbol("g_Log"), nullptr);
}

}  // namespace
