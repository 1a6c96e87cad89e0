#pragma once
// The modal windows and outside handlers the main window's own commands run. Each hook left
// empty runs the real thing (the dialog's exec(), the system's printer dialog, the desktop's
// URL handler); tests fill them to drive the window's logic without a modal loop.
#include <QString>
#include <QUrl>

#include <functional>

class QPrinter;
class TBatchDataList;
class TfrmAbout;
class TfrmPreferences;
class TfrmSetupColors;
class TfrmWndList;

struct TMainDialogHooks {
  // Each answers the dialog's result (QDialog::Accepted for OK).
  std::function<int(TfrmPreferences&)> RunPreferences;
  std::function<int(TfrmSetupColors&)> RunColors;
  std::function<int(TfrmWndList&)> RunWindowList;
  std::function<int(TfrmAbout&)> RunAbout;
  // The printer set-up over the program's printer; true when the user confirmed.
  std::function<bool(QPrinter&)> RunPrinterSetup;
  // The batch editor over the batch list; its result (8: open every entry's file).
  std::function<int(TBatchDataList&)> RunBatchEditor;
  // The batch report: mode 0 preview, 1 print, 2 RTF into path. True when done.
  std::function<bool(int mode, const QString& path)> RunBatchReport;
  // The RTF file name of the batch report; empty when cancelled.
  std::function<QString()> ChooseRtfFile;
  // Help pages and links.
  std::function<bool(const QUrl&)> OpenUrl;
};
