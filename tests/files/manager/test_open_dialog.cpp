// The program's open dialog with its trace preview, run by the file-format manager: the
// selection, the preview box and the button go through the manager's preview answers; a
// broken or missing file shows nothing, a readable one its description and picture; the
// dialog offscreen with a real trace.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileSystemModel>
#include <QListView>
#include <QTest>

#include <cstdlib>
#include <ctime>
#include <fstream>

#include "app/files/TQtOpenDialog.h"
#include "core/config/TLenUnit.h"
#include "core/text/TStringResource.h"
#include "tests/files/TraceFixture.h"
#include "tests/files/manager/ManagerFixture.h"
#include "tests/support/SorCorpus.h"
#include "view/TOpenPreviewDialog.h"

namespace files_test {
namespace {

const char* kCorpusFile = "JamesHarrison_otdrs__example3-anritsu-accessmastermt9085.sor";
std::filesystem::path CorpusFile() { return std::filesystem::path(QV_SOR_CORPUS) / kCorpusFile; }

// The manager started on a fixture folder, with the program's open dialog given to it; the
// unit names of the built-in table; dates in UTC.
class OpenDialogTest : public ManagerFolder {
protected:
  void SetUp() override {
    ManagerFolder::SetUp();
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    strings.LoadFromArray(kLenUnitTexts, 9);
    g_StringResource = &strings;
    g_LenUnit = &units;
    units.LoadNames();
    Start(kFormats).LoadFormats(&dialog, &saveDialog);
    modules->Files()->BuildFilters();
    // The button reaches the manager (no information module here): count the calls.
    auto click = dialog.PreviewButtonClick;
    dialog.PreviewButtonClick = [this, click] {
      ++clicks;
      click();
    };
    dialog.Dialog()->GetPaintBox()->resize(155, 98);
  }
  void TearDown() override {
    ManagerFolder::TearDown();
    g_LenUnit = savedUnit;
    g_StringResource = nullptr;
  }
  TOpenPreviewDialog& Box() { return *dialog.Dialog(); }
  // The pixels of the preview box that are not its background.
  int Drawn() {
    const QImage& image = Box().GetPaintBox()->Image();
    const QRgb background = Box().GetPaintBox()->palette().color(QPalette::Base).rgb();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) != background;
    return n;
  }
  void WriteBytes(const std::string& name, const std::string& bytes) {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }

