// The trace window's commands: every command code the main window forwards to the active
// trace window, with the rules that enable them (ChildCommandRules) and the operations only
// the commands use.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPixmap>
#include <cmath>
#include <memory>

#include "ui/TLanguageBox.h"
#include "ui/TPrompter.h"
#include "view/TTrcOverview.h"
#include "trace/TSorFilter.h"
#include "trace/TrcCalc.h"
#include "view/child/ChildDialogLink.h"
#include "view/child/sd_Child.h"
#include "view/dialogs/sd_BC.h"
#include "view/dialogs/sd_Base.h"
#include "view/dialogs/sd_RI.h"
#include "view/dialogs/sd_Shift.h"
#include "view/dialogs/sd_TH.h"
#include "view/dialogs/sd_WPast.h"
#include "view/tsensor/sd_TSensor.h"
#include "platform/ProgramFolder.h"

namespace {

// The bottom level that stands for "show the whole dynamic range" (dB).
constexpr double kMaxDbLevel = -65.535;

QString NameOnly(const TString& path) {
  const QString name = QString::fromLocal8Bit(path.c_str());
  return name.mid(name.lastIndexOf('/') + 1);
}

bool IsTraceLive(const TTrc* trc) { return trc && trc->Data->live.state != 0; }

bool FirstEmbeddedIsTrace(const TTrc* trc) {
  if (!trc) return false;
  const TSorBlockEmbData& emb = *trc->Data->EmbData;
  const TEmbData1E* item = emb.GetCount() > 0 ? emb.GetItem(0) : nullptr;
  return item && item->Description.CompareNoCase("SOR") == 0;
}

TTrcRegime RegimeOfCode(int code) {
  switch (code) {
    case 401: return rgLength;
    case 402: return rgApprox;
    case 403: return rgDamping;
    case 404: return rgReflection;
    case 413: return rgORL;
    case 421: return rgDeadZone;
    default: return rgNone;
  }
}

}  // namespace

TTraceWindowLink& TfrmChild::DialogLink() {
  if (!dialogLink) dialogLink = std::make_unique<TChildDialogLink>(*this);
  return *dialogLink;
}

int TfrmChild::ShowDialog(QDialog& dialog) { return RunDialog ? RunDialog(dialog) : dialog.exec(); }

bool TfrmChild::IsLive() const {
  for (const TTrc* trc : Traces->Items)
    if (IsTraceLive(trc)) return true;
  return false;
}

TCommandState TfrmChild::CommandState() const {
  TCommandState s;
  const TTrc* active = Traces->GetActive();
  s.HasTraces = Traces->GetCount() > 0;
  s.Live = IsLive();
  s.ActiveLive = IsTraceLive(active);
  s.ActiveIndex = Traces->Active;
  s.ActiveCompared = active && active->Compared != 0;
  s.Regime = TrcBox->GetRegime();
  TTrc* buffer = main.Buffer();
  TTrc* templ = main.Template();
  s.BufferEmpty = !buffer || buffer->Empty != 0;
  s.TemplateEmpty = !templ || templ->Empty != 0;
  s.ListCanAdd = Traces->CanAdd();
  s.AnalysisLoaded = main.AnalysisLoaded();
  s.TableVisible = main.EventsTableVisible();
  s.ActiveSmoothed = active && active->Data->XKMParams->IsFiltered();
  s.EmbeddedTrace = FirstEmbeddedIsTrace(active);
  const TTrcBox* box = TrcBox;
  s.CanDoZoom = [box](TZoomCommand h, TZoomCommand v) { return box->CanDoZoom(h, v); };
  return s;
}

// ---- update ----------------------------------------------------------------------------

