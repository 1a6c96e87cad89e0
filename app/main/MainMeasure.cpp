// The main window's instrument work: connecting, starting and stopping measurements, the two
// tool-bar buttons that change meaning with the measurement state, series of passes over
// the wavelengths of the instrument, the power monitor and the device panel texts.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <string>

#include "app/files/TModuleFiles.h"
#include "app/main/TMainInstrumentHost.h"
#include "app/main/sd_Main.h"
#include "app/modules/TModules.h"
#include "core/text/TLanguageFormat.h"
#include "core/config/TLenUnit.h"
#include "core/system/TLogFile.h"
#include "core/sor/TSorBlockGeneralParameters.h"
#include "core/sor/TSorBlockKeyEvents.h"
#include "core/sor/TSorBlockXKMParameters.h"
#include "core/sor/TSorData.h"
#include "instrument/TArrayParameters.h"
#include "instrument/TParametersMF.h"
#include "instrument/TUnitOTDR.h"
#include "instrument/TXKMDevInfo.h"
#include "instrument/measure/sd_Meas.h"
#include "instrument/measure/sd_PowerM.h"
#include "instrument/measure/sd_PowerMeasThread.h"
#include "instrument/measure/sd_Progress.h"
#include "instrument/otdr/TOTDR.h"
#include "instrument/windows/sd_Conn.h"
#include "instrument/windows/sd_Port.h"
#include "instrument/windows/sd_SetQN.h"
#include "ui/THandOver.h"
#include "ui/TLanguageBox.h"
#include "ui/TPrompter.h"
#include "view/TQProgressBar.h"
#include "trace/TTrc.h"
#include "trace/TTrcList.h"
#include "view/child/sd_Child.h"
#include "ui/ProgramText.h"

namespace {

QString Txt(int32_t id, const char* builtIn) { return LanguageText(id, builtIn); }

// The parameter set of the tables' choices for the unit's current module, into FMEAS.
void WriteMeasFile(TOTDR& device, const TArrayParameters& table, const TUnitOTDR& unit) {
  if (!device.DevInfo) return;
  TParametersMF set;
  set.Fill(table, unit);
  if (set.WriteFile(device.DevInfo->MeasFile) != 0 && g_Log)
    g_Log->Error('M', "cannot write measurement parameters:", device.DevInfo->MeasFile);
}

}  // namespace

std::string TfrmMain::MeasName(const std::string& format, int counter) {
  // Only a format with exactly one integer conversion (and literal "%%") is used: any other
  // text from a language file could read arguments that are not there.
  int conversions = 0;
  bool usable = true;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    if (i + 1 < format.size() && format[i + 1] == '%') {
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < format.size() && std::string("-+ #0").find(format[j]) != std::string::npos) ++j;
    while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j]))) ++j;
    if (j < format.size() && (format[j] == 'd' || format[j] == 'i' || format[j] == 'u' || format[j] == 'x' ||
                              format[j] == 'X' || format[j] == 'o')) {
      ++conversions;
      i = j;
    } else {
      usable = false;
      break;
    }
  }
  const std::string& use = usable && conversions == 1 ? format : std::string("meas%02d.sor");
  char name[512];
  std::snprintf(name, sizeof name, use.c_str(), counter);
  return name;
}

void TfrmMain::BuildMeasurement() {
  VelPanel = new QWidget(this);
  VelPanel->setObjectName("VelPanel");
  auto* layout = new QVBoxLayout(VelPanel);
  for (int i = 1; i <= 8; ++i) {
    SText[i] = new QLabel(VelPanel);
    SText[i]->setObjectName(QString("SText%1").arg(i));
    layout->addWidget(SText[i]);
  }
  VelPanel->hide();
  // The instrument object of the last model (Model.ini, unit.ini) and its parameter tables
  // exist from the start: the set-up window works before any connection, and also when the
  // analysis module is missing and no connection is tried.
  FDevice = std::make_unique<TOTDR>(ProgramFolder(), g_Modules);
  FDevice->Thresholds = FThresholds;
  FParameters = std::make_unique<TArrayParameters>(FDevice->Model, FDevice->ModelFile.c_str());
  FProgress = new TfrmProgress(this);
  FPowerWindow = new TfrmPowerMeas(this);
}

