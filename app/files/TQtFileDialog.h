#pragma once
// A TFileDialog over a QFileDialog (non-native, so that it also runs offscreen): the
// '|'-separated filter becomes the dialog's name filters, the chosen filter its item number.
// The QFileDialog is made when first prepared, not with this object.
#include <QStringList>

#include <memory>
#include <string>

#include "app/files/TFileDialog.h"

class QFileDialog;
class QWidget;

// "Text|*.a|Other|*.b" -> {"Text (*.a)", "Other (*.b)"}; a text without its pattern is dropped.
QStringList QtNameFilters(const std::string& filter);

// The folder of a file chosen in the open or the save dialog becomes the working folder: the
// folder the user last worked in is where the program works next, and what the "Save working
// folder" preference keeps for the next start.
void EnterFolderOf(const QString& file);

class TQtFileDialog final : public TFileDialog {
public:
  // save: a save dialog (asks before replacing a file), else an open dialog.
  TQtFileDialog(QWidget* parent, bool save);
  ~TQtFileDialog() override;
  bool Execute() override;

  // The dialog as it will run (filters, selection and name set up), for its owner and tests.
  QFileDialog* Prepare();

private:
  QWidget* parent;
  bool save;
  std::unique_ptr<QFileDialog> dialog;
};