void TfrmChild::UpdateCommand(QAction* action) {
  if (!action) return;
  const int code = action->data().toInt();
  const TCommandEnable e = CommandEnabled(code, CommandState());
  action->setEnabled(e.Enabled);
  if (e.Checkable) {
    action->setCheckable(true);
    action->setChecked(e.Checked);
  }
  if (Traces->GetCount() == 0) return;
  switch (code) {
    case 501: case 502: case 514: case 516: UpdateBufferLabel(); break;
    case 504: UpdateTemplateLabel(); break;
    default: break;
  }
}

void TfrmChild::UpdateBufferLabel() {
  const TTrc* buffer = main.Buffer();
  if (!buffer) return;
  lblTrcBufferName->setText(NameOnly(buffer->FileName));
  lblTrcBufferName->setToolTip(QString::fromLocal8Bit(buffer->FileName.c_str()));
}

void TfrmChild::UpdateTemplateLabel() {
  const TTrc* templ = main.Template();
  if (!templ || templ->Empty) {
    lblTrcTemplateName->clear();
    lblTrcTemplateName->setToolTip({});
    return;
  }
  lblTrcTemplateName->setText(NameOnly(templ->FileName));
  lblTrcTemplateName->setToolTip(QString::fromLocal8Bit(templ->FileName.c_str()));
}

// ---- execute ---------------------------------------------------------------------------

void TfrmChild::ExecuteCommand(QAction* action) {
  if (!action) return;
  const int code = action->data().toInt();
  if (code >= 601 && code <= 699) {
    ZoomCommand(code);
    return;
  }
  TrcBox->Activate(false);
  bool endNow = false;
  RunCommand(code, endNow);
  // Closing the window, and showing the events table (which keeps the focus), end here.
  if (endNow) return;
  // The length and approximation modes show their new check state at once.
  if (code == 401 || code == 402) UpdateCommand(action);
  TrcBox->Repaint();
  if (!main.EventsTableIsActiveForm()) TrcBox->Activate(true);
}

void TfrmChild::RunCommand(int code, bool& endNow) {
  TTrc* active = Traces->GetActive();
  switch (code) {
    case 102:
      endNow = true;
      // Inside the main window the sub-window closes (and asks this window first).
      if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->close();
      else
        close();
      return;
    case 103: {
      const TTrc* first = Traces->GetTrace(0);
      if (!first) return;
      if (first->NoFile)
        SaveAs();
      else
        Save(true);
      return;
    }
    case 105: SaveAs(); return;
    case 107: case 108: case 110: {
      TRect value = TrcBox->MarkersBox->GetValueRect(), border = TrcBox->MarkersBox->GetBorderRect();
      main.PrintTraces(Traces.get(), &value, code - 107, &border);
      return;
    }
    case 401: case 402: case 403: case 404: case 413: case 421:
      TrcBox->SetRegime(RegimeOfCode(code));
      UpdateReadouts(true);
      return;
    case 405: {
      if (!active) return;
      TfrmRI dialog(DialogLink());
      ShowDialog(dialog);
      return;
    }
    case 406:
      if (active && main.TraceInfo(active)) Modified = true;
      return;
    case 407: FixEvent(); return;
    case 408: DeleteEvents(); return;
    case 409:
      if (active && main.AutoAnalyse(active->Data)) {
        Modified = true;
        RebuildEventMarks(true);
      }
      return;
    case 410:
      if (!main.EventsTableVisible()) {
        main.EventsTableShow();
        endNow = true;
      } else {
        main.EventsTableHide();
      }
      return;
    case 411: {
      if (!active) return;
      TfrmTH dialog(DialogLink());  // its OK marks the window modified
      ShowDialog(dialog);
      return;
    }
    case 412: {
      if (!active) return;
      TfrmBC dialog(DialogLink());
      ShowDialog(dialog);
      return;
    }
    case 414: case 428: ToggleSmoothing(); return;
    case 420: {
      const int n = main.InstrumentService(11);
      if (n > 0) ShowInstrumentNumber(n);
      ShowAvrWindow();
      return;
    }
    case 422:
      LinearOverview = !LinearOverview;
      FormActivate();
      if (TTrcOverview* overview = main.Overview(); overview && overview->Canvas) {
        overview->DrawZoomFrame(false, TrcBox->MarkersBox->GetBorderRect());
        main.OverviewChanged();
      }
      return;
    case 423: ShowInstrumentNumber(main.InstrumentService(11)); return;
    case 424: ToggleMaxDb(); return;
    case 427: TemperatureProfile(); return;
    case 426: {
      if (!Traces->GetTrace(0)) return;
      TfrmBase dialog(DialogLink());
      ShowDialog(dialog);
      return;
    }
    case 425: ToggleCorrectZero(); return;
    case 501: CopyToBuffer(active); return;
    case 502: PasteBuffer(); return;
    case 503: DeleteCompared(); return;
    case 504: CopyToTemplate(active); return;
    case 505: ApplyTemplate(); return;
    case 506:
      if (TTrc* templ = main.Template()) templ->Empty = 1;
      UpdateTemplateLabel();
      return;
    case 507: {
      if (!active || Traces->Active == 0) return;
      TfrmTrcShift dialog(DialogLink());
      ShowDialog(dialog);
      return;
    }
    case 512: {
      TTraceWindowsLink* windows = main.WindowsLink();
      if (!windows) return;
      TfrmWndPast dialog(DialogLink(), *windows);
      ShowDialog(dialog);
      return;
    }
    case 508:
      SelectTrace();
      RebuildEventMarks(true);
      return;
    case 509: CopyPlotToClipboard(); return;
    case 513: SeparateEmbeddedTrace(); return;
    case 514: CopyToBuffer(Traces->GetTrace(0)); return;
    case 515: DeleteEmbeddedData(); return;
    case 516: CopyToBuffer(Traces->GetTrace(main.PasteTraceIndex())); return;
    case 1102: AddToBatchByCommand(); return;
    default:
      // 104 and the side-panel codes have no command.
      return;
  }
}