  TStringResource strings;
  TLenUnit* const savedUnit = g_LenUnit;  // the test program's own, made at its start
  TLenUnit units;
  TQtOpenDialog dialog{nullptr};
  int clicks = 0;
};

TEST_F(OpenDialogTest, ABrokenMissingOrNoFileShowsNoPreviewAndTheButtonDoesNothing) {
  WriteBytes("broken.sor", std::string("Map\0\xC8\0\xFF\xFF\xFF\x7F garbage", 20));
  WriteBytes("truncated.sor", "");
  if (std::filesystem::exists(CorpusFile())) {
    std::ifstream in(CorpusFile(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    WriteBytes("truncated.sor", bytes.substr(0, bytes.size() / 3));
  }
  for (const std::string& path :
       {Path("broken.sor"), Path("truncated.sor"), Path("missing.sor"), folder.Path().string(), std::string()}) {
    Box().SetFileDescription("stale");
    Box().DoSelectionChange(QString::fromStdString(path));
    EXPECT_FALSE(Box().FileExistsFlag) << path;
    EXPECT_EQ(Box().GetFileDescription(), "") << path;
    EXPECT_FALSE(Box().Button->isEnabled()) << path;
    EXPECT_EQ(Drawn(), 0) << path;
    Box().DoButtonClick();
  }
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(prompter.requests.empty());  // the preview never shows a box
}

TEST_F(OpenDialogTest, AReadableTraceIsDescribedDrawnAndHandedToTheButton) {
  auto good = std::make_unique<TTrc>(Path("good.sor").c_str());
  FillTrace(*good->Data, Ramp(3000));
  good->Data->GenParams->NW = 1550;
  good->Data->SupParams->MFID = "QX-7";
  good->Data->SupParams->OTDR = "77";
  ASSERT_EQ(modules->Files()->Save(good.get()), 1);

  Box().DoSelectionChange(QString::fromStdString(Path("missing.sor")));
  Box().DoSelectionChange(QString::fromStdString(Path("good.sor")));
  ASSERT_TRUE(Box().FileExistsFlag);
  const QStringList lines = Box().GetFileDescription().split('\n');
  ASSERT_EQ(lines.size(), 8);
  EXPECT_EQ(lines[1], QString("QX-7 \u211677"));  // the 1251 "No." sign shown as itself
  EXPECT_TRUE(lines[2].endsWith("-1550")) << lines[2].toStdString();
  EXPECT_TRUE(lines[7].startsWith("Tp=")) << lines[7].toStdString();
  EXPECT_TRUE(Box().Button->isEnabled());
  EXPECT_GT(Drawn(), 150);  // the trace reaches every pixel column
  Box().DoButtonClick();
  EXPECT_EQ(clicks, 1);

  // A broken file afterwards: nothing of the good one stays live.
  WriteBytes("bad.sor", "not a trace");
  Box().DoSelectionChange(QString::fromStdString(Path("bad.sor")));
  EXPECT_EQ(Drawn(), 0);
  EXPECT_EQ(Box().GetFileDescription(), "");
  Box().DoButtonClick();
  EXPECT_EQ(clicks, 1);

  // A converter's format previews through its module.
  WriteBytes("p.fk", "FAKE 1625 x\n");
  Box().DoSelectionChange(QString::fromStdString(Path("p.fk")));
  EXPECT_TRUE(Box().FileExistsFlag);
  EXPECT_TRUE(Box().GetFileDescription().contains("-1625\n"));
}

TEST_F(OpenDialogTest, ExecuteTakesTheChoiceAndItsFilterItem) {
  int runs = 0;
  dialog.executeDialog = [&](TOpenPreviewDialog& d) {
    ++runs;
    // The manager's filters: SOR, the readable converter formats, all files.
    if (d.nameFilters().size() < 2) return false;
    EXPECT_EQ(d.nameFilters().first(), "Bellcore files (.SOR) (*.sor)");
    EXPECT_EQ(d.nameFilters().last(), "All files (*.*)");
    d.selectFile(QString::fromStdString(Path("x.fk")));
    return true;
  };
  WriteBytes("x.fk", "FAKE 1310 x\n");
  const QString before = QDir::currentPath();
  std::string name;
  EXPECT_EQ(modules->Files()->ExecuteOpen(name), 1);
  EXPECT_EQ(name, Path("x.fk"));
  // The chosen file's folder is the working folder now; a cancelled dialog changes nothing.
  const QString chosenFolder = QDir(QDir::currentPath()).canonicalPath();
  QDir::setCurrent(before);
  dialog.executeDialog = [&](TOpenPreviewDialog&) { return false; };
  EXPECT_EQ(modules->Files()->ExecuteOpen(name), 0);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(QDir::currentPath(), before);
  EXPECT_EQ(chosenFolder, QDir(QString::fromStdString(folder.Path().string())).canonicalPath());
}

TEST_F(OpenDialogTest, TheDialogOffscreenWithACorpusTrace) {
  if (!std::filesystem::exists(CorpusFile())) GTEST_SKIP() << "no corpus";
  std::filesystem::copy_file(CorpusFile(), Path("trace.sor"));
  QImage glyph(16, 16, QImage::Format_ARGB32);
  glyph.fill(qRgb(0, 0, 160));
  Box().SetButtonGlyph(QIcon(QPixmap::fromImage(glyph)));
  Box().setDirectory(QString::fromStdString(folder.Path().string()));
  Box().resize(900, 440);
  Box().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Box()));
  // The file list fills in the background: select once the list holds the file.
  auto* model = Box().findChild<QFileSystemModel*>();
  ASSERT_NE(model, nullptr);
  const QString dir = QString::fromStdString(folder.Path().string());
  for (int k = 0; k < 100 && model->rowCount(model->index(dir)) == 0; ++k) QTest::qWait(50);
  auto* list = Box().findChild<QListView*>("listView");
  ASSERT_NE(list, nullptr);
  // The user's click: the file becomes the list's current item.
  list->setCurrentIndex(model->index(QString::fromStdString(Path("trace.sor"))));
  QTest::qWait(50);
  ASSERT_TRUE(Box().FileExistsFlag);
  EXPECT_EQ(Box().GetFileDescription().toStdString(),
            "14.06.2020   00:23:50\n"
            "MT9090A \u21166262098797 \n"
            "n=1.46710 \t SM-1310\n"
            "Lmax=10 km \t dL=0.51 m\n"
            "L1=0.0000 km\n"
            "L2=10.2248 km\n"
            "Nav=15360\n"
            "Tp=100 ns");

  TTempDir grabs;
  const QString path = QString::fromStdString(grabs.File("open_preview_dialog.png"));
  ASSERT_TRUE(Box().grab().save(path, "PNG"));
  const QImage shot = QImage(path).convertToFormat(QImage::Format_RGB32);
  // The preview lies right of the file list; the trace is drawn in black inside its box.
  TPreviewPaintBox* box = Box().GetPaintBox();
  const QPoint origin = box->mapTo(&Box(), QPoint(0, 0));
  EXPECT_GT(origin.x(), Box().width() / 2);
  int black = 0;
  for (int y = 0; y < box->height(); ++y)
    for (int x = 0; x < box->width(); ++x) black += shot.pixel(origin.x() + x, origin.y() + y) == qRgb(0, 0, 0);
  EXPECT_GT(black, box->width());
  // The button glyph in the description's bottom-right corner.
  const QPoint button = Box().Button->mapTo(&Box(), QPoint(11, 11));
  const QPoint corner =
      Box().StaticText->mapTo(&Box(), QPoint(Box().StaticText->width(), Box().StaticText->height()));
  EXPECT_NEAR(button.x(), corner.x() - 12, 4);
  EXPECT_NEAR(button.y(), corner.y() - 12, 4);
  EXPECT_EQ(shot.pixel(button), qRgb(0, 0, 160));
  Box().reject();
}

}  // namespace
}  // namespace files_test
