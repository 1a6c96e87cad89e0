// The open dialog with its trace preview: the description of a real trace file, the
// preview and button live only for a readable trace file, and the offscreen picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFileSystemModel>
#include <QListView>
#include <QTest>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "../support/SorCorpus.h"
#include "../support/TempDir.h"
#include "DrawFixture.h"
#include "core/TLenUnit.h"
#include "core/TStringResource.h"
#include "view/TOpenPreviewDialog.h"
#include "view/TTracePreview.h"

namespace {

const char* kCorpusFile = "JamesHarrison_otdrs__example3-anritsu-accessmastermt9085.sor";

std::filesystem::path CorpusFile() { return std::filesystem::path(QV_SOR_CORPUS) / kCorpusFile; }

// The program's unit object with the built-in English names; dates in UTC.
class OpenPreview : public ::testing::Test {
protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    strings.LoadFromArray(kLenUnitTexts, 9);
    g_StringResource = &strings;
    g_LenUnit = &units;
    units.LoadNames();
  }
  void TearDown() override {
    g_LenUnit = nullptr;
    g_StringResource = nullptr;
  }
  TStringResource strings;
  TLenUnit units;
  TTempDir dir;
};

// The number of pixels of the paint box that are not its background.
int Drawn(const TOpenPreviewDialog& dialog) {
  const QImage& image = dialog.GetPaintBox()->Image();
  const QRgb background = dialog.GetPaintBox()->palette().color(QPalette::Base).rgb();
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) != background;
  return n;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

TEST_F(OpenPreview, DescriptionOfACorpusTrace) {
  if (!std::filesystem::exists(CorpusFile())) GTEST_SKIP() << "no corpus";
  TTrc trc(CorpusFile().c_str());
  ASSERT_TRUE(ReadSorTrace(trc));
  EXPECT_EQ(TracePreviewText(*trc.Data).toStdString(),
            "14.06.2020   00:23:50\n"
            "MT9090A \u21166262098797 \n"
            "n=1.46710 \t SM-1310\n"
            "Lmax=10 km \t dL=0.51 m\n"
            "L1=0.0000 km\n"
            "L2=10.2248 km\n"
            "Nav=15360\n"
            "Tp=100 ns");
}

TEST_F(OpenPreview, DescriptionLinesByAveragingModeAndSerial) {
  auto trc = draw_test::MakeTrc(1000, [](int32_t) { return 5000; });
  TSorData& d = *trc->Data;
  d.SupParams->MFID = "QX-7";
  d.SupParams->OTDR = "   ";  // blank: the optical module's serial is shown instead
  d.SupParams->OMSN = "M-55";
  d.FxdParams->AT = 125;  // tenths of a second
  auto line = [&](int n) { return TracePreviewText(d).split('\n').value(n); };
  EXPECT_EQ(line(1), QString("QX-7 \u2116M-55"));
  d.XKMParams->flags = 1;  // fast
  EXPECT_EQ(line(6), "Time=12.5");
  d.XKMParams->flags = 1 << 15;  // timed
  d.FxdParams->AT = 1234;
  EXPECT_EQ(line(6), "Time=02:03");
  units.SetType(1);  // metres
  EXPECT_TRUE(line(4).startsWith("L1=")) << line(4).toStdString();
  EXPECT_TRUE(line(4).endsWith(" m")) << line(4).toStdString();
}

