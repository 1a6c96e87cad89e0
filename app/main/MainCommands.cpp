// The main window's own commands: a new empty trace window, the printer set-up, the window
// menu, help and about, the preferences and colour dialogs, the zoom steps, the trace list's
// keys, the batch commands and the spreadsheet export.
#include "app/batch/BatchCommands.h"
#include "app/batch/Trcbatch.h"
#include "app/batch/sd_Batch.h"
#include "app/batch/sd_PrintR.h"
#include "app/dialogs/sd_Color.h"
#include "app/dialogs/sd_Prefs.h"
#include "app/files/FileNames.h"
#include "app/files/TModuleFiles.h"
#include "app/files/TraceExport.h"
#include "app/main/sd_About.h"
#include "app/main/sd_Main.h"
#include "app/modules/TModules.h"
#include "core/system/TLogFile.h"
#include "core/sor/TSorData.h"
#include "ui/TLanguageBox.h"
#include "ui/TPrompter.h"
#include "view/TTrcBox.h"
#include "trace/TTrc.h"
#include "view/child/sd_Child.h"
#include "view/dialogs/TraceDialogLinks.h"
#include "view/dialogs/sd_WList.h"
#include "platform/ProgramFolder.h"

#include <QAction>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Brackets a modal window: the active plot gives up its keys while the window is up.
class TPlotPause {
public:
  explicit TPlotPause(TfrmMain& main) : main(main) { main.ActivateTraceBox(0); }
  ~TPlotPause() { main.ActivateTraceBox(1); }
  TPlotPause(const TPlotPause&) = delete;
  TPlotPause& operator=(const TPlotPause&) = delete;

private:
  TfrmMain& main;
};

constexpr int kHelpTopicTrace = 460, kHelpTopicStart = 50;
constexpr int kStatusMessageMs = 10000;

}  // namespace

// --- file -------------------------------------------------------------------------------

void TfrmMain::FileCreate() {
  TPlotPause pause(*this);
  auto* trc = new TTrc("empty.sor");
  TfrmChild* child = NewTraceWindow("empty.sor");
  child->AddTrace(trc, true);
  child->parentWidget()->show();
}

void TfrmMain::FilePrintSetup() {
  TPlotPause pause(*this);
  if (!FPrinter) FPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
  if (Hooks.RunPrinterSetup) {
    if (Hooks.RunPrinterSetup(*FPrinter)) FPrinterChosen = true;
    return;
  }
  // The system's printer dialog as a set-up: the choice is kept, nothing prints now.
  QPrintDialog dialog(FPrinter.get(), this);
  dialog.setWindowTitle(Action("actFilePrintSetup")->text().remove('&'));
  dialog.setOptions(QAbstractPrintDialog::PrintShowPageSize);
  if (auto* buttons = dialog.findChild<QDialogButtonBox*>())
    if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok)) ok->setText(LanguageText(1000, "&OK"));
  if (dialog.exec() == QDialog::Accepted) FPrinterChosen = true;
}

// --- window menu --------------------------------------------------------------------------

std::vector<QPoint> TfrmMain::IconPositions(int count, QSize icon, QSize area) {
  std::vector<QPoint> positions;
  if (count <= 0 || icon.width() <= 0 || icon.height() <= 0) return positions;
  const int perRow = std::max(1, area.width() / icon.width());
  for (int i = 0; i < count; ++i)
    positions.emplace_back((i % perRow) * icon.width(), area.height() - (i / perRow + 1) * icon.height());
  return positions;
}

std::vector<QRect> TfrmMain::TileRects(int count, QSize area, QSize minimum) {
  std::vector<QRect> rects;
  if (count <= 0) return rects;
  const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
  const int rows = (count + columns - 1) / columns;
  // The room the tiles share: the area, or more where the minimum size needs it.
  const int width = std::max(area.width(), minimum.width() * columns);
  const int height = std::max(area.height(), minimum.height() * rows);
  for (int row = 0; row < rows; ++row) {
    const int inRow = std::min(columns, count - row * columns);
    const int top = height * row / rows, bottom = height * (row + 1) / rows;
    for (int column = 0; column < inRow; ++column) {
      const int left = width * column / inRow, right = width * (column + 1) / inRow;
      rects.emplace_back(left, top, right - left, bottom - top);
    }
  }
  return rects;
}