void TfrmChild::ShowInstrumentNumber(int n) {
  TPrompter::Information(this, QString::asprintf("       %d", n), LanguageText(3504, "Find transmit fault"));
}

// ---- buffer, template, compared traces --------------------------------------------------

void TfrmChild::CopyToBuffer(const TTrc* trc) {
  TTrc* buffer = main.Buffer();
  if (!buffer || !trc) return;
  buffer->Assign(*trc);
  UpdateBufferLabel();
}

void TfrmChild::CopyToTemplate(const TTrc* trc) {
  TTrc* templ = main.Template();
  if (!templ || !trc) return;
  templ->Assign(*trc);
  UpdateTemplateLabel();
}

void TfrmChild::ApplyTemplate() {
  TTrc* active = Traces->GetActive();
  const TTrc* templ = main.Template();
  if (!active || !templ || templ->Empty) return;
  ApplyEventTemplate(active->Data, templ->Data);
  if (main.Preferences().CopyDescript) active->Data->CopyIdentification(*templ->Data, 0);
  RebuildEventMarks(true);
  Modified = true;
}

void TfrmChild::PasteBuffer() {
  const TTrc* buffer = main.Buffer();
  if (!buffer || buffer->Empty || !Traces->CanAdd()) return;
  TTrc* only = Traces->GetCount() == 1 ? Traces->GetTrace(0) : nullptr;
  if (only && PointsHeld(only->Data) == 0 && !IsTraceLive(only)) {
    // An empty window takes the buffer as its own trace, to be saved under a new name.
    only->Data->Assign(*buffer->Data);
    only->FileName = buffer->FileName;
    only->NoFile = 1;
    only->Compared = 1;
    setWindowTitle(NameOnly(only->FileName));
    Modified = true;
    FitView(true);
  } else {
    auto copy = std::make_unique<TTrc>();
    copy->Assign(*buffer);
    copy->Compared = 1;
    if (Traces->Add(copy.get())) copy.release();
  }
  FillTraceList();
}

