/*
 * Asks for the fibre texts of a batch entry in a dialog. The constructor sizes the window, places
 * the edits in rows, creates the buttons and lets FormActivate fit the window around them. Ok
 * copies the edits into Result before closing, and AskFibreData hands them on as code page 1251
 * bytes.
 */
#include "app/batch/sd_AddData.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

#include "app/batch/BatchText.h"

namespace {
constexpr int kEditWidth = 100, kEditHeight = 21, kGap = 7;
}

TfrmAddData::TfrmAddData(QWidget* owner, const TTrc*, int n) : QDialog(owner) {
  setObjectName(QStringLiteral("frmAddData"));
  setWindowTitle(QStringLiteral("Дополнительные параметры"));
  // Must come before CreateFields, which wraps rows by the window's width.
  resize(460, 140);
  CreateFields(n);
  btnOk = new QPushButton(QStringLiteral("Ok"), this);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  FormActivate();
}

void TfrmAddData::CreateFields(int n) {
  static const char* const kCaptions[] = {"ОМ №", "Цвет ОM", "Тип ОВ", "Цвет ОВ"};  // "ОM": a Latin M
  int left = 10, top = 40;
  maxLeft = left;
  for (int i = 0; i < n; ++i) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QStringLiteral("edtField%1").arg(i));
    edit->setGeometry(left, top, kEditWidth, kEditHeight);
    auto* label = new QLabel(i < 4 ? QString::fromUtf8(kCaptions[i]) : QString(), this);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // The label is 14 pixels high (21 / 2 + 4) and ends where the edit begins.
    label->setGeometry(left, top - kEditHeight / 2 - 4, kEditWidth, kEditHeight / 2 + 4);
    Edits.push_back(edit);
    Labels.push_back(label);
    left += kEditWidth + kGap;
    maxLeft = std::max(maxLeft, left);
    // At width 460 the fourth edit leaves left at 438, and 450 < 538 starts a new row, so a fifth
    // edit goes to top 86.
    if (width() - 10 < left + kEditWidth) {  // the next edit starts a new row
      left = 10;
      top += 2 * kEditHeight + 4;
    }
  }
}

void TfrmAddData::SetTexts(const QStringList& texts) {
  // Surplus texts are ignored, and edits without a text keep their content.
  for (size_t i = 0; i < Edits.size() && static_cast<qsizetype>(i) < texts.size(); ++i)
    Edits[i]->setText(texts[static_cast<qsizetype>(i)]);
}

void TfrmAddData::FormActivate() {
  // Computed from maxLeft and the edits, so running again on show gives the same layout: four
  // fields make the window 458 wide and 108 high.
  setFixedWidth(maxLeft + 20);
  int bottom = 40;
  for (QLineEdit* e : Edits) bottom = std::max(bottom, e->geometry().bottom());
  btnOk->setGeometry(width() - 180, bottom + 12, 80, 25);
  btnCancel->setGeometry(width() - 90, bottom + 12, 80, 25);
  setFixedHeight(bottom + 48);
  if (!Edits.empty()) Edits.front()->setFocus();
}

void TfrmAddData::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormActivate();
}

void TfrmAddData::btnOkClick() {
  Result.clear();
  for (QLineEdit* e : Edits) Result.push_back(e->text());
  accept();
}

bool AskFibreData(QWidget* owner, const TTrc* trace, const std::function<int(QDialog&)>& show,
                  std::vector<std::string>& texts) {
  TfrmAddData dialog(owner, trace, 4);
  // On Cancel the caller's texts stay untouched.
  if (show(dialog) != QDialog::Accepted) return false;
  texts.clear();
  // Batch texts are kept in code page 1251, as the batch files hold them.
  for (const QString& text : dialog.Result) texts.push_back(BatchFromQt(text));
  return true;
}
