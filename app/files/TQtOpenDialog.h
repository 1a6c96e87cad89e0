#pragma once
// The program's open dialog as the file-format manager uses it: a TFileDialog over the open
// dialog with its trace preview (TOpenPreviewDialog). The dialog's selection, paint and button
// events go to the preview hooks the manager set; the preview box is painted with an
// overview painter as the hooks' drawing says. The dialog itself is made when first used,
// not with this object: the main window makes this one at start-up.
#include <QIcon>

#include <functional>
#include <memory>

#include "app/files/TFileDialog.h"
#include "view/TTrcOverview.h"

class QWidget;
class TOpenPreviewDialog;

class TQtOpenDialog final : public TFileDialog {
public:
  explicit TQtOpenDialog(QWidget* parent);
  ~TQtOpenDialog() override;
  TQtOpenDialog(const TQtOpenDialog&) = delete;
  TQtOpenDialog& operator=(const TQtOpenDialog&) = delete;

  bool Execute() override;

  // The dialog, made on first use.
  TOpenPreviewDialog* Dialog();
  // Runs the prepared dialog modally; true when a file was chosen. Tests replace it.
  std::function<bool(TOpenPreviewDialog&)> executeDialog;
  // The preview button's glyph and visibility, given to the dialog when it is made (and to a
  // dialog made already).
  void SetButton(const QIcon& glyph, bool visible);

  TTrcOverview Overview;

private:
  void SelectionChange();
  void Paint();

  QWidget* parent;
  std::unique_ptr<TOpenPreviewDialog> dialog;
  QIcon buttonGlyph;
  bool buttonVisible = true;
};