void TfrmMain::ReleaseMeasurement() {
  StopDeviceActivity();
  if (FMeasure) {
    THandOver::ServeWait(FMeasure.data());
    delete FMeasure.data();
  }
  if (g_Modules && g_Modules->FAutoDevice == FDevice.get()) g_Modules->FAutoDevice = nullptr;
  FDevice.reset();
  FParameters.reset();
}

TfrmChild* TfrmMain::MeasWindow() const { return FMeasWindow.data(); }
TMeasure* TfrmMain::Measurement() const { return FMeasure.data(); }
QWidget* TfrmMain::StatusPicture() { return FStatusImage; }

int TfrmMain::CheckSetupLevel(TSorData* trace) { return g_Modules ? g_Modules->CheckSetupLevel(trace) : 1; }

int TfrmMain::AutoSetup(TSorData* trace, int mode) { return g_Modules ? g_Modules->AutoSetup(trace, mode) : 0; }

int TfrmMain::Analyse(int code, TAutoData* request) { return g_Modules ? g_Modules->CallAuto(code, request, 0) : 0; }

void TfrmMain::ReleaseDevice() {
  if (g_Modules && g_Modules->FAutoDevice == FDevice.get()) g_Modules->FAutoDevice = nullptr;
  FDevice.reset();
}

void TfrmMain::UnloadModules() {
  // The modules are released with the plug-in manager when the window goes, which the
  // termination that follows brings about.
}

void TfrmMain::TerminateApplication() { FinishAutoRun(true); }

// Called by the measurement thread after its last pass, with the thread's own copy of the
// first trace: the workbook is written on the window thread (MainCommands.cpp).
void TfrmMain::ExportTraceToExcel(const TSorData& trace, const std::string& target) {
  ExportMeasuredTrace(trace, target);
}

// --- enabling ----------------------------------------------------------------------------

void TfrmMain::MeasStartUpdate() {
  const bool measuring = Measuring.load() != 0;
  const bool fastRuns = measuring && FDevice && FDevice->IsFastMode();
  Action("actMeasAverStart")->setEnabled(FDeviceConnected && (!measuring || fastRuns));
  Action("actMeasFastStart")->setEnabled(FDeviceConnected && !measuring);
}

void TfrmMain::MeasStopUpdate() { Action("actMeasStop")->setEnabled(Measuring.load() != 0); }

void TfrmMain::MeasProxyUpdate(QAction* sender) {
  MeasStartUpdate();
  MeasStopUpdate();
  if (!sender) return;
  const bool measuring = Measuring.load() != 0;
  const bool fast = measuring && FDevice && FDevice->IsFastMode();
  QAction* aver = Action("actMeasAverStart");
  QAction* quick = Action("actMeasFastStart");
  QAction* stop = Action("actMeasStop");
  // The proxies take everything of their source but its shortcut: two enabled actions with
  // one shortcut are ambiguous and neither would run, so the key stays on the source.
  auto copy = [](QAction* proxy, QAction* source) {
    proxy->setText(source->text());
    proxy->setToolTip(source->toolTip());
    proxy->setStatusTip(source->statusTip());
    proxy->setIcon(source->icon());
    proxy->setEnabled(source->isEnabled());
    proxy->setChecked(source->isChecked());
  };
  QAction* p1 = Action("actMeasProxy1");
  QAction* p2 = Action("actMeasProxy2");
  // Enter: the main keyboard's key and the keypad's.
  const QList<QKeySequence> enter{QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)};
  if (!measuring) {
    aver->setShortcut(QKeySequence());
    quick->setShortcuts(enter);
    copy(p1, aver);
    copy(p2, quick);
  } else if (fast) {
    quick->setShortcut(QKeySequence());
    aver->setShortcuts(enter);
    copy(p1, aver);
    copy(p2, stop);
  } else {
    copy(p1, stop);
    copy(p2, quick);
  }
}

