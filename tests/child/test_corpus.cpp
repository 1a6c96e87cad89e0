// Every real trace of the corpus opened in a trace window: no crash, no message box, and the
// window shows what it should (plot range, status bar, readouts that follow a moved marker).
// One such window is grabbed into the test's own temporary folder.
#include <QCoreApplication>
#include <QLabel>
#include <QPixmap>

#include "ChildFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/SorCorpus.h"
#include "ui/TImageList.h"
#include "ui/TPrompter.h"
#include "view/TTrcOverview.h"
#include "trace/TrcCalc.h"
#include "view/child/ChildTexts.h"

using namespace child_test;

namespace {

std::unique_ptr<TTrc> LoadTrace(const std::filesystem::path& path) {
  auto trc = std::make_unique<TTrc>(path.c_str());
  if (!sor_corpus::Load(path, *trc->Data)) return nullptr;
  trc->Data->AfterLoad();
  return trc;
}

}  // namespace

TEST(ChildCorpus, EveryFileOpensInAWindow) {
  const auto files = sor_corpus::Files();
  if (files.empty()) GTEST_SKIP() << "no corpus beside the project";
  TRecordingPrompter prompter;
  int opened = 0;
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    auto trc = LoadTrace(path);
    if (!trc) continue;  // the file layer reports files it cannot read; not the window's part
    TFakeMain main;
    QImage strip(400, 60, QImage::Format_RGB32);
    TCanvas stripCanvas;
    stripCanvas.SetImage(&strip, nullptr);
    TTrcOverview overview;
    overview.SetTarget(&stripCanvas, TRect{0, 0, 400, 60});
    main.OverviewPainter = &overview;
    TfrmChild window(main);
    window.resize(671, 456);
    window.show();
    const bool hasPoints = PointsHeld(trc->Data) > 0;
    TTrc* t = trc.release();
    window.AddTrace(t, true);
    window.FitView(true);
    window.TrcBox->Repaint();
    ++opened;
    if (!hasPoints) continue;
    EXPECT_FALSE(window.StatusPanels[2]->text().isEmpty());
    EXPECT_TRUE(window.lblViewAreaX->text().startsWith("X: ["));
    EXPECT_LT(window.TrcBox->GetXValueMin(), window.TrcBox->GetXValueMax());
    // Marker 3 moved with the keys: its readout follows.
    window.TrcBox->ShiftMarker(3, -1);
    const int32_t p3 = window.TrcBox->MarkersBox->GetMarker(3)->GetPosition();
    EXPECT_EQ(main.Readout(TReadout::L2), DistanceText(p3 * 0.0001));
    // Every event of the trace can be shown from the table.
    for (int i = 0; i < t->Data->KeyEvents->events.Count(); ++i) window.ShowEventAtMarkers(i, true, 1);
    for (int i = 0; i < t->Data->XKMEvents->events.Count(); ++i) window.ShowEventAtMarkers(i, false, 1);
    window.TrcBox->Repaint();
  }
  EXPECT_GT(opened, 0);
  EXPECT_TRUE(prompter.requests.empty());
}

TEST(ChildCorpus, GrabOfAWindow) {
  const auto files = sor_corpus::Files();
  if (files.empty()) GTEST_SKIP() << "no corpus beside the project";
  std::unique_ptr<TTrc> trc;
  for (const auto& path : files)
    if ((trc = LoadTrace(path)) && trc->Data->KeyEvents->events.Count() > 2) break;
  ASSERT_TRUE(trc);
  TFakeMain main;
  // Eight icons for the event strip, one colour each.
  TImageList icons(12, 12);
  for (int i = 0; i < 8; ++i) {
    QImage icon(12, 12, QImage::Format_ARGB32);
    icon.fill(QColor::fromHsv(i * 45, 200, 200));
    icons.Add(icon);
  }
  main.Icons = &icons;
  main.Prefs.ShowEventBar = 1;
  TfrmChild window(main);
  window.resize(900, 560);
  window.setWindowTitle(QString::fromLocal8Bit(trc->FileName.c_str()));
  window.show();
  window.AddTrace(trc.release(), true);
  window.FitView(true);
  window.TrcBox->MarkersBox->SetMarkerPosition(3, window.TrcBox->GetXValueMax() / 3);
  window.TrcBox->MarkersBox->SetMarkerPosition(1, window.TrcBox->GetXValueMax() / 8);
  window.UpdateReadouts(false);
  window.ShowEventAtMarkers(1, true, 0);
  window.TrcBox->Repaint();
  TTempDir dir;
  const QImage image = window.grab().toImage();
  ASSERT_TRUE(image.save(QString::fromStdString(dir.File("child_window.png")), "PNG"));
  // The window shows the trace in its colour across most of the plot.
  int traceColumns = 0;
  for (int x = 0; x < image.width(); ++x)
    for (int y = 0; y < image.height(); ++y)
      if (ColorFromRgb(image.pixel(x, y)) == window.Traces->GetTrace(0)->Color) {
        ++traceColumns;
        break;
      }
  EXPECT_GT(traceColumns, window.TrcBox->MarkersBox->width() / 2);
  EXPECT_FALSE(window.StatusPanels[0]->text().isEmpty());
  EXPECT_FALSE(window.TrcBox->EventBar->Marks.empty());
}