TEST_F(OpenPreview, ABrokenFileOrNoFileShowsNoPreviewAndABrokenFileIsNoCrash) {
  TOpenPreviewDialog dialog;
  TTracePreview preview(&dialog);
  int infos = 0;
  preview.OnInfo = [&](TTrc*) { ++infos; };
  dialog.resize(900, 420);
  dialog.GetPaintBox()->resize(155, 98);

  const std::string broken = dir.File("broken.sor"), truncated = dir.File("truncated.sor");
  WriteBytes(broken, std::string("Map\0\xC8\0\xFF\xFF\xFF\x7F garbage", 20));
  if (std::filesystem::exists(CorpusFile())) {
    std::ifstream in(CorpusFile(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    WriteBytes(truncated, bytes.substr(0, bytes.size() / 3));
  } else {
    WriteBytes(truncated, "");
  }
  for (const std::string& path : {broken, truncated, dir.File("missing.sor"), dir.Path().string(), std::string()}) {
    dialog.SetFileDescription("stale");
    dialog.DoSelectionChange(QString::fromStdString(path));
    EXPECT_FALSE(dialog.FileExistsFlag) << path;
    EXPECT_EQ(dialog.GetFileDescription(), "") << path;
    EXPECT_FALSE(dialog.Button->isEnabled()) << path;
    EXPECT_EQ(Drawn(dialog), 0) << path;
    dialog.DoButtonClick();
  }
  EXPECT_EQ(infos, 0);
}

TEST_F(OpenPreview, AReadableTraceIsDescribedDrawnAndPassedToTheInformationCall) {
  TOpenPreviewDialog dialog;
  TTracePreview preview(&dialog);
  TTrc* shown = nullptr;
  preview.OnInfo = [&](TTrc* trc) { shown = trc; };
  dialog.GetPaintBox()->resize(155, 98);

  auto trc = draw_test::MakeTrc(3000, [](int32_t i) { return 4000 + i * 6; });
  const std::string good = dir.File("good.sor");
  ASSERT_EQ(trc->Data->SaveToFile(good.c_str(), "wb"), 0);
  dialog.DoSelectionChange(dir.File("missing.sor").c_str());
  dialog.DoSelectionChange(QString::fromStdString(good));
  EXPECT_TRUE(dialog.FileExistsFlag);
  EXPECT_EQ(dialog.GetFileDescription(), TracePreviewText(*preview.Trace()->Data));
  EXPECT_TRUE(dialog.Button->isEnabled());
  EXPECT_GT(Drawn(dialog), 150);  // a column of the trace at least in every pixel column
  dialog.DoButtonClick();
  ASSERT_EQ(shown, preview.Trace());
  EXPECT_EQ(std::string(shown->FileName.c_str()), good);
  EXPECT_EQ(shown->Data->DataPts->TNDP, 3000);

  // A broken file afterwards: nothing of the good one stays live.
  WriteBytes(dir.File("bad.sor"), "not a trace");
  dialog.DoSelectionChange(dir.File("bad.sor").c_str());
  EXPECT_EQ(Drawn(dialog), 0);
  shown = nullptr;
  dialog.DoButtonClick();
  EXPECT_EQ(shown, nullptr);
}

TEST_F(OpenPreview, TheDialogOffscreenWithItsPreview) {
  if (!std::filesystem::exists(CorpusFile())) GTEST_SKIP() << "no corpus";
  std::filesystem::copy_file(CorpusFile(), dir.File("trace.sor"));
  TOpenPreviewDialog dialog;
  TTracePreview preview(&dialog);
  QImage glyph(16, 16, QImage::Format_ARGB32);
  glyph.fill(qRgb(0, 0, 160));
  dialog.SetButtonGlyph(QIcon(QPixmap::fromImage(glyph)));
  dialog.setDirectory(QString::fromStdString(dir.Path().string()));
  dialog.resize(900, 440);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  // Selecting the file in the dialog raises the selection handling.
  // The file list fills in the background: select once the list holds the file.
  auto* model = dialog.findChild<QFileSystemModel*>();
  ASSERT_NE(model, nullptr);
  const QString folder = QString::fromStdString(dir.Path().string());
  for (int k = 0; k < 100 && model->rowCount(model->index(folder)) == 0; ++k) QTest::qWait(50);
  // The user's click: the file becomes the list's current item.
  auto* list = dialog.findChild<QListView*>("listView");
  ASSERT_NE(list, nullptr);
  list->setCurrentIndex(model->index(QString::fromStdString(dir.File("trace.sor"))));
  QTest::qWait(50);
  ASSERT_TRUE(dialog.FileExistsFlag);
  EXPECT_TRUE(dialog.GetFileDescription().startsWith("14.06.2020"));

  const QString path = QCoreApplication::applicationDirPath() + "/open_preview_dialog.png";
  ASSERT_TRUE(dialog.grab().save(path, "PNG")) << path.toStdString();
  const QImage shot = QImage(path).convertToFormat(QImage::Format_RGB32);
  // The preview lies right of the file list; the trace is drawn in black inside its box.
  TPreviewPaintBox* box = dialog.GetPaintBox();
  const QPoint origin = box->mapTo(&dialog, QPoint(0, 0));
  EXPECT_GT(origin.x(), dialog.width() / 2);
  int black = 0;
  for (int y = 0; y < box->height(); ++y)
    for (int x = 0; x < box->width(); ++x) black += ColorFromRgb(shot.pixel(origin.x() + x, origin.y() + y)) == clBlack;
  EXPECT_GT(black, box->width());
  // The button glyph in the description's bottom-right corner.
  const QPoint button = dialog.Button->mapTo(&dialog, QPoint(11, 11));
  const QPoint text = dialog.StaticText->mapTo(&dialog, QPoint(dialog.StaticText->width(), dialog.StaticText->height()));
  EXPECT_NEAR(button.x(), text.x() - 12, 4);
  EXPECT_NEAR(button.y(), text.y() - 12, 4);
  EXPECT_EQ(ColorFromRgb(shot.pixel(button)), ColorFromRgb(qRgb(0, 0, 160)));
  dialog.reject();
}