// --- commands ----------------------------------------------------------------------------

bool TfrmMain::ExecuteMeasAction(QAction* action) {
  const std::string name = action->objectName().toStdString();
  if (name == "actMeasAverStart" || name == "actMeasFastStart") {
    if (action->isEnabled()) MeasStart(action);
  } else if (name == "actMeasStop") {
    if (Measuring.load()) MeasStop();
  } else if (name == "actMeasQuickStop") {
    MeasStopQuick();
  } else if (name == "actMeasProxy1" || name == "actMeasProxy2" || name == "actStart") {
    MeasProxy(action);
  } else if (name == "actMeasSetup" || name == "actSetup") {
    MeasSetup();
  } else if (name == "actSetupPort") {
    SetupPort();
  } else if (name == "actPowerFrm") {
    // The power window again, with the linear reading panel and its OK button.
    if (FPowerWindow) {
      FPowerWindow->hide();
      FPowerWindow->LinearMode = 1;
      FPowerWindow->show();
    }
  } else if (name == "actAdvancedSetup") {
    // The instrument's extra set-up text, when it has one (service 13).
    const char* text = nullptr;
    if (FDevice && FDevice->ServiceFunction(13, nullptr, &text) && text)
      TPrompter::Information(this, TraceToQt(text), "Info");
  } else {
    return false;
  }
  return true;
}

void TfrmMain::MeasProxy(QAction* sender) {
  if (!FDevice || !FParameters) return;
  const int tag = sender ? sender->data().toInt() : 210;
  const bool measuring = Measuring.load() != 0;
  auto autoStart = [this] {
    FSeriesIndex = 0;
    if (g_Modules) g_Modules->AutoSetup(FDevice.get(), FParameters->flAuto ? 1 : 5);
  };
  if (tag == 1015) {
    if (!FDeviceConnected || (FProgress && FProgress->isVisible())) return;
    if (measuring) {
      MeasStop();
      return;
    }
    FSeriesIndex = 0;
    if (FParameters->flFast) FParameters->flAuto = 0;
    autoStart();
    MeasStart(Action(FParameters->flFast ? "actMeasFastStart" : "actMeasAverStart"));
  } else if (tag == 211) {
    if (measuring) {
      MeasStop();
      return;
    }
    FParameters->flAuto = 0;
    MeasStart(Action("actMeasFastStart"));
  } else {
    if (measuring && !FDevice->IsFastMode()) {
      MeasStop();
      return;
    }
    autoStart();
    MeasStart(Action("actMeasAverStart"));
  }
}

