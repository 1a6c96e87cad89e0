/*
 * Shows temperature against distance for the active trace and up to six others, with a draggable
 * readout marker and fibre section lines. RunTemperatureProfile merges a copy of each trace and
 * hands it to AddSeries, which makes it the examined Profile and plots its points. Mouse, spin box
 * and checkbox events then change Settings or Marker and replot from Profile. The active trace has
 * to be added last, because replotting and readout work on whichever profile was added most
 * recently. Profile is a borrowed pointer, so its data must stay alive while the window handles
 * events.
 */
#include "view/tsensor/sd_TSensor.h"

#include "core/config/TLenUnit.h"
#include "core/sor/TSorData.h"
#include "trace/TTrc.h"
#include "trace/TTrcList.h"
#include "ui/ProgramText.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPushButton>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Colours as 0x00BBGGRR numbers.
QColor Bgr(unsigned v) { return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); }

constexpr unsigned kRed = 0x0000FF, kGreen = 0x008000, kBlue = 0xFF0000, kLime = 0x40FF00, kPurple = 0x8000FF;
// Indexed by position in Series. Position 1 is the marker line and 8 and 9 are the section lines,
// which is why kProfileSeries skips them.
const unsigned kSeriesColours[10] = {kRed, kGreen, kLime, kBlue, kPurple, kGreen, kRed, kLime, kLime, kLime};
// The series of profile index 0..6.
const int kProfileSeries[7] = {0, 2, 3, 4, 5, 6, 7};

bool HasSorReference(const TSorData* t) {
  return t && t->EmbData && t->EmbData->GetCount() > 0 && EmbeddedReference(t) != nullptr;
}

}  // namespace

TfrmTSensor::TfrmTSensor(QWidget* owner, const std::string& termoIni) : QDialog(owner), TermoIni(termoIni) {
  setObjectName(QStringLiteral("frmTSensor"));
  setWindowTitle(QStringLiteral("Температурный модуль Quorvex"));
  resize(775, 509);

  // The chart view takes ownership of the chart, and the chart owns the axes and series added to
  // it, so the destructor deletes none of them.
  Chart = new QChart();
  Chart->legend()->hide();
  AxisX = new QValueAxis();
  AxisX->setTitleText(QStringLiteral("Расстояние, км"));
  AxisY = new QValueAxis();
  AxisY->setTitleText(QStringLiteral("Температура, C"));
  Chart->addAxis(AxisX, Qt::AlignBottom);
  Chart->addAxis(AxisY, Qt::AlignLeft);
  for (int i = 0; i < 10; ++i) {
    Series[i] = new QLineSeries();
    Series[i]->setName(QStringLiteral("Series%1").arg(i + 1));
    QPen pen(Bgr(kSeriesColours[i]));
    pen.setWidth(i < 2 ? 2 : 1);
    Series[i]->setPen(pen);
    Chart->addSeries(Series[i]);
    // An axis can be attached only after both it and the series have been added to the chart.
    Series[i]->attachAxis(AxisX);
    Series[i]->attachAxis(AxisY);
  }
  ChartTrc = new QChartView(Chart, this);
  ChartTrc->setObjectName(QStringLiteral("ChartTrc"));
  ChartTrc->setGeometry(0, 0, 775, 509 - 69);
  ChartTrc->setRubberBand(QChartView::RectangleRubberBand);
  // A graphics view receives its mouse events through its viewport, so the filter has to sit there
  // and not on the view itself.
  ChartTrc->viewport()->installEventFilter(this);
  // A rubber band zoom changes the axis range, and the marker line must then be redrawn to span
  // the new visible height.
  connect(AxisX, &QValueAxis::rangeChanged, this, [this] {
    if (!Dragging) ChartTrcZoom();
  });

  auto* panel = new QWidget(this);
  panel->setGeometry(0, 509 - 69, 775, 69);
  auto label = [panel](const QString& text, int x, int y, int w) {
    auto* l = new QLabel(text, panel);
    l->setGeometry(x, y, w, 16);
    return l;
  };
  label(QStringLiteral("Расстояние, км"), 8, 4, 100);
  edtLength = new QLineEdit(panel);
  edtLength->setObjectName(QStringLiteral("edtLength"));
  edtLength->setReadOnly(true);
  edtLength->setGeometry(8, 22, 90, 22);
  label(QStringLiteral("Температура, C"), 106, 4, 100);
  edtTemp = new QLineEdit(panel);
  edtTemp->setObjectName(QStringLiteral("edtTemp"));
  edtTemp->setReadOnly(true);
  edtTemp->setGeometry(106, 22, 90, 22);
  const char* const secCaptions[] = {"L0, км", "L1, км", "L3 = L2 - L1, км", "L4 - L3, км"};
  QDoubleSpinBox** edits[] = {&edtSec0, &edtSecA, &edtSecB, &edtSecC};
  for (int i = 0; i < 4; ++i) {
    label(QString::fromUtf8(secCaptions[i]), 210 + i * 100, 4, 96);
    auto* e = new QDoubleSpinBox(panel);
    e->setObjectName(QStringList{"edtSec0", "edtSecA", "edtSecB", "edtSecC"}[i]);
    e->setDecimals(4);
    e->setSingleStep(0.001);
    e->setMinimum(0);
    e->setMaximum(9999999);
    // The tag is the position in the order sec0, secA, secB, secC; SecChanges uses it to pick the
    // setting to write, so both orders must agree.
    e->setProperty("tag", i);
    e->setGeometry(210 + i * 100, 22, 94, 22);
    *edits[i] = e;
  }
  cbxFlatLevels = new QCheckBox(QStringLiteral("Выровнять участки с одинаковой температурой"), panel);
  cbxFlatLevels->setObjectName(QStringLiteral("cbxFlatLevels"));
  cbxFlatLevels->setGeometry(210, 47, 400, 20);
  cbxRoundValue = new QCheckBox(QStringLiteral("Дискретно ... ???"), panel);
  cbxRoundValue->setObjectName(QStringLiteral("cbxRoundValue"));
  cbxRoundValue->setGeometry(8, 47, 150, 20);
  cbxRoundValue->setVisible(false);
  Button1 = new QPushButton(QStringLiteral("Закрыть"), panel);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(680, 22, 85, 25);
  connect(Button1, &QPushButton::clicked, this, [this] { done(1); });

  // Settings must be loaded before FitAxes below, which takes the temperature range from them.
  LoadSettings();
  for (QDoubleSpinBox* e : {edtSec0, edtSecA, edtSecB, edtSecC})
    connect(e, &QDoubleSpinBox::valueChanged, this, [this, e] { SecChanges(e); });
  connect(cbxFlatLevels, &QCheckBox::toggled, this, [this] { cbxFlatLevelsClick(); });
  connect(cbxRoundValue, &QCheckBox::toggled, this, [this] { cbxRoundValueClick(); });
  FitAxes();
}

