#pragma once
// The save question of closing a trace window with unsaved changes: Yes, No, No to all and
// Cancel. Made once by the main window and reused; the closing window reads the result.
#include <QDialog>

class QLabel;
class QPushButton;

class TfrmCloseConfirm : public QDialog {
  Q_OBJECT
public:
  // The results, as the trace window's close query reads them.
  enum TResult { mrCancel = 2, mrYes = 6, mrNo = 7, mrNoToAll = 9 };

  explicit TfrmCloseConfirm(QWidget* owner = nullptr);

  QLabel* lblText = nullptr;
  QPushButton* btnYes = nullptr;
  QPushButton* btnNo = nullptr;
  QPushButton* btnNoToAll = nullptr;
  QPushButton* btnCancel = nullptr;

  // caption: the closing window's caption; question: the text asked (the language text 3502
  // when empty). The buttons take the current language.
  void SetTexts(const QString& caption, const QString& question);
  void LocalizeCaptions();

  // Esc and the title bar's close button answer Cancel.
  void reject() override;
};
