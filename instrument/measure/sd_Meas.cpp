#include "instrument/measure/sd_Meas.h"

#include <QProgressBar>
#include <QWidget>

#include <cstdio>
#include <exception>
#include <functional>
#include <string>

#include "core/system/TProjectRCVersion.h"
#include "core/config/TTH.h"
#include "instrument/TPort.h"
#include "instrument/TRangeView.h"
#include "instrument/TUnitOTDR.h"
#include "instrument/measure/MeasureTexts.h"
#include "instrument/measure/TMeasureHost.h"
#include "instrument/measure/sd_Progress.h"
#include "instrument/otdr/TOTDR.h"
#include "plugin/TAutoData.h"
#include "ui/TPrompter.h"
#include "view/TQProgressBar.h"
#include "view/TTrcBox.h"
#include "trace/TSorFilter.h"
#include "trace/TTrc.h"
#include "trace/TTrcList.h"
#include "platform/ProgramFolder.h"

TPlotView PlotViewOf(const TTrcBox& p) {
  return TPlotView{p.GetXBorderMin(), p.GetXBorderMax(), p.GetXValueMin(), p.GetXValueMax(),
                   p.GetYBorderMin(), p.GetYBorderMax(), p.GetYValueMin(), p.GetYValueMax()};
}

bool TakeOverBorders(TPlotView& t, const TPlotView& o) {
  // o's lower and upper edges in t's value terms; dS is the difference of the value sums.
  const std::int32_t lower = o.YValueMin + o.YValueMax - o.YBorderMax;
  const std::int32_t upper = o.YValueMin + o.YValueMax - o.YBorderMin;
  auto dS = [&] { return (t.YValueMin + t.YValueMax) - (o.YValueMin + o.YValueMax); };
  if (o.XBorderMin < t.XValueMin && lower < t.YValueMin && o.XBorderMax > t.XValueMax && upper > t.YValueMax)
    return false;
  t.XBorderMin = o.XBorderMin;
  t.XBorderMax = o.XBorderMax;
  t.YBorderMin = o.YBorderMin;
  t.YBorderMax = o.YBorderMax;
  if (o.XBorderMin < t.XValueMin) t.XBorderMin = t.XValueMin;
  if (o.XBorderMax > t.XValueMax) t.XBorderMax = t.XValueMax;
  if (lower < t.YValueMin) {
    t.YBorderMax = t.YValueMax;
    t.YBorderMax = t.YBorderMax - dS();
  }
  if (o.YValueMax == o.YBorderMax && o.YValueMin == o.YBorderMin) {
    t.YBorderMin = t.YValueMin;
    t.YBorderMax = t.YValueMax;
  }
  if (o.XValueMax == o.XBorderMax && o.XValueMin == o.XBorderMin) {
    t.XBorderMin = t.XValueMin;
    t.XBorderMax = t.XValueMax;
  }
  t.YBorderMin += dS();
  t.YBorderMax += dS();
  if (upper < t.YValueMin) {
    t.YBorderMin = t.YValueMin;
    t.YBorderMax = t.YValueMax;
  }
  if (o.XBorderMin > t.XValueMax || o.XBorderMax < t.XValueMin) {
    t.XBorderMin = t.XValueMin;
    t.XBorderMax = t.XValueMax;
  }
  return true;
}

TMeasure::TMeasure(TMeasureHost& main, TfrmChild* window)
    : MainForm(&main), Window(window), Device(main.Device()), FWindowRaw(window) {}

TMeasure::~TMeasure() {
  // A run still going is told to end and waited for (serving its hand-overs).
  if (isRunning()) {
    requestInterruption();
    if (Device && !FDeviceReleased) Device->StopRequest = 3;
    THandOver::ServeWait(this);
  }
}

bool TMeasure::BeginPass() {
  if (!Window) return false;
  Window->MeasureDone = false;
  return true;
}

TTrc* TMeasure::WindowTrace() const {
  if (!Window || !Window->Traces) return nullptr;
  return Window->Traces->GetTrace(SeriesIndex);
}

