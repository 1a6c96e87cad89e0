#pragma once
// The program's file-open dialog: a file dialog (the toolkit's own, not the desktop's, so it
// looks alike everywhere and runs offscreen) with a preview area right of the file list: a
// paint box on which the owner draws the selected trace, a read-only description under it
// and a small button in the description's bottom-right corner. Preview, description and
// button follow the name in the file-name field, typed or filled in by a click in the list,
// and are live only while that name is an existing file.
#include <QFileDialog>
#include <QFrame>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QToolButton>
#include <functional>

#include "ui/TCanvas.h"

class QLineEdit;
class TOpenPreviewDialog;

// The preview surface: a picture in an image backing store that the owner paints through
// a canvas (as on the plot), shown by paintEvent.
class TPreviewPaintBox : public QWidget {
  Q_OBJECT
public:
  TPreviewPaintBox(TOpenPreviewDialog* dialog, QWidget* parent);
  TCanvas* Canvas() { return &FCanvas; }
  TRect ClientRect() const { return {0, 0, width(), height()}; }
  const QImage& Image() const { return FImage; }
  // Builds the picture again: background, then the owner's painting.
  void Repaint();

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  TOpenPreviewDialog* FDialog;
  QImage FImage;
  TCanvas FCanvas;
};

class TOpenPreviewDialog : public QFileDialog {
  Q_OBJECT
public:
  explicit TOpenPreviewDialog(QWidget* parent = nullptr);

  // Called only while an existing file is selected, with the dialog as sender.
  std::function<void(TOpenPreviewDialog* Sender)> OnButtonClick;
  std::function<void(TOpenPreviewDialog* Sender)> OnPaintBoxPaint;
  // The selection changed (after FileExistsFlag is known and the description cleared): the
  // owner sets the description and may clear FileExistsFlag.
  std::function<void(TOpenPreviewDialog* Sender)> OnSelectionChange;

  // Runs the dialog; true when a file was chosen.
  bool Execute();

  TPreviewPaintBox* GetPaintBox() const { return PaintBox; }
  QString GetFileDescription() const { return StaticText->text(); }
  void SetFileDescription(const QString& text) { StaticText->setText(text); }
  QIcon GetButtonGlyph() const { return Button->icon(); }
  void SetButtonGlyph(const QIcon& glyph) { Button->setIcon(glyph); }
  bool GetButtonVisible() const { return !Button->isHidden(); }
  void SetButtonVisible(bool visible) { Button->setVisible(visible); }

  // The selection handling for a path: the file a click in the list makes current, or the
  // one the name field names (typed or filled in by the click).
  void DoSelectionChange(const QString& path);
  void DoPaintBoxPaint();
  void DoButtonClick();

  QString SelectedPath() const { return FSelectedPath; }

  QFrame* Panel = nullptr;
  QFrame* PaintBoxPanel = nullptr;
  TPreviewPaintBox* PaintBox = nullptr;
  QLabel* StaticText = nullptr;
  QToolButton* Button = nullptr;
  bool FileExistsFlag = false;

  // Closes the dialog; the name field's completion list goes with it.
  void done(int result) override;

protected:
  void showEvent(QShowEvent* event) override;

private:
  // The name field's text, and the path a name in it stands for (empty for an empty field).
  QString FieldText() const;
  QString NamedPath(const QString& text) const;
  // DoSelectionChange for a path other than the one previewed, while the dialog is shown.
  void FollowPath(const QString& path);

  QLineEdit* FNameEdit = nullptr;
  QString FSelectedPath;
};
