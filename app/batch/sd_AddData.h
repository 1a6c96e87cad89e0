#pragma once
// The fibre data dialog of one batch entry: a row of edits (module number, module colour,
// fibre type, fibre colour, and more when asked for), wrapped to the form's width.
#include <QDialog>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class TTrc;

class TfrmAddData : public QDialog {
public:
  // trace is not used; n: the number of fields.
  TfrmAddData(QWidget* owner, const TTrc* trace, int n);

  // Edit i shows text i, for i below both counts; the other edits stay empty.
  void SetTexts(const QStringList& texts);
  // The OK button: the edit texts become Result and the dialog is accepted.
  void btnOkClick();
  // Width from the largest edit row, focus on the first edit (what showing the form does).
  void FormActivate();

  QStringList Result;  // the texts after OK
  std::vector<QLineEdit*> Edits;
  std::vector<QLabel*> Labels;
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancel = nullptr;

protected:
  void showEvent(QShowEvent* event) override;

private:
  void CreateFields(int n);
  int maxLeft = 0;
};

// The four fibre data texts of a new batch entry for trace, asked in the dialog (owned by
// owner) that show runs; false on Cancel. The texts are in code page 1251, as batch files
// hold them.
bool AskFibreData(QWidget* owner, const TTrc* trace, const std::function<int(QDialog&)>& show,
                  std::vector<std::string>& texts);
