#pragma once
// A fixture program folder for the instrument object: the scripted identification and
// measurement modules copied in, Model.ini, quorvex.ini and unit.ini of the test's own, the
// program's module manager on that folder, the program's log on a file there, a recording
// prompter, and a sysfs fixture root (empty unless the test builds bridges in it).
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/modules/TModules.h"
#include "core/system/TLogFile.h"
#include "instrument/Cp210xdevice.h"
#include "instrument/otdr/TOTDR.h"
#include "platform/DynamicLibrary.h"
#include "tests/support/TempDir.h"
#include "ui/TPrompter.h"

namespace otdr_test {

// The test's side of a scripted module: the same file the program loads, opened once more
// so that the script is the one the program's calls see.
class FakeModule {
public:
  bool Open(const std::string& path) {
    if (!library.Open(path)) return false;
    set = reinterpret_cast<void (*)(const char*, long)>(library.Symbol("_FakeSet"));
    get = reinterpret_cast<long (*)(const char*)>(library.Symbol("_FakeGet"));
    setText = reinterpret_cast<void (*)(const char*, const char*)>(library.Symbol("_FakeSetText"));
    getText = reinterpret_cast<int (*)(const char*, char*, int)>(library.Symbol("_FakeGetText"));
    return set && get && setText && getText;
  }
  void Set(const char* key, long value) { set(key, value); }
  long Get(const char* key) { return get(key); }
  void SetText(const char* key, const std::string& text) { setText(key, text.c_str()); }
  std::string Text(const char* key) {
    int n = getText(key, nullptr, 0);
    std::string text(static_cast<size_t>(n) + 1, '\0');
    getText(key, text.data(), n + 1);
    text.resize(static_cast<size_t>(n));
    return text;
  }

private:
  DynamicLibrary library;
  void (*set)(const char*, long) = nullptr;
  long (*get)(const char*) = nullptr;
  void (*setText)(const char*, const char*) = nullptr;
  int (*getText)(const char*, char*, int) = nullptr;
};

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class OtdrFolder : public ::testing::Test {
public:  // rows of the tables reach the fixture through a reference
  void SetUp() override { Fresh(); }
  void TearDown() override {
    TVirtualComDeviceList::SetDefaultSysfsRoot("/sys");
    g_Modules = nullptr;
    modules.reset();
    g_Log = nullptr;
  }

  // A new program folder with its own log and module manager. Module files are never
  // rewritten in place (the program keeps a loaded module's code mapped): a test that needs
  // fresh modules takes a fresh folder.
  void Fresh() {
    g_Modules = nullptr;
    modules.reset();
    g_Log = nullptr;
    log.reset();
    folderPtr = std::make_unique<TTempDir>();
    log = std::make_unique<TLogFile>(folder().File("quorvex.log").c_str());
    log->SetLevel(7);
    g_Log = log.get();
    modules = std::make_unique<TModules>(Folder());
    g_Modules = modules.get();
    std::filesystem::create_directories(folder().File("sys/class/tty"));
    TVirtualComDeviceList::SetDefaultSysfsRoot(folder().File("sys"));
  }
  const TTempDir& folder() const { return *folderPtr; }

  // The two scripted modules as link.so and measure.so, and the usual settings: model 500
  // names measure.so; quorvex.ini names link.so for port type "usb" on ttyS9 at 115200.
  void InstallDefaults() {
    Install("script_ident", "link.so");
    Install("script_measure", "measure.so");
    ASSERT_TRUE(ident.Open(Path("link.so")));
    ASSERT_TRUE(measure.Open(Path("measure.so")));
    WriteFile("Model.ini", ModelIni());
    WriteFile("quorvex.ini", QuorvexIni());
    WriteFile("unit.ini", "[Unit]\r\nID=OLD\r\nOMSN=1\r\nTL=0\r\n");
  }
  static std::string ModelSection(int model, const std::string& fdll = "measure.so") {
    std::string m = std::to_string(model);
    return "[" + m + "]\r\nFDLL=" + fdll + "\r\nFDSP=zd" + m + ".dsp\r\nFTYP=EXE\r\nFILE=model" + m +
           ".ini\r\nFINILAS=device" + m + ".ini\r\nFMEAS=meas" + m + ".ini\r\nFAUMEAS=auto" + m +
           ".ini\r\nCLASS=" + m + "\r\n";
  }
  static std::string ModelIni(int actual = 500) {
    return "[ACTUAL]\r\nMODEL=" + std::to_string(actual) + "\r\n" + ModelSection(500) + ModelSection(200) +
           ModelSection(300);
  }
  static std::string QuorvexIni(const std::string& serial = "00000", const std::string& portType = "usb") {
    return "[hardware]\r\nport_type=" + portType + "\r\nport_name=ttyS9\r\nport_speed=115200\r\nserialNZd56=" +
           serial + "\r\n[port]\r\nusb=link.so\r\n";
  }

  void Install(const std::string& module, const std::string& as) {
    std::filesystem::copy_file(std::string(QV_FAKE_MODULES) + "/" + module + ".so", folder().File(as),
                               std::filesystem::copy_options::overwrite_existing);
  }
  void WriteFile(const std::string& name, const std::string& text) const {
    std::ofstream(folder().File(name), std::ios::binary | std::ios::trunc) << text;
  }
  std::string Folder() const { return folder().Path().string() + "/"; }
  std::string Path(const std::string& name) const { return folder().File(name); }
  std::string Logged() const { return ReadText(folder().File("quorvex.log")); }

  // Starts the connection and waits (at most 30 s) until it finished; the state.
  static int Run(TOTDR& otdr) {
    otdr.StartConnection();
    return WaitState(otdr, std::chrono::seconds(30));
  }
  static int WaitState(TOTDR& otdr, std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (otdr.GetConnectionState() == 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return otdr.GetConnectionState();
  }

  std::unique_ptr<TTempDir> folderPtr;
  std::unique_ptr<TLogFile> log;
  std::unique_ptr<TModules> modules;
  TRecordingPrompter prompter;
  FakeModule ident;
  FakeModule measure;
};

}  // namespace otdr_test
