#pragma once
// TfrmTracecard: the trace information dialog. Four pages show the descriptive fields of one
// trace (general, supplier, measurement, analysis); the general identification fields, the
// condition code, the trace type and, for one instrument family, the optical module's serial
// number can be edited. Trace mode works on a document the program lends; file mode reads a
// SOR file and writes it back on OK. Copy and Paste carry the identification fields between
// traces through the library's clipboard.
//
// Every handler (Ok, Copy, Paste, IntValueEditExit) can be called without showing the dialog,
// and every box goes through the prompter, so the dialog is driven headless in tests.
#include <memory>

// The trace library's headers come before Qt's ("slots" is a name there).
#include "core/config/TLenUnit.h"
#include "core/sor/TSorData.h"
#include "core/text/TStringResource.h"
#include "core/text/TString.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;
class TTracecardClipboard;
class TTrc;

class TfrmTracecard : public QDialog {
public:
  // The value of the property "Tag" on the general page's edits and combo boxes: they are
  // coloured by the dialog's read-only state.
  static constexpr int kColouredTag = 123;
  // The client size the dialog keeps (wider where a language's fibre types need it).
  static constexpr int kClientWidth = 480;
  static constexpr int kClientHeight = 331;
  // Modal results: OK, and what a failed write closes with.
  static constexpr int mrOk = 1;
  static constexpr int mrCancel = 2;

  // The clipboard is the library's; it must outlive the dialog.
  explicit TfrmTracecard(TTracecardClipboard& clipboard, QWidget* parent = nullptr);
  ~TfrmTracecard() override;

  // Trace mode: the document's trace (borrowed), display name := the file-name part of its
  // path. False when there is no trace to show.
  bool PrepareDocument(TTrc* document, int readOnly);
  // File mode: reads the SOR file (name without leading and trailing blanks). When it cannot
  // be read: box 3101 with the file name as caption, and false (the dialog is not to be shown).
  bool PrepareFile(const char* fileName, const char* displayName, int readOnly);
  // The tool-window border (a small caption) or the dialog border.
  void SetToolWindow(bool tool);

  // The handlers. Ok answers the modal result the dialog is to close with (the OK button
  // closes it with that): mrOk, or mrCancel after a write that failed.
  int Ok();
  void Copy();
  void Paste();
  void IntValueEditExit(QLineEdit* edit);

  // 1 after a successful OK or a Paste since the dialog was last prepared.
  int Result() const { return FResult; }
  // Whether OK failed to write the file since the dialog was last prepared.
  bool WriteFailed() const { return FWriteFailed; }
  bool ReadOnly() const { return FReadOnly; }
  TSorData* Trace() const { return FTrace; }

  // The controls, named as the dialog's texts and tests know them.
  QTabWidget* pgcTrcInfo;
  QWidget* tbsGenParams;
  QWidget* tbsSupParams;
  QWidget* tbsMeasParams;
  QWidget* tbsAnalyseParams;
  QFrame* panButtons;
  QLabel* lblFileName;
  QPushButton* btnOk;
  QPushButton* btnCancel;
  QPushButton* btnCopy;
  QPushButton* btnPaste;

  QLabel *lblDTS, *lblCID, *lblFID, *lblFT, *lblNW, *lblOL, *lblTL, *lblCDF, *lblTT, *lblCCD, *lblUO, *lblOP, *lblCMT;
  QLineEdit *EditDTS, *EditCID, *EditFID, *EditNW, *EditOL, *EditTL, *EditCCD, *EditUO, *EditOP, *EditCMT;
  QComboBox *cbxFT, *cbxCDF, *cbxTT;

  QLabel *lblSN, *lblMFID, *lblOTDR, *lblOMID, *lblOMSN, *lblSR, *lblOT;
  QLineEdit *EditSN, *EditMFID, *EditOTDR, *EditOMID, *EditOMSN, *EditSR, *EditOT;

  QLabel *lblAW, *lblGI, *lblLmax, *lblL1, *lblL2, *lblLres, *lblPulse, *lblNAV, *lblTime, *lblRefresh;
  QLabel *lblAWUnit, *lblLmaxUnit, *lblL1Unit, *lblL2Unit, *lblLresUnit, *lblPulseUnit;
  QLineEdit *EditAW, *EditGI, *EditLmax, *EditL1, *EditL2, *EditLres, *EditPulse, *EditNAV, *EditTime, *EditRefresh;
  QCheckBox *cbxHiRes, *cbxLoPow, *cbxAutoPrm;

  QLabel* lblBC;
  QLabel* lblBCU;
  QLineEdit* EditBC;
  QGroupBox* lblTH;
  QLabel *lblLT, *lblRT, *lblET, *lblCT, *lblLTU, *lblRTU, *lblETU, *lblCTU;
  QLineEdit *EditLT, *EditRT, *EditET, *EditCT;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void CreateControls();
  // What every showing does once the trace is set: preferences, texts, unit labels, fields.
  void Prepare();
  void LoadTexts();
  void PlaceButtonPanel();
  void FitControlColumn();
  void LoadUnitLabels();
  void FieldsToControls();
  void ControlsToFields();
  void ApplyReadOnly();
  // The name shown for the trace: the display name without blanks at the ends, or the
  // file-name part of the file name when there is none.
  TString ShownName() const;
  // Whether the optical module's serial number may be edited on the current trace: decided
  // when the fields are shown, by the mainframe id the trace has.
  bool OmsnEditable() const;

  TTracecardClipboard& FClipboard;
  std::unique_ptr<TLenUnit> FLenUnit;
  std::unique_ptr<TStringResource> FStrings;
  TLenUnit* FPreviousLenUnit = nullptr;
  TStringResource* FPreviousStrings = nullptr;

  TSorData* FTrace = nullptr;           // the trace shown: borrowed, or FFileTrace
  std::unique_ptr<TSorData> FFileTrace;  // file mode: the trace read from the file
  int FFileMode = 0;
  int FReadOnly = 0;
  TString FFileName;
  TString FDisplayName;
  int FResult = 0;
  bool FOmsnEditable = false;
  bool FWriteFailed = false;
};