void TMeasure::Execute() {
  PassCount = 0;
  if (!Device) return;
  // A window-side failure outside the steps must not leave the window refusing to close or
  // the main window measuring: it is dropped like a failed step.
  auto handOver = [](const std::function<void()>& work) {
    try {
      THandOver::Call(work);
    } catch (...) {
    }
  };
  do {
    if (!AutoSetupPass) ++PassCount;
    Displays = 0;
    MainForm->Measuring = 1;
    bool alive = false;
    THandOver::Call([&] { alive = BeginPass(); });
    if (!alive) {  // the window went between passes: nothing to measure into
      MainForm->Measuring = 0;
      break;
    }
    Device->View->Mode = AutoSetupPass ? TRangeView::kNone : TRangeView::kWhole;
    Device->View->PointCount = 1000;
    handOver([this] { IndicatorOn(); });
    int state = 1;
    LastState = 1;
    int result = 0;
    while (result == 0 && state != 7) {
      try {
        if (Displays > 0) {
          Device->View->Mode = AutoSetupPass ? TRangeView::kNone : TRangeView::kWindow;
          Device->View->PointCount = 1000;
          // The visible borders are read where the user zooms, on the window thread.
          std::int32_t left = 0, right = 0;
          THandOver::Call([&] {
            if (!Window) return;
            left = Window->TrcBox->GetXBorderMin();
            right = Window->TrcBox->GetXBorderMax();
          });
          Device->View->ViewStart = 0.2 * Device->Trace->DistanceToTime(left * 0.0001);
          Device->View->ViewEnd = 0.2 * Device->Trace->DistanceToTime(right * 0.0001);
        }
        // Taken and cleared in one step: a quick stop written meanwhile is not lost.
        const std::uint8_t request = Device->StopRequest.exchange(0);
        if (request != 0) {
          state = request == 3 ? 6 : 5;
          LastState = state;
        }
        result = Device->MeasStep(&state);
        if (state == 3 && Device->Trace->FxdParams->NAV != 0 && Device->Trace->DataPts->TNDP != 0)
          THandOver::Call([this] { ShowData(); });
      } catch (...) {
        if (isInterruptionRequested()) break;
        // A stop or abort that is pending, or was handed to the module already, ends the
        // pass: a module that keeps throwing would otherwise never let the stop through.
        const std::uint8_t request = Device->StopRequest.exchange(0);
        if (request != 0) LastState = request == 3 ? 6 : 5;
        if (LastState == 5 || LastState == 6) break;
      }
    }
    if (result != 0) {
      // The box is the window thread's; this thread waits until it is closed.
      const QString text = QString("Code: %1").arg(result);
      handOver([&] { TPrompter::Error(nullptr, text, "Error!"); });
    }
    FWindowRaw->MeasureDone = true;
    MainForm->Measuring = 0;
    handOver([this] { PassDone(); });
  } while (PassCount <= 0 && !FDeviceReleased);
  if (FExportWanted && FExportCopy)
    MainForm->ExportTraceToExcel(*FExportCopy, FolderFile(MainForm->ProgramFolder(), "meas.xls"));
}

void TMeasure::IndicatorOn() {
  if (Device->Port) Device->Port->SetLed(1);
}

