#pragma once
// The colour dialog: the twelve trace-element colours as a list of swatches with their
// names; Change (the button, a double click or the space key on the list) asks for a new
// colour of the selected element. OK writes the colours to trc_user.ini; the caller then
// copies the table back and re-applies colours to every trace window.
#include "settings/TTraceColors.h"
#include "core/text/TStringResource.h"

#include <QDialog>

#include <functional>
#include <string>

class QLabel;
class QListWidget;
class QPushButton;

class TfrmSetupColors : public QDialog {
  Q_OBJECT
public:
  // Loads the colours of iniPath (empty: trc_user.ini of the program folder) into the
  // dialog's table; strings: the language table for the captions (null: the program's).
  explicit TfrmSetupColors(QWidget* owner = nullptr, TStringResource* strings = nullptr,
                           const std::string& iniPath = std::string());

  // The dialog's own table; the caller Assigns into it after construction and out of it on OK.
  TTraceColors Colors;
  std::string IniPath;
  // Asks for a colour starting from the given one: true with the chosen colour, false when
  // the user cancels. The system colour dialog by default; tests replace it.
  std::function<bool(QWidget*, TColor&)> colorPicker;

  void FormShow();
  // The captions and the twelve element names.
  void FillList();
  // Every item takes the colour of its entry; the list is repainted.
  void ShowColors();
  // A new colour for the selected element (nothing when none is selected).
  void Change();
  // Defaults into the dialog's table and the list; nothing is written.
  void Reset();
  // Writes the table to the settings file and closes the dialog with OK.
  void Ok();

  // The colour an item carries (what it paints).
  TColor ItemColor(int index) const;

  QLabel* pnlHeader = nullptr;
  QListWidget* lbxColors = nullptr;
  QPushButton* btnChange = nullptr;
  QPushButton* btnReset = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancel = nullptr;

  static constexpr int kItemHeight = 16;

protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  TStringResource& Strings() const;
  TStringResource* strings_;
};

// Shows the colour dialog modally; on OK (trc_user.ini written) copies the edited table into
// `colors` and answers true; on Cancel nothing changes. iniPath as for the dialog.
// run: runs the dialog and answers its result; empty: exec() (tests drive the dialog there).
bool RunColorsDialog(QWidget* owner, TTraceColors& colors, const std::string& iniPath = std::string(),
                     TStringResource* strings = nullptr,
                     const std::function<int(TfrmSetupColors&)>& run = std::function<int(TfrmSetupColors&)>());