void TfrmMain::MeasStart(QAction* sender) {
  if (!FDevice || !FParameters) return;
  if (Measuring.load() && !FDevice->IsFastMode()) return;
  StopPowerMeter();
  if (!FibreFree) {
    if (FPowerWindow) FPowerWindow->show();
    // The monitor goes on reading: it is what sees the fibre go dark and lets a start through.
    StartPowerMeter();
    return;
  }
  const bool switching = Measuring.load() != 0;
  if (FDevice->Trace && FDevice->Trace->XKMParams) FDevice->Trace->XKMParams->SetFlagBit11(FParameters->flAuto);
  if (FSeriesIndex != 0 && g_Modules) g_Modules->AutoSetup(FDevice.get(), 3);
  FSeriesStop = 0;
  if (switching) {
    StopMeasurement(FDevice.get(), FMeasure.data(), 3);
    if (FMeasWindow && FMeasWindow->Traces->GetCount() > 0) {
      TSorData* first = FMeasWindow->Traces->GetTrace(0)->Data;
      delete first->KeyEvents;
      first->KeyEvents = new TSorBlockKeyEvents;
    }
  }
  const int tag = sender ? sender->data().toInt() : 200;
  FDevice->Averaging = tag != 201 ? 1 : 0;
  if (tag == 201) FParameters->flAuto = 0;
  if (FDevice->InitMeasure()) {
    if (!switching || !FMeasWindow) {
      if (FSeriesIndex == 0) ++FMeasCounter;
      const std::string name = MeasName(FMeasNameFormat.c_str(), FMeasCounter);
      auto* trc = new TTrc(name.c_str());
      trc->Data->Assign(*FDevice->Trace);
      if (trc->Data->DataPts) trc->Data->DataPts->TNDP = 0;
      trc->NoFile = 1;
      const bool fresh = FSeriesIndex == 0 || !FMeasWindow;
      if (fresh) FMeasWindow = NewTraceWindow(QString::fromLocal8Bit(name.c_str()));
      FMeasWindow->AddTrace(trc, fresh);
      FMeasWindow->SetModified();
      if (fresh) FMeasWindow->parentWidget()->show();
    }
    auto* run = new TMeasure(*this, FMeasWindow.data());
    run->Analysis = (FPreferences.DoAuto || FParameters->flAuto) ? 1 : 0;
    run->Smoothing = FPreferences.DoFilter ? 1 : 0;
    run->Restart = switching ? 1 : 0;
    run->DoBeep = FPreferences.DoBeep ? 1 : 0;
    run->SeriesIndex = FSeriesIndex;
    run->AutoSetupPass = FSeriesIndex == 0 ? FParameters->flAuto : 0;
    const std::vector<TfrmChild*> windows = TraceWindows();
    if (windows.size() > 1) {
      run->ZoomTakeover = FPreferences.DoAutoZoom ? 1 : 0;
      if (TfrmChild* before = PreviousChild(FMeasWindow.data())) run->OtherPlot = before->TrcBox;
    }
    // The run it replaces is freed once it has ended (no thread object is left behind).
    ReplaceMeasurement(FMeasure, run);
    run->start();
    if (FParameters->flAuto && FProgress) {
      FProgress->ProgressBar->setValue(2);
      FProgress->show();
      if (FSeriesIndex == 0) FProgress->Warning = 0;
    }
    THandOver::ServeFor(std::chrono::milliseconds(200));
  } else if (FDevice->InitMeasureError == 11) {
    // The parameters do not fit the instrument: the set-up window lets them be chosen again.
    // An unattended run has nobody to answer it; there the error is only logged.
    if (g_Log) g_Log->Error('M', "measurement parameters do not match the instrument", "");
    if (!FArgs.FAutoRun) MeasSetup();
  } else {
    TPrompter::Error(this, Txt(3203, "No connection with the OTDR"), Txt(3001, "Error!"));
  }
}

void TfrmMain::MeasStop() {
  FSeriesStop = 1;
  StopMeasurement(FDevice.get(), FMeasure.data(), 1);
}

void TfrmMain::MeasStopQuick() {
  if (!Measuring.load()) return;
  FSeriesStop = 1;
  StopMeasurement(FDevice.get(), FMeasure.data(), 3);
  // A quick-stopped pass skips the series step, so a series stopped after its first pass
  // would leave a later wavelength selected and the next Run would start there. The series
  // ends here as a stop ends it: back at the first wavelength, without a further pass.
  if (FSeriesIndex != 0) NextSeriesMeasurement();
}

int TfrmMain::NextSeriesMeasurement() {
  if (!FDevice || !FParameters) return 0;
  const int previous = FSeriesIndex;
  FSeriesIndex = previous + 1;
  TUnitOTDR* unit = FDevice->OwnUnit;
  TString section = unit ? unit->GetCurrentModuleName() : TString();
  const int n = FSeriesStop ? 0 : FSeriesIndex + 1;
  const int r = FParameters->ReadDeviceFile(FDevice->DeviceFile.c_str(), unit ? unit->ID.c_str() : "", section, n);
  if (r >= 0) FSeriesIndex = 0;
  if (unit) {
    FDevice->SelectUnitModule(section.c_str());
    WriteMeasFile(*FDevice, *FParameters, *unit);
  }
  if (FSeriesIndex != 0) {
    MeasStart(Action(FParameters->flFast ? "actMeasFastStart" : "actMeasAverStart"));
    return 1;
  }
  if (previous != 0 && FMeasWindow) {
    if (g_Modules && g_Modules->Files()) g_Modules->Files()->NameSeriesFiles(FMeasWindow->Traces.get());
    FMeasWindow->FillTraceList();
  }
  FSeriesStop = 0;
  return 0;
}

