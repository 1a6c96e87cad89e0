#pragma once
// The temperature profile window: the profiles of a trace window's traces on a chart (the
// active trace's in red, up to six more), a marker line that reads the temperature at a
// distance (dragged with the mouse, or set by a double click), zoom by rubber band, and up to
// three fibre sections whose offsets and levelling change the shown profile. Settings come
// from Termo.ini; the four section values go back into it when the window closes.
#include "trace/Trcmerge.h"

#include <QDialog>

#include <functional>
#include <string>

class QCheckBox;
class QChart;
class QChartView;
class QDoubleSpinBox;
class QLineEdit;
class QLineSeries;
class QPushButton;
class QValueAxis;
class TSorData;
class TTrcList;

class TfrmTSensor : public QDialog {
public:
  // termoIni: the settings file (the program folder's Termo.ini).
  TfrmTSensor(QWidget* owner, const std::string& termoIni);
  ~TfrmTSensor() override;

  void LoadSettings();
  // Shows the profile held by data as series index 0..6; data becomes the examined profile.
  void AddSeries(const TSorData* data, int index);
  void PlotSeries(int index);
  void UpdateMarker(bool fromMouse);
  void ShowSectionLines(bool show);

  void FormShow();
  void FormClose();
  void SecChanges(QDoubleSpinBox* sender);
  void cbxFlatLevelsClick();
  void cbxRoundValueClick();
  // Mouse positions in chart-view pixels.
  void ChartTrcMouseDown(int x);
  void ChartTrcMouseMove(int x);
  void ChartTrcMouseUp();
  void ChartTrcDblClick();
  void ChartTrcZoom();
  void ChartTrcUndoZoom();

  // The marker's pixel position in the chart view.
  int MarkerPixel() const;

  TTermoSettings Settings;
  TTempSections Sections{Settings};
  std::string TermoIni;
  const TSorData* Profile = nullptr;  // the examined profile, not owned
  double Marker = 0.4;                // km
  bool Dragging = false;
  int LastX = 0;

  QChartView* ChartTrc = nullptr;
  QChart* Chart = nullptr;
  QValueAxis *AxisX = nullptr, *AxisY = nullptr;
  QLineSeries* Series[10] = {};  // Series1 .. Series10
  QLineEdit *edtLength = nullptr, *edtTemp = nullptr;
  QDoubleSpinBox *edtSec0 = nullptr, *edtSecA = nullptr, *edtSecB = nullptr, *edtSecC = nullptr;
  QCheckBox *cbxFlatLevels = nullptr, *cbxRoundValue = nullptr;
  QPushButton* Button1 = nullptr;

protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

public:
  void done(int result) override;

private:
  void VerticalLine(QLineSeries* series, double x);
  void FitAxes();
  bool closed = false;
};

// The trace window's temperature profile command over its traces (`active` is the active
// one): with an embedded reference missing from the active trace, the other trace (trace 0,
// or 1 when the active one is 0) becomes it; the instrument service (may be null) is asked
// with 240; then every other trace with an embedded reference and the active trace are
// merged on copies and shown. show runs the window (null: modally). Returns false when
// nothing was shown (a single trace without a reference).
bool RunTemperatureProfile(QWidget* owner, TTrcList& traces, const std::string& termoIni,
                           const std::function<void(int& value)>& service12,
                           const std::function<void(TfrmTSensor&)>& show = nullptr);
