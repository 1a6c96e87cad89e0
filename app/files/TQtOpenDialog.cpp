/*
 * Connects the preview dialog's events to the hooks inherited from TFileDialog. A new selection is
 * passed to PreviewSelectionChange, whose answer is stored in the dialog's FileExistsFlag;
 * painting later hands that flag to PreviewDrawing and draws the trace it returns. Execute copies
 * the filter and name in before the run and the choice out after it.
 */
#include "app/files/TQtOpenDialog.h"

#include "app/files/PreviewText.h"
#include "app/files/TQtFileDialog.h"
#include "core/text/TString.h"
#include "view/TOpenPreviewDialog.h"
#include "ui/ProgramText.h"

namespace {

// The trace's own line by code page 1251, the others by the language's character set.
QString FromCp1251(const std::string& bytes) {
  QStringList lines;
  size_t start = 0;
  // The line number selects the character set, so empty lines must be kept. For "a\nb" the starts
  // are 0 and 2, and the last piece has no line break and ends the loop.
  for (int line = 0;; ++line) {
    const size_t end = bytes.find('\n', start);
    const std::string text = bytes.substr(start, end == std::string::npos ? std::string::npos : end - start);
    lines << (line == kPreviewTraceLine ? TraceToQt(text) : LanguageToQt(text));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines.join('\n');
}

}  // namespace

TQtOpenDialog::TQtOpenDialog(QWidget* parent) : parent(parent) {
  executeDialog = [](TOpenPreviewDialog& d) { return d.Execute(); };
}

TOpenPreviewDialog* TQtOpenDialog::Dialog() {
  if (!dialog) {
    dialog = std::make_unique<TOpenPreviewDialog>(parent);
    // The handlers test the hooks when an event arrives, so the manager may set or clear them
    // after the dialog was made.
    dialog->OnSelectionChange = [this](TOpenPreviewDialog*) { SelectionChange(); };
    dialog->OnPaintBoxPaint = [this](TOpenPreviewDialog*) { Paint(); };
    dialog->OnButtonClick = [this](TOpenPreviewDialog*) {
      if (PreviewButtonClick) PreviewButtonClick();
    };
    dialog->SetButtonGlyph(buttonGlyph);
    dialog->SetButtonVisible(buttonVisible);
  }
  return dialog.get();
}

void TQtOpenDialog::SetButton(const QIcon& glyph, bool visible) {
  // The values are kept even without a dialog, because Dialog() applies them when it makes one.
  buttonGlyph = glyph;
  buttonVisible = visible;
  if (!dialog) return;
  dialog->SetButtonGlyph(glyph);
  dialog->SetButtonVisible(visible);
}

TQtOpenDialog::~TQtOpenDialog() {
  if (!dialog) return;
  // The handlers capture this object, so they are removed before its members, the dialog among
  // them, are destroyed.
  dialog->OnSelectionChange = nullptr;
  dialog->OnPaintBoxPaint = nullptr;
  dialog->OnButtonClick = nullptr;
}

void TQtOpenDialog::SelectionChange() {
  // Nothing to preview unless an existing file is selected and a manager answers for it.
  if (!dialog->FileExistsFlag) return;
  std::string description;
  const bool readable = PreviewSelectionChange &&
                        PreviewSelectionChange(dialog->SelectedPath().toLocal8Bit().toStdString(), true, description);
  // An existing file that cannot be read as a trace is marked here as if absent, so the next paint
  // asks for an empty drawing.
  dialog->FileExistsFlag = readable;
  if (readable) dialog->SetFileDescription(FromCp1251(description));
}

void TQtOpenDialog::Paint() {
  TPreviewPaintBox* box = dialog->GetPaintBox();
  // The target is set at every paint, so the drawing follows the box's current size.
  Overview.SetTarget(box->Canvas(), box->ClientRect());
  if (!PreviewDrawing) return;
  const TPreviewDrawing drawing = PreviewDrawing(dialog->FileExistsFlag);
  if (!drawing.trace) return;
  Overview.DrawTrace(drawing.trace, nullptr, drawing.withBackground, drawing.zoomFrame, true, drawing.yOffset,
                     drawing.yScale, drawing.xScale, nullptr);
}

bool TQtOpenDialog::Execute() {
  // The local pointer hides the member of the same name. Going through Dialog() matters on the
  // first run, when the member is still null.
  TOpenPreviewDialog* dialog = Dialog();
  const QStringList filters = QtNameFilters(Filter);
  dialog->setNameFilters(filters);
  if (FilterIndex >= 1 && FilterIndex <= filters.size()) dialog->selectNameFilter(filters[FilterIndex - 1]);
  if (!FileName.empty()) dialog->selectFile(QString::fromLocal8Bit(FileName.c_str()));
  if (!executeDialog || !executeDialog(*dialog) || dialog->selectedFiles().isEmpty()) return false;
  const QString chosen = dialog->selectedFiles().front();
  FileName = chosen.toLocal8Bit().toStdString();
  FilterIndex = static_cast<int>(filters.indexOf(dialog->selectedNameFilter())) + 1;
  if (FilterIndex < 1) FilterIndex = 1;
  EnterFolderOf(chosen);
  return true;
}