// --- connection and power monitor --------------------------------------------------------

int TfrmMain::StopDeviceActivity() {
  StopPowerMeter();
  // A quick stop ends the pass at once; a thread that does not end keeps the loop bounded.
  for (int i = 0; i < 3 && Measuring.load(); ++i) MeasStopQuick();
  return 1;
}

void TfrmMain::StopPowerMeter() {
  if (!FPowerMeasure) return;
  FPowerMeasure->requestInterruption();
  THandOver::ServeWait(FPowerMeasure);
  delete FPowerMeasure;
  FPowerMeasure = nullptr;
}

void TfrmMain::StartPowerMeter() {
  if (FPowerMeasure || !FDevice || !FPowerWindow) return;
  int32_t value = 0;
  int32_t record[4] = {0, 0, 0, 0};
  if (!FDevice->ServiceFunction(14, &value, record)) return;
  FPowerMeasure = new TPowerMeasure(*FPowerWindow, *this);
  FPowerMeasure->start(QThread::NormalPriority);
}

int TfrmMain::ConnectDevice() {
  StopDeviceActivity();
  if (g_Modules && g_Modules->Util()) g_Modules->Util()->SetContext(nullptr, nullptr, nullptr);
  if (FMeasure) {
    THandOver::ServeWait(FMeasure.data());
    delete FMeasure.data();
  }
  if (g_Modules && g_Modules->FAutoDevice == FDevice.get()) g_Modules->FAutoDevice = nullptr;
  FParameters.reset();
  FDevice.reset();
  FDevice = std::make_unique<TOTDR>(ProgramFolder(), g_Modules);
  FDevice->Thresholds = FThresholds;
  // The window's event loop serves the thread's hand-overs: their queue must exist first.
  THandOver::Prepare();
  FDevice->StartConnection();
  // The connection window serves the thread's hand-overs while it is shown and answers 1
  // once the connection succeeded. An unattended run shows no window that waits for a
  // person: it serves the hand-overs itself until the thread's own time limits end it.
  bool connected = false;
  if (FArgs.FAutoRun) {
    while (FDevice->GetConnectionState() == 0) THandOver::ServeFor(std::chrono::milliseconds(5));
    connected = FDevice->GetConnectionState() == 1;
  } else {
    TMainInstrumentHost host(*this);
    connected = RunConnectionWindow(this, &host, FDevice.get()) == 1;
  }
  if (connected) {
    FDeviceConnected = 1;
  } else {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FDevice->StopConnection();
    QApplication::restoreOverrideCursor();
    FDevice->ClosePort();
    FDeviceConnected = 0;
  }
  if (FDeviceConnected) {
    FParameters = std::make_unique<TArrayParameters>(FDevice->Model, FDevice->ModelFile.c_str());
    if (TUnitOTDR* unit = FDevice->OwnUnit) {
      TString section = unit->GetCurrentModuleName();
      FParameters->ReadDeviceFile(FDevice->DeviceFile.c_str(), unit->ID.c_str(), section, 1);
      FDevice->SelectUnitModule(section.c_str());
      WriteMeasFile(*FDevice, *FParameters, *unit);
    }
    UpdateDevicePanel(0);
    lblStatusText->setText(LanguageToQt(FDevice->StatusText));
    StartPowerMeter();
  }
  return FDeviceConnected;
}

// --- instrument windows --------------------------------------------------------------------

void TfrmMain::MeasSetup() {
  if (!FDeviceConnected && !FConnectionTried) ConnectDevice();
  ActivateTraceBox(0);
  if (RunMeasSetup(this, FDevice.get(), [this](int topic) { OpenHelpTopic(topic); })) UpdateDevicePanel(2);
  ActivateTraceBox(1);
}