void TMeasure::ShowData() {
  TTrc* entry = WindowTrace();
  if (!entry) return;
  TSorData* trace = entry->Data;
  trace->Assign(*Device->Trace);
  trace->AfterLoad();
  entry->Hidden = AutoSetupPass;  // probe traces are never drawn
  if (AutoSetupPass) {
    if (TfrmProgress* progress = MainForm->Progress()) progress->Advance(2);
    return;
  }
  if (TfrmProgress* progress = MainForm->Progress()) progress->hide();
  TQProgressBar* bar = MainForm->StatusProgress();
  if (Displays == 0 && bar) {
    bar->SetMin(0);
    bar->SetPosition(0);
    if (trace->live.state == 1) {
      bar->SetMax(trace->live.averages);
      bar->SetClrForeground(0x800000);  // navy
      bar->SetShowText(true);
    } else {
      bar->SetClrForeground(0x808000);  // teal
      bar->SetShowText(false);
      bar->SetMax(10);
    }
    bar->setVisible(true);
    if (QWidget* picture = MainForm->StatusPicture()) picture->setVisible(true);
  }
  if (MainForm->CorrectZero()) {
    TSorFilter filter(trace);
    filter.CorrectZero();
    filter.CorrectZero();
  }
  TSorBlockSupplierParameters& sup = *trace->SupParams;
  sup.OTDR = DisplayedOtdrText(sup.OTDR);
  SplitModuleSerial(Device->DeviceKind, sup.OTDR, sup.OMID, sup.OMSN);
  TTrcBox* plot = Window->TrcBox;
  if (Displays == 0 && !Restart) Window->FitView(SeriesIndex == 0);
  if (Displays == 0 && Restart) {
    const bool full = plot->GetYValueMin() == plot->GetYBorderMin() && plot->GetYValueMax() == plot->GetYBorderMax();
    const std::int32_t sum = plot->GetYValueMin() + plot->GetYValueMax();
    TRect values;
    values.Left = static_cast<std::int32_t>(trace->GetStartDistance() * 10000);
    values.Top = static_cast<std::int32_t>(trace->GetBottomLevel() * 1000);
    values.Right = static_cast<std::int32_t>(trace->GetEndDistance() * 10000);
    values.Bottom = static_cast<std::int32_t>(trace->GetShift() * 1000);
    plot->MarkersBox->SetValueRect(values);
    plot->SetYValueMin(plot->GetYValueMin() - plot->GetYValueMax());
    plot->SetYValueMax(0);
    if (full) {
      plot->SetYBorderMin(plot->GetYValueMin());
      plot->SetYBorderMax(plot->GetYValueMax());
    } else {
      const std::int32_t move = (plot->GetYValueMin() + plot->GetYValueMax()) - sum;
      plot->SetYBorderMin(plot->GetYBorderMin() + move);
      plot->SetYBorderMax(plot->GetYBorderMax() + move);
    }
    Window->UpdateStatusBar();
  }
  if (Displays == 0 && ZoomTakeover && !Restart && SeriesIndex == 0 && OtherPlot) {
    try {
      TakeOverZoom(*plot, *OtherPlot);
    } catch (...) {
      // The rest of the take-over is abandoned; the display goes on.
    }
  }
  Window->FitView(false);
  ++Displays;
  if (bar) {
    if (trace->live.state == 2) {
      if (bar->Position >= bar->Max) bar->SetPosition(0);
      bar->SetPosition(bar->Position + 1);
    } else if (trace->XKMParams->NASF != 0) {
      bar->SetPosition(trace->FxdParams->NAV / trace->XKMParams->NASF);
    }
  }
}

void TMeasure::TakeOverZoom(TTrcBox& t, TTrcBox& o) {
  TPlotView view = PlotViewOf(t);
  if (!TakeOverBorders(view, PlotViewOf(o))) return;
  t.SetXBorderMin(view.XBorderMin);
  t.SetXBorderMax(view.XBorderMax);
  t.SetYBorderMin(view.YBorderMin);
  t.SetYBorderMax(view.YBorderMax);
  t.AdjustBordersX();
  t.AdjustBordersY();
  t.SetRegime(o.GetRegime());
  t.MarkersBox->GetMarker(1)->SetPosition(0);
  t.MarkersBox->GetMarker(3)->SetPosition(0);
  for (int n : {4, 3, 2, 1, 0}) t.MarkersBox->GetMarker(n)->SetPosition(o.MarkersBox->GetMarker(n)->GetPosition());
}