void TfrmChild::DeleteCompared() {
  const int active = Traces->Active;
  if (active <= 0 || active >= Traces->GetCount()) return;
  // A trace a running measurement is filling stays: the measurement still writes into it.
  if (IsTraceLive(Traces->GetTrace(active))) return;
  Traces->Delete(active);
  const TTrcRegime regime = TrcBox->GetRegime();
  TrcBox->SetRegime(rgNone);
  TrcBox->SetRegime(regime);
  FillTraceList();
  RebuildEventMarks(true);
}

void TfrmChild::SelectTrace() {
  const int selected = main.TraceListSelection();
  if (selected < 0 || selected >= Traces->GetCount()) return;
  Traces->Active = selected;
  FillTraceList();
  TTrcOverview* overview = main.Overview();
  if (IsActive() && overview && overview->Canvas) {
    const TRect value = TrcBox->MarkersBox->GetValueRect(), border = TrcBox->MarkersBox->GetBorderRect();
    overview->DrawTrace(Traces->GetActive(), &value, true, true, true, 0, 1000, 10000, &border);
    overview->DrawCursors(MarkerPosition(1), MarkerPosition(3), true);
    main.OverviewChanged();
  }
  UpdateStatusBar();
  switch (TrcBox->GetRegime()) {
    case rgDamping:
      TrcBoxApproxLineNeedData(TrcBox->ApproxLine1.get());
      TrcBoxApproxLineNeedData(TrcBox->ApproxLine2.get());
      break;
    case rgApprox: TrcBoxApproxLineNeedData(TrcBox->ApproxLine1.get()); break;
    case rgDeadZone:
      TrcBoxApproxLineNeedData(TrcBox->ApproxLine1.get());
      TrcBoxApproxLineNeedData(TrcBox->DeadZoneLine.get());
      break;
    default: break;
  }
  RebuildEventMarks(true);
  TrcBoxMarkerPositionChanged(nullptr, 0);
}

void TfrmChild::SeparateEmbeddedTrace() {
  TTrc* active = Traces->GetActive();
  if (!active || active->Data->EmbData->GetCount() == 0) return;
  const TEmbData1E* item = active->Data->EmbData->GetItem(0);
  if (!item || item->Description.CompareNoCase("SOR") != 0 || !item->GetData()) return;
  auto copy = std::make_unique<TTrc>();
  copy->Assign(*active);
  copy->Data->Assign(*static_cast<const TSorData*>(item->GetData()));
  copy->Data->AfterLoad();
  copy->Compared = 1;
  // A full list keeps the embedded trace where it is: it leaves the trace only once it is shown.
  if (!Traces->Add(copy.get())) return;
  copy.release();
  FillTraceList();
  DeleteEmbeddedData();
}

void TfrmChild::DeleteEmbeddedData() {
  TTrc* active = Traces->GetActive();
  if (!active || active->Data->EmbData->GetCount() == 0) return;
  active->Data->EmbData->DeleteItem(0);
  // The trace's file content changed: closing must offer to save it.
  Modified = true;
}

void TfrmChild::AddToBatchByCommand() {
  TTrc* active = Traces->GetActive();
  if (!active) return;
  switch (main.Preferences().Add2BatchMode) {
    case 1104:
      main.AddToBatch(active, nullptr);
      break;
    case 1105: {
      // The fibre data of the entry first; Cancel adds nothing.
      std::vector<std::string> texts;
      if (main.AskFibreData(this, active, [this](QDialog& dialog) { return ShowDialog(dialog); }, texts))
        main.AddToBatch(active, &texts);
      break;
    }
    default:
      // 1103 collects by itself when the window receives its trace; the command adds nothing.
      return;
  }
  BatchAdded = true;
}

