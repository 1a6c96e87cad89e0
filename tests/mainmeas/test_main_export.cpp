// The spreadsheet copy of a measurement run, end to end: the measurement thread hands the
// run's first trace to the main window, which writes "meas.xlsx" in the program folder on the
// window thread; without the setting nothing is written.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "MainMeasFixture.h"

using namespace mainmeas_test;
namespace fs = std::filesystem;

class MainExportTest : public MainMeasFixture {};

TEST_F(MainExportTest, AFinishedRunWritesMeasXlsxOnlyWhenTheExportIsOn) {
  for (int excel : {0, 1}) {
    SCOPED_TRACE(excel);
    WriteFile("quorvex.ini", QuorvexIni() + "[common]\r\nexcel=" + std::to_string(excel) + "\r\n");
    WriteDeviceFile("SM/1.55", {"SM/1.55"});
    measure.SetText("steps", "3:0,3:0");
    fs::remove(Path("meas.xlsx"));
    Open();
    EXPECT_EQ(window->ExcelExport(), excel != 0);
    Act("actMeasProxy1")->trigger();
    ASSERT_TRUE(WaitIdle());
    // The export was posted to the window thread by the thread's last act.
    ServeUntil([&] { return excel == 0 || fs::exists(Path("meas.xlsx")); });
    QApplication::processEvents();
    EXPECT_EQ(fs::exists(Path("meas.xlsx")), excel != 0);
    EXPECT_FALSE(fs::exists(Path("meas.xls")));
    if (excel) {
      std::ifstream in(Path("meas.xlsx"), std::ios::binary);
      char magic[2] = {};
      in.read(magic, 2);
      EXPECT_EQ(std::string(magic, 2), "PK");  // a zip container
    }
    window.reset();
  }
}
