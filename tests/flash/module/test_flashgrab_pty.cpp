// The whole path over a pseudo-terminal: portscout.so identifies the simulated handheld on
// the serial transport, and flashgrab.so lists and copies a trace through that port.
#include <filesystem>
#include <memory>

#include "core/sor/TSorData.h"
#include "core/sor/TSorFile.h"
#include "instrument/TXKMDevInfo.h"
#include "sim/HandheldFlash.h"
#include "sim/PtyInstrument.h"
#include "tests/flash/FlashFixture.h"
#include "tests/flash/module/FlashHost.h"
#include "tests/support/IdentModuleHost.h"
#include "tests/support/TempDir.h"
#include "ui/TPrompter.h"

namespace {

// Each parameter is a device type, and the same steps run for both. A simulated handheld is served
// on the pseudo-terminal, ident connects to it and reads its type, and the port that ident holds
// is then passed to host, so listing and copying reuse the connection made for identification.
class FlashgrabPty : public ::testing::TestWithParam<int> {
protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    ASSERT_TRUE(pty.Open());
    ASSERT_TRUE(ident.Load(QV_BIN_DIR, "portscout.so")) << ident.Error();
    ASSERT_TRUE(host.Load()) << host.library.Error();
    // Type 100's text files go to the current folder: the test's own.
    before = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
  }
  // This runs even when an assertion stops SetUp early. In that case before may still be empty,
  // which means the current folder was not changed and there is nothing to go back to.
  void TearDown() override {
    ident.Unload();  // the port (its code) before the module, then the terminal
    pty.Close();
    if (!before.empty()) std::filesystem::current_path(before);
  }
  // Members are destroyed in reverse order, so this must stay declared ahead of pty.
  std::unique_ptr<THandheldFlash> handheld;  // outlives the terminal's serving thread
  PtyInstrument pty;
  IdentModuleHost ident;
  FlashHost host;
  TRecordingPrompter prompter;
  TTempDir folder;
  std::filesystem::path before;
};

TEST_P(FlashgrabPty, IdentifiesListsAndCopies) {
  const int type = GetParam();
  handheld = std::make_unique<THandheldFlash>(type);
  THandheldFlash& device = *handheld;
  THandheldFlash::Record r;
  r.number = 12;
  r.points = 2000;
  // Both types get points = 2000, but type 300 is given 16000 values and is expected to read back
  // 16000 points.
  if (type == 300) device.AddRecordValues(2, r, RampValues(16000, true));
  else device.AddRecordValues(2, r, RampValues(2000, false));
  // The record is added first, so the directory is complete before the terminal starts to answer.
  pty.ServeDevice(&device);

  ASSERT_EQ(ident.Connect(pty.SlavePath().c_str(), 115200, 200), 0);
  TXKMDevInfo info;
  ASSERT_EQ(ident.GetDevInfo(&info), 0);
  EXPECT_EQ(info.DevType, type);

  TUtilModuleArgs request;
  request.Port = ident.Port();
  request.DevInfo = &info;
  QStringList lines;
  EXPECT_EQ(host.Run(&request,
                     [&](QDialog& d) {
                       lines = FlashHost::Lines(d);
                       FlashHost::SelectAll(d);
                       FlashHost::SetTarget(d, folder.Path().string());
                       FlashHost::Click(d, "btnSave");
                     }),
            1);
  // The streamed text is evaluated only when the expectation fails, so requests[0] is not touched
  // while the list is empty.
  EXPECT_TRUE(prompter.requests.empty()) << prompter.requests[0].text.toStdString();
  ASSERT_EQ(lines.size(), 1);
  const std::string file = folder.File(type == 300 ? "A012.sor" : "12_100.sor");
  EXPECT_TRUE(lines[0].startsWith(type == 300 ? "A012" : "012")) << lines[0].toStdString();
  TSorData copy;
  TSorFile stream(file.c_str(), "rb");
  ASSERT_EQ(stream.error, 0) << file;
  copy.Read(stream);
  ASSERT_EQ(stream.error, 0);
  EXPECT_EQ(copy.DataPts->TNDP, type == 300 ? 16000 : 2000);
}

INSTANTIATE_TEST_SUITE_P(Types, FlashgrabPty, ::testing::Values(300, 100));

}  // namespace