TfrmTSensor::~TfrmTSensor() = default;

void TfrmTSensor::LoadSettings() { Settings.Load(TermoIni); }

// The limits may come in either order, and equal ones are widened: 20 and 20 give 20 to 21.
// Distance runs from 0 to the last point, to 1 without a profile, and to at least 0.001 so that
// the range is not empty.
void TfrmTSensor::FitAxes() {
  double lo = std::min(Settings.minT, Settings.maxT), hi = std::max(Settings.minT, Settings.maxT);
  if (hi <= lo) hi = lo + 1;
  // Blocking keeps the range change from triggering a marker update halfway through; callers with
  // a marker to redraw call UpdateMarker themselves afterwards.
  const bool blocked = AxisX->blockSignals(true);
  AxisY->setRange(lo, hi);
  double end = 1;
  if (Profile && ProfilePointCount(Profile) > 0) end = Profile->PointToDistance(ProfilePointCount(Profile) - 1);
  AxisX->setRange(0, std::max(end, 0.001));
  AxisX->blockSignals(blocked);
}

// Profile is replaced even when data is null or has no points; in that case the method stops there
// and the series stays as it was.
void TfrmTSensor::AddSeries(const TSorData* data, int index) {
  Profile = data;
  if (!data || !data->DataPts || data->DataPts->GroupCount() == 0) return;
  Sections.SectionMean(Profile);
  FitAxes();
  PlotSeries(index);
  UpdateMarker(false);
}

// Plots the current Profile whatever the index, so once all the traces are added only index 0 can
// be replotted without putting the active trace's curve into another series. Index 1 goes to
// Series[2], index 6 to Series[7].
void TfrmTSensor::PlotSeries(int index) {
  if (index < 0 || index > 6) return;
  QLineSeries* s = Series[kProfileSeries[index]];
  s->clear();
  if (!Profile) return;
  Sections.FlatLevels = cbxFlatLevels->isChecked();
  QList<QPointF> points;
  for (auto [x, T] : Sections.PlotPoints(Profile)) points.append(QPointF(x, T));
  // The series holds its own points, so the caller may reuse the profile object for the next trace
  // without disturbing this curve.
  s->replace(points);
}