void TfrmMain::TileTraceWindows() {
  // The area's own tiling would grow the main window until every window fits at its minimum
  // size (past the screen's edges with many windows): the tiles share the area as it is instead.
  std::vector<QMdiSubWindow*> tiles;
  QSize minimum;
  for (QMdiSubWindow* sub : mdiArea->subWindowList()) {
    if (sub->isHidden() || sub->isMinimized()) continue;
    if (sub->isMaximized()) sub->showNormal();
    minimum = minimum.expandedTo(sub->minimumSizeHint()).expandedTo(sub->minimumSize());
    tiles.push_back(sub);
  }
  if (tiles.empty()) return;
  // Laid out from the area's origin, the view scrolled back to it.
  mdiArea->horizontalScrollBar()->setValue(0);
  mdiArea->verticalScrollBar()->setValue(0);
  const std::vector<QRect> rects = TileRects(static_cast<int>(tiles.size()), mdiArea->viewport()->size(), minimum);
  for (size_t i = 0; i < tiles.size(); ++i) tiles[i]->setGeometry(rects[i]);
}

void TfrmMain::Window(QAction* action) {
  switch (action->data().toInt()) {
    case 801:
      // The area's cascade gives each window its small layout size: the trace windows get
      // their own client size back, each where the cascade put it.
      mdiArea->cascadeSubWindows();
      for (QMdiSubWindow* sub : mdiArea->subWindowList())
        if (qobject_cast<TfrmChild*>(sub->widget()) && !sub->isMinimized() && !sub->isMaximized())
          FitTraceWindow(sub, sub->pos());
      break;
    case 802:
      TileTraceWindows();
      break;
    case 803: {
      std::vector<QMdiSubWindow*> icons;
      for (QMdiSubWindow* sub : mdiArea->subWindowList())
        if (sub->isMinimized()) icons.push_back(sub);
      if (icons.empty()) break;
      const std::vector<QPoint> at =
          IconPositions(static_cast<int>(icons.size()), icons.front()->size(), mdiArea->viewport()->size());
      for (size_t i = 0; i < icons.size(); ++i) icons[i]->move(at[i]);
      break;
    }
    case 804: {
      if (TraceWindowCount() == 0) break;
      TPlotPause pause(*this);
      TfrmWndList list(*WindowsLink(), this);
      const int result = Hooks.RunWindowList ? Hooks.RunWindowList(list) : list.exec();
      if (result != QDialog::Accepted) break;
      TTraceWindowLink* chosen = list.Selected();
      if (!chosen) break;
      // The chosen window becomes the active one, as a click on it would make it.
      for (QMdiSubWindow* sub : mdiArea->subWindowList())
        if (sub->widget() == chosen->Window()) mdiArea->setActiveSubWindow(sub);
      break;
    }
    default:
      break;
  }
}

// The window menu ends with the open trace windows, as an MDI frame's window menu does: one
// numbered entry each in the MDI area's order, the active one checked; choosing an entry
// makes its window the active one. The entries are made anew each time the menu opens.
void TfrmMain::FillWindowMenu() {
  QMenu* menu = Menu("mnWindow");
  for (QAction* item : FWindowMenuItems) {
    menu->removeAction(item);
    delete item;
  }
  FWindowMenuItems.clear();
  const QList<QMdiSubWindow*> windows = mdiArea->subWindowList();
  if (windows.isEmpty()) return;
  FWindowMenuItems.push_back(menu->addSeparator());
  for (int i = 0; i < windows.size(); ++i) {
    QMdiSubWindow* sub = windows[i];
    const QString title = sub->widget() ? sub->widget()->windowTitle() : sub->windowTitle();
    QAction* item = menu->addAction(i < 9 ? QString("&%1 %2").arg(i + 1).arg(title) : QString("%1 %2").arg(i + 1).arg(title));
    item->setObjectName(QString("mnWindowItem%1").arg(i + 1));
    item->setCheckable(true);
    item->setChecked(sub == mdiArea->currentSubWindow());
    QPointer<QMdiSubWindow> target(sub);
    connect(item, &QAction::triggered, this, [this, target] {
      if (target) mdiArea->setActiveSubWindow(target);
    });
    FWindowMenuItems.push_back(item);
  }
}

// --- help ---------------------------------------------------------------------------------

namespace {
QUrl HelpTopicUrl(const QString& file, int topic) {
  if (QFileInfo(file).fileName().isEmpty()) return QUrl();
  QUrl url = QUrl::fromLocalFile(file);
  url.setFragment(QString::number(topic));
  return url;
}
}  // namespace

