// Type 100's text files (flash2.txt, flashz.txt) go to the process's current folder, not to
// the module's own folder. The module is copied into a folder of the test's and loaded from
// there; then that folder is replaced by a plain file, so that nothing (root included) can
// create a file in the module's folder.
#include <filesystem>
#include <fstream>
#include <string>

#include "core/sor/TSorData.h"
#include "core/sor/TSorFile.h"
#include "instrument/TUnitOTDR.h"
#include "instrument/TXKMDevInfo.h"
#include "instrument/otdr/TOTDR.h"
#include "sim/HandheldFlash.h"
#include "sim/MemoryPort.h"
#include "tests/flash/FlashFixture.h"
#include "tests/flash/module/FlashHost.h"
#include "tests/support/TempDir.h"
#include "ui/TPrompter.h"

namespace {

namespace fs = std::filesystem;

int Lines(const std::string& path) {
  std::ifstream in(path);
  int n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

// Runs the test's body inside `folder` and goes back to the folder it came from.
class CurrentFolder {
public:
  explicit CurrentFolder(const std::string& folder) : before(fs::current_path()) { fs::current_path(folder); }
  ~CurrentFolder() { fs::current_path(before); }

private:
  fs::path before;
};

}  // namespace

TEST(FlashgrabTextFiles, Type100TextsGoToTheCurrentFolder) {
  TTempDir top;
  const std::string program = top.File("program"), work = top.File("work"), copies = top.File("copies");
  fs::create_directory(program);
  fs::create_directory(work);
  fs::create_directory(copies);
  fs::copy_file(std::string(QV_BIN_DIR) + "/flashgrab.so", program + "/flashgrab.so");
  DynamicLibrary library;
  ASSERT_TRUE(library.Open(program + "/flashgrab.so", true)) << library.Error();
  FlashHost host;
  auto dllInit = reinterpret_cast<FlashHost::DllInitFn>(library.Symbol("_DllInit"));
  host.Service = reinterpret_cast<FlashHost::ServiceFn>(library.Symbol("_ServiceFunction"));
  ASSERT_TRUE(dllInit && host.Service);
  dllInit(nullptr);
  // The module's folder becomes a plain file: no file can be made inside it.
  fs::rename(program, top.File("moved"));
  std::ofstream(program) << "no folder";
  ASSERT_FALSE(std::ofstream(program + "/flash2.txt").is_open());

  THandheldFlash device(100);
  for (int pos : {0, 3}) {
    THandheldFlash::Record r;
    r.number = 10 + pos;
    r.points = 500;
    device.AddRecordValues(pos, r, RampValues(500, false));
  }
  TMemoryPort port(device);
  port.TimeOut = 100;
  ASSERT_EQ(port.Open(), 0);
  TXKMDevInfo info;
  info.DevType = 100;
  TOTDR otdr{std::string(QV_BIN_DIR) + "/"};
  otdr.OwnUnit = new TUnitOTDR("SM", 1310, 1550);
  TString model{"QN-4"};
  otdr.DeviceName = &model;
  TUtilModuleArgs request{&port, &info, &otdr};
  TRecordingPrompter prompter;

  QString status;
  {
    CurrentFolder inside(work);
    host.Run(&request, [&](QDialog& d) {
      FlashHost::SelectAll(d);
      FlashHost::SetTarget(d, copies);
      FlashHost::Click(d, "btnSave");
      status = FlashHost::Status(d);
    });
  }
  otdr.DeviceName = nullptr;

  EXPECT_TRUE(prompter.requests.empty()) << prompter.requests.front().text.toStdString();
  EXPECT_TRUE(fs::exists(copies + "/10_100.sor"));
  EXPECT_TRUE(fs::exists(copies + "/13_100.sor"));
  // The texts of the last trace read: the 63 pages' samples, one line each, and its levels.
  EXPECT_EQ(Lines(work + "/flash2.txt"), 63 * 256);
  EXPECT_EQ(Lines(work + "/flashz.txt"), 500);
  EXPECT_TRUE(fs::is_regular_file(program));
}