void TfrmTSensor::VerticalLine(QLineSeries* series, double x) {
  double top = AxisY->max(), bottom = AxisY->min();
  // A bound of exactly 0 gives way to the configured limit: with minT -20 and a visible range of 0
  // to 30, the line runs from 30 down to -20.
  if (top == 0) top = Settings.maxT;
  if (bottom == 0) bottom = Settings.minT;
  series->replace(QList<QPointF>{QPointF(x, top), QPointF(x, bottom)});
}

void TfrmTSensor::UpdateMarker(bool fromMouse) {
  // Converts viewport pixels to scene coordinates and then to kilometres. LastX must be set
  // beforehand; the y of 0 is arbitrary because only x is used.
  if (fromMouse) Marker = Chart->mapToValue(ChartTrc->mapToScene(QPoint(LastX, 0))).x();
  Series[1]->clear();
  VerticalLine(Series[1], Marker);
  TLenUnit& units = ProgramLenUnit();
  char buffer[64];
  units.FormatCurrent(buffer, sizeof buffer, Marker, 0);
  edtLength->setText(LanguageToQt(buffer));
  // Set again here so that the readout uses the same levelling as the plotted curve.
  Sections.FlatLevels = cbxFlatLevels->isChecked();
  std::optional<double> T = Sections.Readout(Profile, Marker);
  edtTemp->setText(T ? QString::asprintf("%.1f", *T) : QString());  // empty outside the profile
}

void TfrmTSensor::ShowSectionLines(bool show) {
  Series[8]->clear();
  Series[9]->clear();
  if (!show) return;
  // The settings are lengths, so positions are running sums: sec0 1, secA 2 and secB 0.5 put the
  // lines at 3 and 3.5 km.
  VerticalLine(Series[8], Settings.sec0 + Settings.secA);
  VerticalLine(Series[9], Settings.sec0 + Settings.secA + Settings.secB);
}

void TfrmTSensor::FormShow() {
  const QDoubleSpinBox* edits[] = {edtSec0, edtSecA, edtSecB, edtSecC};
  const double values[] = {Settings.sec0, Settings.secA, Settings.secB, Settings.secC};
  // A value that differs from the box's current one fires SecChanges, so stored sections are drawn
  // on first show, and the setting takes on the box's rounding to four decimals.
  for (int i = 0; i < 4; ++i) const_cast<QDoubleSpinBox*>(edits[i])->setValue(values[i]);
}

void TfrmTSensor::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TfrmTSensor::SecChanges(QDoubleSpinBox* sender) {
  double* targets[] = {&Settings.sec0, &Settings.secA, &Settings.secB, &Settings.secC};
  int tag = sender->property("tag").toInt();
  if (tag < 0 || tag > 3) return;
  *targets[tag] = sender->value();
  if (!Sections.SectionsSet()) return;
  ShowSectionLines(true);
  // The section means are recomputed before plotting, the same order as in AddSeries. The axes are
  // not refitted, so a zoom survives the edit.
  Sections.SectionMean(Profile);
  PlotSeries(0);
  UpdateMarker(false);
}

void TfrmTSensor::cbxFlatLevelsClick() {
  PlotSeries(0);
  UpdateMarker(false);
}

void TfrmTSensor::cbxRoundValueClick() { PlotSeries(0); }

// The reverse of the mapping in UpdateMarker; the result is in viewport pixels and can be compared
// directly with a mouse x.
int TfrmTSensor::MarkerPixel() const {
  return ChartTrc->mapFromScene(Chart->mapToPosition(QPointF(Marker, AxisY->min()), Series[1])).x();
}

void TfrmTSensor::ChartTrcMouseDown(int x) {
  LastX = x;
  // The marker is grabbed within 4 pixels: at pixel 300, presses from 296 to 304 start a drag. The
  // rubber band is off until release so that dragging does not zoom.
  if (std::abs(x - MarkerPixel()) < 5) {
    Dragging = true;
    ChartTrc->setRubberBand(QChartView::NoRubberBand);
  }
}

void TfrmTSensor::ChartTrcMouseMove(int x) {
  if (!Dragging) return;
  LastX = x;
  UpdateMarker(true);
}

