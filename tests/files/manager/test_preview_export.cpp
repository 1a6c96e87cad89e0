// The open dialog's preview as the file-format manager answers it, and the exports as the
// main window runs them (a box for a text file that cannot be written, the spreadsheet
// export posted from a worker thread to the window thread).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <filesystem>
#include <thread>

#include "app/files/TraceExport.h"
#include "tests/files/TraceFixture.h"
#include "tests/files/io/XlsxReader.h"
#include "tests/files/manager/ManagerFixture.h"

namespace files_test {
namespace {

using PreviewTest = ManagerFolder;

TEST_F(PreviewTest, ABrokenSelectionShowsNothingAndAReadableOneShowsAgain) {
  TModuleFiles& files = Start(kFormats);
  auto good = std::make_unique<TTrc>(Path("good.sor").c_str());
  FillTrace(*good->Data, Ramp(400));
  good->Data->GenParams->NW = 1550;
  ASSERT_EQ(files.Save(good.get()), 1);
  std::ofstream(Path("broken.sor")) << "nothing";

  std::string description = "stale";
  EXPECT_FALSE(files.PreviewSelectionChange(Path("broken.sor"), true, description));
  EXPECT_EQ(files.PreviewDrawing(false).trace, nullptr);

  ASSERT_TRUE(files.PreviewSelectionChange(Path("good.sor"), true, description));
  EXPECT_NE(description.find("-1550\n"), std::string::npos);
  EXPECT_EQ(description.rfind("Tp=", 0) == std::string::npos, true);
  TPreviewDrawing drawing = files.PreviewDrawing(true);
  ASSERT_NE(drawing.trace, nullptr);
  EXPECT_EQ(drawing.trace->Data->GenParams->NW, 1550);
  EXPECT_TRUE(drawing.withBackground);
  EXPECT_FALSE(drawing.zoomFrame);
  EXPECT_EQ(drawing.yOffset, 0.0);
  EXPECT_EQ(drawing.yScale, 1000.0);
  EXPECT_EQ(drawing.xScale, 10000.0);

  // A selection the dialog found to be no existing file is not read at all.
  EXPECT_FALSE(files.PreviewSelectionChange(Path("good.sor"), false, description));
  // A converter's format previews too.
  std::ofstream(Path("p.fk")) << "FAKE 1625 x\n";
  EXPECT_TRUE(files.PreviewSelectionChange(Path("p.fk"), true, description));
  EXPECT_NE(description.find("-1625\n"), std::string::npos);
  EXPECT_TRUE(prompter.requests.empty());  // the preview never shows a box
  EXPECT_EQ(files.PreviewButtonClick(), 0);  // no information module here
}

using ExportTest = ManagerFolder;

TEST_F(ExportTest, ATextFileThatCannotBeWrittenIsShown) {
  auto trace = MakeTrace({1000});
  std::string name = Path("no/folder/t.txt");
  EXPECT_FALSE(WriteTraceText(*trace, name));
  ASSERT_EQ(prompter.requests.size(), 1u);
  EXPECT_EQ(prompter.requests[0].caption, "Error!");
  EXPECT_EQ(prompter.requests[0].text.toStdString(), name + " - Error writing file.");
  EXPECT_TRUE(WriteTraceText(*trace, Path("t.txt")));
}

TEST_F(ExportTest, TheMeasurementThreadsExportRunsOnTheWindowThread) {
  auto trace = MakeTrace(Ramp(100));
  std::atomic<QThread*> ranOn{nullptr};
  std::atomic<int> finished{0};
  bool saved = false;
  std::string target = Path("meas.xlsx");
  std::thread worker([&] {
    PostExportTraceToExcel(
        [&]() -> const TSorData* {
          ranOn = QThread::currentThread();
          return trace.get();
        },
        target,
        [&](bool ok, const std::string&) {
          saved = ok;
          ++finished;
        });
    PostExportTraceToExcel([]() -> const TSorData* { return nullptr; }, Path("none.xlsx"),
                           [&](bool ok, const std::string& error) {
                             EXPECT_FALSE(ok);
                             EXPECT_FALSE(error.empty());
                             ++finished;
                           });
  });
  worker.join();
  EXPECT_EQ(finished, 0);  // nothing ran on the worker
  for (int i = 0; i < 100 && finished < 2; ++i) QCoreApplication::processEvents();
  ASSERT_EQ(finished, 2);
  EXPECT_EQ(ranOn.load(), QCoreApplication::instance()->thread());
  EXPECT_TRUE(saved);
  EXPECT_EQ(XlsxReader(target).Cells()["B1"], "100");
  EXPECT_FALSE(std::filesystem::exists(Path("none.xlsx")));
  EXPECT_TRUE(prompter.requests.empty());
}

}  // namespace
}  // namespace files_test