void TMeasure::PassDone() {
  if (Device->Port) Device->Port->SetLed(0);
  TTrc* entry = WindowTrace();
  TSorData* trace = entry ? entry->Data : nullptr;
  if (AutoSetupPass) {
    TfrmProgress* progress = MainForm->Progress();
    if (trace && MainForm->CheckSetupLevel(trace) != 0) {
      AutoSetupPass = MainForm->AutoSetup(trace, 0) != 0;
      Device->InitMeasure();  // its answer is not looked at: the next pass starts anyway
      if (!AutoSetupPass && progress) progress->ProgressBar->setValue(progress->ProgressBar->maximum());
    } else {
      // The probe is implausible (bad fibre connection): fixed parameters, and the warning.
      MainForm->AutoSetup(nullptr, 6);
      AutoSetupPass = 0;
      Device->InitMeasure();
      if (progress) {
        progress->ProgressBar->setValue(progress->ProgressBar->maximum());
        progress->Warning = 1;
      }
    }
    return;
  }
  if (!trace) return;  // the window went: nothing to finish
  TAutoData request;
  request.trace = trace;
  if (Device->Thresholds) {
    const TString section = Device->OwnUnit ? Device->OwnUnit->GetCurrentModuleName() : TString("");
    Device->Thresholds->ReadWrite(section.c_str(), "r");
    WriteThresholds(*Device->Thresholds, *trace);
  }
  {
    TProjectRCVersion version;
    const char* text = nullptr;
    if (version.GetFileVersion(text)) trace->SupParams->SR = WithVersionMark(trace->SupParams->SR, text);
  }
  const bool quick = LastState == 6;
  const std::string folder = MainForm->ProgramFolder();
  if (!quick) {
    if (Smoothing) TSorFilter(trace).NextStrength(1);
    MainForm->Analyse(Analysis ? 2 : 5, &request);
    trace->live.state = 0;
    trace->SaveToFile(FolderFile(folder, "meas.sor").c_str(), "wb");
    if (FILE* dump = std::fopen(FolderFile(folder, "damp.txt").c_str(), "wt")) {
      trace->Dump(dump, 0);
      std::fclose(dump);
    }
  }
  // The spreadsheet copy after the last pass is of this moment's first trace, copied here:
  // the thread must not read the window's list while a series changes it.
  FExportWanted = MainForm->ExcelExport();
  if (FExportWanted && Window->Traces->GetTrace(0)) {
    FExportCopy = std::make_unique<TSorData>();
    FExportCopy->Assign(*Window->Traces->GetTrace(0)->Data);
  }
  if (!quick && MainForm->AutoRun()) {
    // The instrument object goes first (its port is code of the identification module),
    // then the modules; nothing of the instrument is touched after this.
    FDeviceReleased = true;
    MainForm->ReleaseDevice();
    Device = nullptr;
    MainForm->UnloadModules();
    MainForm->TerminateApplication();
    return;
  }
  Window->FitView(false);
  Window->UpdateStatusBar();
  if (TQProgressBar* bar = MainForm->StatusProgress()) {
    bar->setVisible(false);
    bar->SetShowText(false);
  }
  if (QWidget* picture = MainForm->StatusPicture()) picture->setVisible(false);
  if (!quick) {
    MainForm->StartPowerMeter();
    if (MainForm->NextSeriesMeasurement() == 0) {
      TfrmProgress* progress = MainForm->Progress();
      if (progress && progress->Warning) {
        progress->show();
        progress->Warning = 0;
      }
    }
    if (DoBeep) {
      MainForm->Beep(0, 0);
      MainForm->Beep(0, 0);
      MainForm->Beep(2000, 1500);
    }
  }
}

void StopMeasurement(TOTDR* device, TMeasure* thread, std::uint8_t request) {
  if (device) device->StopRequest = request;
  THandOver::ServeFor(std::chrono::milliseconds(100));
  THandOver::ServeWait(thread);
}

void ReplaceMeasurement(QPointer<TMeasure>& last, TMeasure* next) {
  TMeasure* old = last.data();
  last = next;
  if (!old || old == next) return;
  // Freed on the window thread once its Execute has returned (the acquire in Ended makes
  // what it wrote visible before the delete).
  auto reap = [old] {
    if (!old->Ended() && old->isRunning()) return;
    old->wait();
    old->deleteLater();
  };
  QObject::connect(old, &QThread::finished, old, reap, Qt::QueuedConnection);
  if (old->Ended() || !old->isRunning()) reap();
}