void TfrmTSensor::ChartTrcMouseUp() {
  Dragging = false;
  ChartTrc->setRubberBand(QChartView::RectangleRubberBand);
}

// Uses the LastX stored by the press that Qt delivers before a double click.
void TfrmTSensor::ChartTrcDblClick() { UpdateMarker(true); }

void TfrmTSensor::ChartTrcZoom() { UpdateMarker(false); }

void TfrmTSensor::ChartTrcUndoZoom() {
  Chart->zoomReset();
  // Refits to the current profile with the axis signal blocked, hence the explicit marker update
  // that follows.
  FitAxes();
  UpdateMarker(false);
}

bool TfrmTSensor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ChartTrc->viewport()) {
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(event);
        if (m->button() == Qt::RightButton) {  // zoom out to the whole profile
          ChartTrcUndoZoom();
          return true;
        }
        ChartTrcMouseDown(qRound(m->position().x()));
        // Returning true hides the event from the chart view. A press away from the marker passes
        // through and can start a rubber band zoom.
        if (Dragging) return true;
        break;
      }
      case QEvent::MouseMove:
        if (Dragging) {
          ChartTrcMouseMove(qRound(static_cast<QMouseEvent*>(event)->position().x()));
          return true;
        }
        break;
      case QEvent::MouseButtonRelease:
        if (Dragging) {
          ChartTrcMouseUp();
          return true;
        }
        break;
      case QEvent::MouseButtonDblClick:
        ChartTrcDblClick();
        return true;
      default:
        break;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmTSensor::FormClose() {
  // The sections are saved once per window object, however often done is called.
  if (closed) return;
  closed = true;
  Settings.SaveSections(TermoIni);
}

// The close button calls this directly, and QDialog routes Escape and the title bar close here
// through reject, so each of these ways saves the sections.
void TfrmTSensor::done(int result) {
  FormClose();
  QDialog::done(result);
}

bool RunTemperatureProfile(QWidget* owner, TTrcList& traces, const std::string& termoIni,
                           const std::function<void(int& value)>& service12,
                           const std::function<void(TfrmTSensor&)>& show) {
  const int count = traces.GetCount();
  const int active = traces.Active;
  TSorData* activeData = traces.GetSorData(active);
  if (!activeData) return false;
  // This changes the caller's active trace itself, not a copy: its embedded items are replaced,
  // and the new reference is still there after the window closes.
  if (!HasSorReference(activeData)) {
    if (count < 2) return false;
    TSorData* reference = traces.GetSorData(active == 0 ? 1 : 0);
    if (!reference) return false;
    while (activeData->EmbData->GetCount() > 0) activeData->EmbData->DeleteItem(0);
    TSorData copy;
    copy.Assign(*reference);
    // The reference is embedded without any embedded items of its own.
    copy.EmbData->Clear();
    auto* item = new TEmbData1E();
    item->SetTrace(&copy);
    item->SetDescription("SOR");
    activeData->EmbData->AddItem(item);
  }
  if (service12) {
    int value = 240;
    service12(value);
  }
  TfrmTSensor form(owner, termoIni);
  TSorData working;
  const TTermoSettings& s = form.Settings;
  // Index 0 is kept for the active trace, so the others start at 1.
  int n = 1;
  for (int i = 0; i < count; ++i) {
    TSorData* t = traces.GetSorData(i);
    if (i == active || !HasSorReference(t)) continue;
    if (n > 6) break;  // series for six further profiles; a seventh is not shown
    // The merge works on this copy, which leaves the caller's trace unchanged.
    working.Assign(*t);
    // A trace the merge refused holds levels, not temperatures: its series stays empty.
    const bool merged = MergeTemperatureProfile(&working, nullptr, s.l_from, s.k_corr, s.dl, s.kdb, s.kdb1, s.shift_pts);
    // A refused trace still uses up an index: if the second of three is refused, series 1 and 3
    // are drawn and 2 stays empty.
    form.AddSeries(merged ? &working : nullptr, n++);
  }
  // Added last so that Profile ends up on the active trace, which the marker and section edits
  // then work on.
  working.Assign(*activeData);
  const bool merged = MergeTemperatureProfile(&working, nullptr, s.l_from, s.k_corr, s.dl, s.kdb, s.kdb1, s.shift_pts);
  form.AddSeries(merged ? &working : nullptr, 0);
  if (show) show(form);
  else form.exec();
  // working is destroyed before form, being declared after it, so the pointer is cleared before it
  // can dangle.
  form.Profile = nullptr;
  return true;
}