void TfrmChild::AutoAddToBatch() {
  if (BatchAdded || main.Preferences().Add2BatchMode != 1103) return;
  TTrc* active = Traces->GetActive();
  if (!active || IsTraceLive(active) || PointsHeld(active->Data) == 0) return;
  main.AddToBatch(active, nullptr);
  BatchAdded = true;
}

void TfrmChild::TemperatureProfile() {
  if (!Traces->GetActive()) return;
  // A trace without a reference gets the window's other trace embedded as its reference; the
  // profiles are computed on copies and shown in the modal profile window.
  RunTemperatureProfile(
      this, *Traces, FolderFile(main.ProgramFolder(), "Termo.ini"), [this](int& value) { main.InstrumentServiceValue(12, value); },
      [this](TfrmTSensor& form) { ShowDialog(form); });
}

void TfrmChild::CopyPlotToClipboard() {
  QWidget* surface = TrcBox->MarkersBox;
  QImage image(surface->width(), surface->height(), QImage::Format_RGB32);
  image.fill(Qt::white);
  surface->render(&image);
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setImage(image);
}

// ---- trace modes -----------------------------------------------------------------------

void TfrmChild::ToggleSmoothing() {
  TTrc* active = Traces->GetActive();
  // The points of a trace being measured belong to the measurement until it ends.
  if (!active || IsTraceLive(active)) return;
  TSorFilter filter(active->Data);
  filter.Apply(active->Data->XKMParams->IsFiltered() ? 0 : 5);
  if (IsActive()) UpdateOverview();
  const TTrcRegime regime = TrcBox->GetRegime();
  TrcBox->SetRegime(rgNone);
  TrcBox->SetRegime(regime);
  UpdateReadouts(true);
}

void TfrmChild::ToggleCorrectZero() {
  const bool on = !main.CorrectZeroMode();
  main.SetCorrectZeroMode(on);
  TPrompter::Information(this, QString::asprintf("%s", on ? "CorrectZero = ON" : "CorrectZero = OFF"), "!");
  if (!on) return;
  TTrc* active = Traces->GetActive();
  // A trace being measured is corrected by the measurement itself with each new data set.
  if (!active || IsTraceLive(active)) return;
  TSorFilter filter(active->Data);
  filter.CorrectZero();
  filter.CorrectZero();
  FitView(true);
}

void TfrmChild::ToggleMaxDb() {
  TTrc* first = Traces->GetTrace(0);
  if (!first) return;
  TSorData& d = *first->Data;
  if (std::fabs(d.GetBottomLevel() - kMaxDbLevel) < 1e-9)
    d.AfterLoad();
  else
    d.SetBottomLevel(kMaxDbLevel);
  FitView(true);
}

void TfrmChild::ZoomCommand(int code) {
  if (code < 601 || code > 611) return;
  const TZoomPair z = ZoomOfCode(code);
  TrcBox->Zoom(z.Horizontal, z.Vertical);
}

// ---- events ----------------------------------------------------------------------------