QUrl TfrmMain::HelpUrl() const {
  return HelpTopicUrl(FHelpFile, TraceWindowCount() > 0 ? kHelpTopicTrace : kHelpTopicStart);
}

void TfrmMain::HelpExecute() { OpenHelpTopic(TraceWindowCount() > 0 ? kHelpTopicTrace : kHelpTopicStart); }

void TfrmMain::OpenHelpTopic(int topic) {
  const QUrl url = HelpTopicUrl(FHelpFile, topic);
  if (url.isEmpty()) return;
  if (Hooks.OpenUrl)
    Hooks.OpenUrl(url);
  else
    QDesktopServices::openUrl(url);
}

void TfrmMain::HelpAbout() {
  TPlotPause pause(*this);
  TfrmAbout about(this);
  if (Hooks.OpenUrl) about.OpenUrl = Hooks.OpenUrl;
  if (Hooks.RunAbout)
    Hooks.RunAbout(about);
  else
    about.exec();
}

// --- preferences and colours ----------------------------------------------------------------

void TfrmMain::SetupPreferences() {
  TPlotPause pause(*this);
  TPreferencesSetup setup;
  setup.folder = FFolder;
  setup.registerFileTypes = [] {
    if (g_Modules) g_Modules->RegisterFileTypes();
  };
  setup.createDesktopShortcut = [] {
    if (g_Modules) g_Modules->CreateDesktopShortcut("", "", "");
  };
  setup.run = Hooks.RunPreferences;
  // The dialog has written trc_user.ini when it answers OK.
  if (!RunPreferencesDialog(this, FPreferences, setup)) return;
  ApplyLanguage();
  UpdateRegimeLabels(0);
  const std::vector<TfrmChild*> windows = TraceWindows();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    (*it)->UpdateReadouts(false);
    (*it)->ApplyPreferences();
  }
  g_Modules->Files()->SetSaveAsExSetup(FPreferences.SaveAsExSetupFile.c_str());
  setAcceptDrops(FPreferences.EnableFilesDrop != 0);
}

void TfrmMain::SetupColors() {
  TPlotPause pause(*this);
  if (!RunColorsDialog(this, FColors, FolderFile(FFolder, "trc_user.ini"), nullptr, Hooks.RunColors)) return;
  for (TfrmChild* child : TraceWindows()) {
    child->ApplyColors();
    child->TrcBox->Repaint();
  }
}

// --- zoom steps ------------------------------------------------------------------------------

void TfrmMain::actZoomXSelectExecute(QAction* action) {
  const int step = action->data().toInt();
  FPreferences.ZoomHorzValue = step;
  for (TfrmChild* child : TraceWindows()) child->TrcBox->ZoomScaleLargeHorz = step;
}

void TfrmMain::actZoomXSelectUpdate(QAction* action) {
  action->setChecked(action->data().toInt() == FPreferences.ZoomHorzValue);
}

void TfrmMain::actZoomYSelectExecute(QAction* action) {
  const int step = action->data().toInt();
  FPreferences.ZoomVertValue = step;
  for (TfrmChild* child : TraceWindows()) child->TrcBox->ZoomScaleLargeVert = step;
}

void TfrmMain::actZoomYSelectUpdate(QAction* action) {
  action->setChecked(action->data().toInt() == FPreferences.ZoomVertValue);
}

// --- trace list ------------------------------------------------------------------------------

void TfrmMain::CmpTrcListUpDown(QAction* action) {
  const int row = lbxTrcList->currentRow();
  if (action->data().toInt() == 510) {
    if (row > 0) lbxTrcList->setCurrentRow(row - 1);
  } else if (row + 1 < lbxTrcList->count()) {
    lbxTrcList->setCurrentRow(row + 1);
  }
}

bool TfrmMain::lbxTrcListKeyPress(QKeyEvent* event) {
  if (event->key() != Qt::Key_Space || event->modifiers() != Qt::NoModifier) return false;
  Action("actCmpTrcSelect")->trigger();
  return true;
}

void TfrmMain::lbxTrcListDblClick() { Action("actCmpTrcSelect")->trigger(); }

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lbxTrcList && event->type() == QEvent::KeyPress &&
      lbxTrcListKeyPress(static_cast<QKeyEvent*>(event)))
    return true;
  return QMainWindow::eventFilter(watched, event);
}

// --- batch -----------------------------------------------------------------------------------

