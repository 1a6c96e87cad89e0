#pragma once
// Stand-ins for the trace window and the main window the dialogs talk to: a real trace list
// and plot, and a record of every call the dialogs make.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/sor/TSorData.h"
#include "tests/support/TempDir.h"
#include "view/TTrcBox.h"
#include "trace/TTrcList.h"
#include "view/dialogs/TraceDialogLinks.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace tracedialogs_test {

// A trace of `points` points 0.002 km apart whose point i lies raw(i)/1000 dB down, with a
// group index of 1.468 and a backscatter coefficient of -80 dB.
inline std::unique_ptr<TTrc> MakeTrace(const char* fileName, int32_t points = 1000,
                                       const std::function<int32_t(int32_t)>& raw = [](int32_t i) {
                                         return 5000 + i * 4;
                                       }) {
  auto trc = std::make_unique<TTrc>(fileName);
  TSorData& t = *trc->Data;
  TSorBlockFixedParameters* f = t.FxdParams;
  f->SetPulseCount(1);
  f->PWU[0] = 100;
  f->DS[0] = 2000000;
  f->NPPW[0] = points;
  f->SetGroupIndex(1.468);
  f->SetBackscatter(-80);
  f->AR = points * 200;
  auto g = std::make_unique<TSorBlockDataPoints1SF>();
  g->TPS = points;
  g->SF = 1000;
  g->values.resize(points);
  for (int32_t i = 0; i < points; ++i) g->values[i] = static_cast<uint16_t>(raw(i));
  t.DataPts->AddGroup(std::move(g));
  t.DataPts->TSF = 1;
  t.DataPts->TNDP = points;
  t.AfterLoad();
  return trc;
}

// A trace window: its own trace list and plot; commands are recorded, and the ones the quick
// paste needs act on the list as the real window's do (the copy buffer is the main window's).
class TFakeWindow;

class TFakeMain : public TTraceWindowsLink {
public:
  std::vector<TTraceWindowLink*> Windows;
  std::unique_ptr<TTrc> Buffer;  // the copy buffer
  int PasteIndex = -1;
  int Selected = -1;
  std::vector<std::string> Calls;

  std::vector<TTraceWindowLink*> TraceWindows() override { return Windows; }
  void SetPasteTraceIndex(int index) override {
    PasteIndex = index;
    Calls.push_back("SetPasteTraceIndex " + std::to_string(index));
  }
  void SelectTrace(int index) override {
    Selected = index;
    Calls.push_back("SelectTrace " + std::to_string(index));
  }
};

class TFakeWindow : public TTraceWindowLink {
public:
  explicit TFakeWindow(TFakeMain* main = nullptr) : main(main) {
    widget.resize(640, 400);
    Box = new TTrcBox(&widget);
    Box->setGeometry(0, 0, 640, 400);
    Box->MaxZoomScaleX = 1000;
    Box->MaxZoomScaleY = 1000;
    widget.show();
    if (main) main->Windows.push_back(this);
  }
  // Adds trc to the list and sets the plot's range from the traces.
  TTrc* Add(std::unique_ptr<TTrc> trc) {
    TTrc* t = trc.get();
    if (List.Add(trc.get())) trc.release();
    List.UpdateRanges(true);
    Box->SetMinMaxValues(List.XMin, List.XMax, List.YMin, List.YMax);
    Box->SetReadyForDrawing(1);
    return t;
  }
  int32_t Marker(int n) const { return Box->MarkersBox->GetMarker(n)->GetPosition(); }

  QWidget* Window() override { return &widget; }
  TTrcList* Traces() override { return &List; }
  TTrcBox* Plot() override { return Box; }
  void FitView(bool resetView) override { Calls.push_back(resetView ? "FitView reset" : "FitView"); }
  void Reactivate() override { Calls.push_back("Reactivate"); }
  void UpdateMarkerReadouts() override { Calls.push_back("UpdateMarkerReadouts"); }
  void SetModified() override {
    Modified = true;
    Calls.push_back("SetModified");
  }
  void ExecuteCommand(int code) override {
    Calls.push_back("Execute " + std::to_string(code));
    if (!main) return;
    if (code == cmdCmpTrcMainCopy || code == cmdCmpTrcIndexedCopy) {
      const TTrc* source = List.GetTrace(code == cmdCmpTrcMainCopy ? 0 : main->PasteIndex);
      if (!source) return;
      main->Buffer = std::make_unique<TTrc>();
      main->Buffer->Assign(*source);
    } else if (code == cmdCmpTrcPaste && main->Buffer) {
      auto copy = std::make_unique<TTrc>();
      copy->Assign(*main->Buffer);
      copy->Compared = 1;
      if (List.Add(copy.get())) copy.release();
    } else if (code == cmdCmpTrcSelect) {
      List.Active = main->Selected;
    } else if (code == cmdCmpTrcDelete) {
      if (List.Active > 0) List.Delete(List.Active);
      List.Active = 0;
    }
  }
  bool CommandEnabled(int code) override {
    Calls.push_back("Enabled " + std::to_string(code));
    if (code == cmdCmpTrcPaste) return PasteEnabled && main && main->Buffer && List.CanAdd();
    return true;
  }

  QWidget widget;
  TTrcBox* Box = nullptr;
  TTrcList List;
  bool Modified = false;
  bool PasteEnabled = true;
  std::vector<std::string> Calls;

private:
  TFakeMain* main = nullptr;
};

// Markers 1 and 3 at p1 < p3 (marker 1 never passes marker 3, so 3 goes first).
inline void SetMarkers(TFakeWindow& window, int32_t p1, int32_t p3) {
  window.Box->MarkersBox->SetMarkerPosition(3, p3);
  window.Box->MarkersBox->SetMarkerPosition(1, p1);
  window.Box->MarkersBox->SetMarkerPosition(3, p3);
  ASSERT_EQ(window.Marker(1), p1);
  ASSERT_EQ(window.Marker(3), p3);
}

// Grabs a dialog into the test's own temporary folder and checks what the user sees: every
// shown label and button lies inside the dialog, and its text is drawn inside its own box
// (dark pixels there).
inline void Grab(QWidget& w, const char* name) {
  w.show();
  QApplication::processEvents();
  TTempDir dir;
  const QImage image = w.grab().toImage();
  EXPECT_TRUE(image.save(QString::fromStdString(dir.File(std::string(name) + ".png")))) << name;
  auto check = [&](QWidget* control, const QString& text) {
    if (!control->isVisibleTo(&w) || text.trimmed().isEmpty()) return;
    const QRect box(control->mapTo(&w, QPoint(0, 0)), control->size());
    EXPECT_TRUE(w.rect().contains(box)) << name << ": " << text.toStdString();
    int dark = 0;
    for (int y = box.top(); y <= box.bottom() && y < image.height(); ++y)
      for (int x = box.left(); x <= box.right() && x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 110;
    EXPECT_GT(dark, 0) << name << ": " << text.toStdString();
  };
  for (QLabel* label : w.findChildren<QLabel*>()) check(label, label->text());
  for (QAbstractButton* button : w.findChildren<QAbstractButton*>()) check(button, button->text());
}

}  // namespace tracedialogs_test