void TfrmChild::FixEvent() {
  TTrc* active = Traces->GetActive();
  if (!active) return;
  TSorData& d = *active->Data;
  auto t = [&](int m) { return d.DistanceToTime(MarkerPosition(m) * 0.0001); };
  auto ti = [&](int m) { return static_cast<int32_t>(t(m)); };
  const TTrcRegime regime = TrcBox->GetRegime();
  if (regime == rgLength || regime == rgApprox) {
    auto e = std::make_unique<TSorBlockXKMEvents1E>();
    e->EC = regime == rgLength ? "GU9999" : "DU9999";
    e->LMT = regime == rgLength ? "2P" : "LS";
    e->ML[0] = ti(1);
    e->ML[1] = ti(3);
    e->ML[2] = 0;
    e->CMT = " ";
    if (InsertXKMEvent(&d, e.get()) == 0) e.release();
  } else if (regime == rgDamping || regime == rgReflection) {
    auto e = std::make_unique<TSorBlockKeyEvents1E>();
    const double window = d.DistanceToTime(4.0);
    if (regime == rgDamping) {
      e->EC = "0A9999";
      e->EPT = ti(2);
      const int32_t ml[5] = {ti(0), ti(1), ti(3), ti(4), 0};
      for (int k = 0; k < 5; ++k) e->ML[k] = ml[k];
    } else {
      e->EC = "1A9999";
      e->EPT = ti(1);
      const int32_t ept = e->EPT;
      const auto& events = d.KeyEvents->events;
      // The line before the event starts 4 km ahead, or where the event before it ends. An
      // earlier event whose end marker lies beyond the new event (a splice's outer markers
      // reach far) bounds the line at the event itself: the line always lies before the new
      // event, never over an empty or reversed range.
      int32_t first = static_cast<int32_t>(ept - window);
      if (events.Count() > 1) {
        int32_t last = first;
        bool found = false;
        for (int i = 0; i < events.Count(); ++i) {
          const TSorBlockKeyEvents1E& other = *events.Get(i);
          if (other.EPT >= ept) continue;
          const int32_t end = other.ML[2] < ept ? other.ML[2] : other.EPT;
          if (end > first) {
            last = end;
            found = true;
          }
        }
        if (found) first = last;
      }
      // The end of the reflection is searched within two windows w (three for short pulses),
      // w being the pulse width in ns passed through the ns-to-time conversion twice: a wide
      // search that reaches past the tail of a long pulse's reflection.
      const double w = NsToTime(NsToTime(d.GetPulseWidthAt(0)));
      const bool shortPulse = !d.FxdParams->PWU.empty() && d.FxdParams->PWU[0] < 50;
      const double extra = shortPulse ? w : 0;
      const int32_t third = FindEventEnd(&d, ept, std::trunc(ept + 2 * w + extra));
      const int32_t reach = static_cast<int32_t>(std::trunc(third + window));
      int32_t fourth = reach;
      for (int i = 0; i < events.Count(); ++i) {
        const int32_t at = events.Get(i)->EPT;
        if (at > ept && at < reach) fourth = at;
      }
      const int32_t ml[5] = {first, ept, third, fourth, ti(3)};
      for (int k = 0; k < 5; ++k) e->ML[k] = ml[k];
    }
    e->LMT = "??";
    e->CMT = " ";
    TSorBlockKeyEvents1E* added = e.get();
    if (InsertKeyEvent(&d, added, 1) == 0) {
      e.release();
      main.EventsTableSelect(true, added->EN - 1);
    }
  }
  RebuildEventMarks(true);
  TrcBoxMarkerPositionChanged(nullptr, 0);
  Modified = true;
}

void TfrmChild::DeleteEvents() {
  TTrc* active = Traces->GetActive();
  if (!active) return;
  TSorData& d = *active->Data;
  // Whole times, as the insert stores an event placed at a marker: an event put at marker 1
  // lies at its time truncated, and is found there again.
  const int32_t t1 = static_cast<int32_t>(d.DistanceToTime(MarkerPosition(1) * 0.0001));
  const int32_t t3 = static_cast<int32_t>(d.DistanceToTime(MarkerPosition(3) * 0.0001));
  // From the back, so that the indexes still to visit stay valid.
  for (int i = d.KeyEvents->events.Count() - 1; i >= 1; --i) {
    const TSorBlockKeyEvents1E& e = *d.KeyEvents->events.Get(i);
    if (e.EPT >= t1 && e.EPT <= t3 && !e.IsEndCode()) DeleteEvent(&d, i, 1);
  }
  for (int i = d.XKMEvents->events.Count() - 1; i >= 0; --i) {
    const TSorBlockXKMEvents1E& e = *d.XKMEvents->events.Get(i);
    if (e.ML[0] >= t1 && e.ML[1] <= t3) DeleteEvent(&d, i, 0);
  }
  RebuildEventMarks(true);
  TrcBoxMarkerPositionChanged(nullptr, 0);
  Modified = true;
}
