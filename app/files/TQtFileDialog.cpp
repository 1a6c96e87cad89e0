/*
 * Runs a Qt file dialog from the plain fields of TFileDialog and writes the user's choice back
 * into them. Execute prepares the dialog, runs it and changes FileName and FilterIndex only when a
 * file was accepted.
 */
#include "app/files/TQtFileDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "ui/ProgramText.h"

// The filter's texts are language texts (the patterns are ASCII in every character set).
QStringList QtNameFilters(const std::string& filter) {
  QStringList parts = LanguageToQt(filter).split('|');
  QStringList filters;
  // Stepping by two with i + 1 in range keeps whole pairs only: "A|*.a|B" has three parts and
  // gives one filter.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) filters << parts[i] + " (" + parts[i + 1] + ")";
  return filters;
}

void EnterFolderOf(const QString& file) {
  // A folder that cannot be entered leaves the working folder as it was.
  QDir::setCurrent(QFileInfo(file).absolutePath());
}

TQtFileDialog::TQtFileDialog(QWidget* parent, bool save) : parent(parent), save(save) {}

TQtFileDialog::~TQtFileDialog() = default;

QFileDialog* TQtFileDialog::Prepare() {
  if (!dialog) {
    dialog = std::make_unique<QFileDialog>(parent);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  }
  // The filters are set again on each run, because Filter may have changed since the dialog was
  // made.
  QStringList filters = QtNameFilters(Filter);
  dialog->setNameFilters(filters);
  if (FilterIndex >= 1 && FilterIndex <= filters.size()) dialog->selectNameFilter(filters[FilterIndex - 1]);
  if (!FileName.empty()) dialog->selectFile(QString::fromLocal8Bit(FileName.c_str()));
  return dialog.get();
}

bool TQtFileDialog::Execute() {
  Prepare();
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return false;
  const QString chosen = dialog->selectedFiles().front();
  FileName = chosen.toLocal8Bit().toStdString();
  // Qt lists count from 0 and FilterIndex from 1. An unknown filter gives -1 + 1 = 0, which the
  // next line raises to 1.
  FilterIndex = static_cast<int>(QtNameFilters(Filter).indexOf(dialog->selectedNameFilter())) + 1;
  if (FilterIndex < 1) FilterIndex = 1;
  EnterFolderOf(chosen);
  return true;
}