void TfrmMain::actBatchExecute(QAction* action) {
  const int tag = action->data().toInt();
  // Preview, print and RTF make the report one way, with the organisation's logo and address.
  auto report = [this](int mode, const QString& path) {
    if (Hooks.RunBatchReport) return Hooks.RunBatchReport(mode, path);
    const TBatchOutput output = mode == 0 ? TBatchOutput::Preview : mode == 1 ? TBatchOutput::Print : TBatchOutput::Rtf;
    return RunBatchReport(this, *FBatchList, FolderFile(FFolder, "quorvex.ini"), output, path, Printer());
  };
  switch (tag) {
    case 1100:
      report(0, QString());
      break;
    case 1101:
      report(1, QString());
      break;
    case 1106: {
      TPlotPause pause(*this);
      const int result = Hooks.RunBatchEditor ? Hooks.RunBatchEditor(*FBatchList) : RunBatchEditor(this, *FBatchList);
      if (result != TfrmBatch::kResultOpenList) break;
      // The files open as the open command would open them; the automatic adding must not
      // put them into the list a second time.
      if (FPreferences.Add2BatchMode == abmAutomatic) FPreferences.Add2BatchMode = abmButton;
      for (const std::string& file : BatchFilesToOpen(*FBatchList)) OpenFile(QString::fromLocal8Bit(file.c_str()));
      break;
    }
    case 1107: {
      if (!TPrompter::Question(this, QString::fromUtf8("Добавить все открытые файлы в список?"), "?")) break;
      std::vector<const TTrc*> traces;
      const std::vector<TfrmChild*> windows = TraceWindows();
      for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if (const TTrc* active = (*it)->Traces->GetActive()) traces.push_back(active);
      AddAllToBatch(*FBatchList, traces);
      break;
    }
    case 1108: {
      QString name;
      if (Hooks.ChooseRtfFile) {
        name = Hooks.ChooseRtfFile();
      } else {
        TPlotPause pause(*this);
        name = QFileDialog::getSaveFileName(this, QString(), QString(), "RTF (*.rtf)");
      }
      if (name.isEmpty()) break;
      if (!name.contains(".rtf", Qt::CaseInsensitive)) name += ".rtf";
      report(2, name);
      break;
    }
    default:
      break;
  }
}

void TfrmMain::actBatchUpdate(QAction* action) {
  switch (action->data().toInt()) {
    case 1100:
    case 1101:
    case 1108:
      action->setEnabled(FBatchList && FBatchList->Count() > 0);
      break;
    case 1106:
      action->setEnabled(true);
      break;
    case 1107:
      action->setEnabled(TraceWindowCount() > 0);
      break;
    default:
      break;
  }
}

void TfrmMain::actBatchAddModeExecute(QAction* action) { FPreferences.Add2BatchMode = action->data().toInt(); }

void TfrmMain::actBatchAddModeUpdate(QAction* action) {
  action->setChecked(action->data().toInt() == FPreferences.Add2BatchMode);
}

// --- spreadsheet export ------------------------------------------------------------------------

bool TfrmMain::ExportToSpreadsheet() const { return FExcelExport != 0; }

void TfrmMain::ExportTraceToSpreadsheet(TTrc* trc, const TString& fileName) {
  if (!trc || !trc->Data) return;
  std::string error;
  if (!::ExportTraceToExcel(*trc->Data, WorkbookNameFor(fileName.c_str()), &error)) ShowExportError(error);
}

void TfrmMain::ShowExportError(const std::string& error) {
  statusBar()->showMessage(QString::fromLocal8Bit(error.c_str()), kStatusMessageMs);
}

void TfrmMain::ExportMeasuredTrace(const TSorData& trace, const std::string& target) {
  const std::string workbook = WorkbookNameFor(target);
  if (QThread::currentThread() == thread()) {
    std::string error;
    if (!::ExportTraceToExcel(trace, workbook, &error)) ShowExportError(error);
    return;
  }
  // From the measurement thread: the trace is copied here, the workbook is written on the
  // window thread, and a failure reaches the status bar only while this window lives.
  auto copy = std::make_shared<TSorData>();
  copy->Assign(trace);
  QPointer<TfrmMain> self(this);
  PostExportTraceToExcel([copy]() -> const TSorData* { return copy.get(); }, workbook,
                         [self](bool saved, const std::string& error) {
                           if (!saved && self) self->ShowExportError(error);
                         });
}