void TfrmMain::SetupPort() {
  ActivateTraceBox(0);
  StopPowerMeter();
  TMainInstrumentHost host(*this);
  RunPortWindow(this, &host);
  StartPowerMeter();
  ActivateTraceBox(1);
}

// --- device panel ------------------------------------------------------------------------

void TfrmMain::UpdateDevicePanel(int mode) {
  if (!SText[1]) return;
  if (!FDeviceConnected || !FDevice || !FParameters) {
    if (mode == 0) {
      SText[1]->setText("\nNo device");
      for (int i : {2, 3, 4, 5, 6, 8}) SText[i]->setText("No device");
    }
    return;
  }
  SText[8]->setText(Txt(31008, "Manual measurement"));
  if (mode == 1) FParameters = std::make_unique<TArrayParameters>(FDevice->Model, FDevice->ModelFile.c_str());
  TUnitOTDR* unit = FDevice->OwnUnit;
  if (!unit) return;
  const char* id = unit->ID.c_str();
  TString section = unit->GetCurrentModuleName();
  FParameters->ReadDeviceFile(FDevice->DeviceFile.c_str(), id, section, 1);
  FDevice->SelectUnitModule(section.c_str());
  const bool automatic = FParameters->flAuto != 0;
  if (automatic) SText[8]->setText(Txt(31009, "Auto measurement"));
  const QString autoText = Txt(26010, "Auto");

  QString s1 = Txt(31001, "Wavelength") + ", " + Txt(2012, "nm") + ":\n";
  QString s2 = Txt(31002, "Range") + ", " + Txt(2001, "km") + ": ";
  QString s3 = Txt(31003, "Resolution") + ", " + Txt(2002, "m") + ": ";
  QString s4 = Txt(31004, "Pulse") + ", " + Txt(2010, "ns") + ": ";
  QString s5 = Txt(31006, "Time") + ": ";
  QString s6 = Txt(31007, "Index") + ": ";
  if (automatic) {
    s2 += autoText;
    s3 += autoText;
    s4 += autoText;
    s5 += autoText;
  } else {
    const double range = FParameters->GetRangeLabel();
    char text[64] = "";
    if (g_LenUnit) g_LenUnit->FormatCurrent(text, sizeof text, range, 0);
    s2 += LanguageToQt(text) + " ";
    const double gi = FParameters->GetGroupIndex();
    const double resolution = gi > 0 ? FParameters->EffectiveClock(FParameters->CurCikl) * 1e-9 * 299792.5 * 0.5 / gi : 0;
    const double small = g_LenUnit ? g_LenUnit->ToSmallUnit(resolution) : resolution * 1000;
    s3 += QString::number(small, 'f', 2) + " ";
  }
  // One step per wavelength of the device file; the walk ends where the file wraps, and on
  // any other answer that is not "another wavelength" (an unreadable file ends it at once).
  for (int n = 1; n <= 64; ++n) {
    const TUnitModule* module = unit->CurrentModule();
    s1 += QString::asprintf("%d ", module ? module->NW : 0);
    if (!automatic) {
      s4 += QString::asprintf("%d ", static_cast<int>(FParameters->Pulse[FParameters->CurPulse].Label));
      s5 += TraceToQt(FParameters->TimeA) + " ";
    }
    s6 += QString::asprintf("%.3lf ", FParameters->GetGroupIndex());
    section = unit->GetCurrentModuleName();
    const int r = FParameters->ReadDeviceFile(FDevice->DeviceFile.c_str(), id, section, n + 1);
    FDevice->SelectUnitModule(section.c_str());  // the wrap selects wavelength 1 again
    if (r >= 0) break;
  }
  SText[1]->setText(s1.trimmed());
  SText[2]->setText(s2.trimmed());
  SText[3]->setText(s3.trimmed());
  SText[4]->setText(s4.trimmed());
  SText[5]->setText(s5.trimmed());
  SText[6]->setText(s6.trimmed());
}
