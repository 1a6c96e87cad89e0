/*
 * Edits one TBatchDataList in place through the pointer List: there is no working copy to throw
 * away. The button and grid handlers change the list first and then call Refresh, which rebuilds
 * the grid, the mode, the protocol name and the titles from it. In the other direction the title
 * edits are stored as the user types, and the protocol name when its field is left, before a save
 * and on exit. Shown rows and columns come in counted from 1 for rows and are turned into entry
 * indexes here, while the texts pass through BatchToQt and BatchFromQt.
 */
#include "app/batch/sd_Batch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "app/batch/BatchText.h"
#include "app/batch/Trcbatch.h"
#include "app/batch/sd_AddData.h"
#include "ui/TPrompter.h"

namespace {
constexpr int kEditWidth = 150, kEditHeight = 21, kGap = 7;
// The part before the bar is already a complete Qt filter with its pattern in parentheses, and
// QtFilter keeps just that: "Trc List (*.rfl) |*.rfl" becomes "Trc List (*.rfl)".
const char* const kListFilter = "Trc List (*.rfl) |*.rfl";
const char* const kTraceFilter = "Trc List (*.sor) |*.sor";

// The dialog filter of a "name |pattern" text.
QString QtFilter(const QString& filter) { return filter.section(QLatin1Char('|'), 0, 0).trimmed(); }

// Paths go to the list and trace code as bytes in the local 8-bit encoding. Refresh turns trace
// file names back with fromLocal8Bit, so the two conversions have to stay a pair.
std::string Local(const QString& path) { return path.toLocal8Bit().toStdString(); }
}  // namespace

QString BatchTitleCaption(int i) {
  static const char* const kCaptions[] = {"Марка кабеля",    "ТУ",           "Сертификат №",
                                          "Заводской №",     "Барабан №",    "Длина кабеля, м",
                                          "Дата изгогтовления", "Длина нормализ. катушки, м "};
  // The 8 is the length of kCaptions and must change with it. An editor made with a titleCount
  // above 8 gets extra edits with blank labels.
  return i >= 0 && i < 8 ? QString::fromUtf8(kCaptions[i]) : QString();
}

// The list is neither copied nor deleted by the dialog. It must be non-null, because Refresh reads
// it before the constructor ends, and it must live as long as the handlers can run.
TfrmBatch::TfrmBatch(QWidget* owner, TBatchDataList* list, int titleCount) : QDialog(owner), List(list) {
  setObjectName(QStringLiteral("frmBatch"));
  setWindowTitle(QStringLiteral("Список"));
  resize(720, 430);

  gridBatchData = new QTableWidget(this);
  gridBatchData->setObjectName(QStringLiteral("gridBatchData"));
  gridBatchData->setGeometry(10, 10, 300, 330);
  gridBatchData->setColumnCount(2);
  gridBatchData->setHorizontalHeaderLabels({QStringLiteral("№"), QStringLiteral("Наименование")});
  gridBatchData->verticalHeader()->hide();
  gridBatchData->setColumnWidth(0, 40);
  gridBatchData->horizontalHeader()->setStretchLastSection(true);
  gridBatchData->setEditTriggers(QAbstractItemView::NoEditTriggers);
  gridBatchData->setSelectionBehavior(QAbstractItemView::SelectRows);
  gridBatchData->setSelectionMode(QAbstractItemView::SingleSelection);
  // Rows are dragged by their header: the move is undone on screen and the two entries swap.
  gridBatchData->verticalHeader()->setSectionsMovable(true);
  // The row numbers passed on count from 1. Moving the first row to the third place gives from 0
  // and to 2, so gridBatchDataRowMoved(1, 3) swaps entries 0 and 2.
  connect(gridBatchData->verticalHeader(), &QHeaderView::sectionMoved, this, [this](int, int from, int to) {
    QHeaderView* h = gridBatchData->verticalHeader();
    // Moving the section back would emit sectionMoved again and re-enter this handler, so the
    // header's signals are blocked meanwhile and then put back to their former state.
    const bool blocked = h->blockSignals(true);
    h->moveSection(to, from);
    h->blockSignals(blocked);
    gridBatchDataRowMoved(from + 1, to + 1);
  });
  connect(gridBatchData, &QTableWidget::cellClicked, this,
          [this](int row, int column) { gridBatchDataSelectCell(column, row + 1); });
  // The cell is selected first because gridBatchDataDblClick works on Selected, which it also
  // resets when it ends.
  connect(gridBatchData, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
    gridBatchDataSelectCell(column, row + 1);
    gridBatchDataDblClick();
  });

  SpeedButton2 = new QPushButton(QStringLiteral("+"), this);
  SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
  SpeedButton2->setGeometry(316, 10, 25, 25);
  SpeedButton1 = new QPushButton(QStringLiteral("−"), this);
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  SpeedButton1->setGeometry(316, 40, 25, 25);
  connect(SpeedButton2, &QPushButton::clicked, this, [this] { SpeedButton2Click(); });
  connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });

  panTitlle = new QWidget(this);
  panTitlle->setObjectName(QStringLiteral("panTitlle"));
  panTitlle->setGeometry(360, 10, 335, 225);
  // The panel needs its geometry before this call, since the edits wrap at its width.
  CreateTitleEdits(titleCount);

  cbxReportMode = new QComboBox(this);
  cbxReportMode->setObjectName(QStringLiteral("cbxReportMode"));
  cbxReportMode->addItems({QStringLiteral("Пасспорт"), QStringLiteral("Протокол")});
  cbxReportMode->setGeometry(370, 250, 150, 24);
  lblProtocol = new QLabel(QStringLiteral("Протокол"), this);
  lblProtocol->setObjectName(QStringLiteral("lblProtocol"));
  lblProtocol->setGeometry(370, 282, 150, 16);
  edtProtocolName = new QLineEdit(this);
  edtProtocolName->setObjectName(QStringLiteral("edtProtocolName"));
  edtProtocolName->setGeometry(370, 300, 317, 22);
  // Connected only after the items are added: the first item moves the index from -1 to 0, and a
  // handler running then would store mode 0 in the list before Refresh has read the real mode, and
  // would use edtProtocolName before it exists.
  connect(cbxReportMode, &QComboBox::currentIndexChanged, this, [this] {
    if (!refreshing) cbxReportModeChange();
  });
  connect(edtProtocolName, &QLineEdit::editingFinished, this, [this] { edtProtocolNameExit(); });

  btnOpen = new QPushButton(QStringLiteral("Открыть"), this);
  btnOpen->setObjectName(QStringLiteral("btnOpen"));
  btnOpen->setGeometry(10, 350, 100, 25);
  btnSave = new QPushButton(QStringLiteral("Сохранить"), this);
  btnSave->setObjectName(QStringLiteral("btnSave"));
  btnSave->setGeometry(115, 350, 100, 25);
  cbxSavePath = new QCheckBox(QStringLiteral("Сохранять пути"), this);
  cbxSavePath->setObjectName(QStringLiteral("cbxSavePath"));
  cbxSavePath->setGeometry(222, 352, 140, 22);
  cbxSavePath->setChecked(true);
  cbxSavePath->setToolTip(
      QStringLiteral("В случае не сохранения файл список должен находится в папке с данными"));
  BitBtn1 = new QPushButton(QStringLiteral("Очистить список"), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setGeometry(10, 390, 140, 25);
  cbxOpenInQuorvex = new QCheckBox(QStringLiteral("Открыть список"), this);
  cbxOpenInQuorvex->setObjectName(QStringLiteral("cbxOpenInQuorvex"));
  cbxOpenInQuorvex->setGeometry(450, 392, 140, 22);
  btnOk = new QPushButton(QStringLiteral("Выход"), this);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setGeometry(600, 390, 100, 25);
  btnOk->setDefault(true);
  connect(btnOpen, &QPushButton::clicked, this, [this] { btnOpenClick(); });
  connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });

  // The three functions get their modal versions here, so a replacement has to be assigned after
  // construction. The handlers treat an unset function like a cancelled dialog.
  ChooseOpenFile = [this](const QString& filter) {
    return QFileDialog::getOpenFileName(this, QString(), QString(), QtFilter(filter));
  };
  ChooseSaveFile = [this](const QString& filter) {
    return QFileDialog::getSaveFileName(this, QString(), QString(), QtFilter(filter));
  };
  // The caller's texts are replaced only on OK. The four fields match the four that
  // gridBatchDataDblClick reads and writes.
  EditFields = [this](QStringList& texts) {
    TfrmAddData dialog(this, nullptr, 4);
    dialog.SetTexts(texts);
    if (dialog.exec() != QDialog::Accepted) return false;
    texts = dialog.Result;
    return true;
  };

  // Comes last because it writes to the grid, the mode box, the protocol field and the title
  // edits, which must all exist by now.
  Refresh();
  Selected = -1;
}

TfrmBatch::~TfrmBatch() = default;

// Lays the edits out in rows as wide as the panel. With a width of 335 the edits stand at left 10
// and 167; the next would start at 324 and end at 474, past 325, so it wraps to left 10 and top 30
// + 52 = 82. Eight edits make four rows, the last ending at 207 inside the panel's 225.
void TfrmBatch::CreateTitleEdits(int count) {
  int left = 10, top = 30;
  for (int i = 0; i < count; ++i) {
    auto* edit = new QLineEdit(panTitlle);
    edit->setObjectName(QStringLiteral("edtTitle%1").arg(i));
    edit->setGeometry(left, top, kEditWidth, kEditHeight);
    // textEdited fires for typing but not for setText. With textChanged, the first title Refresh
    // sets would store all the edits at once, overwriting titles in the list that are not shown
    // yet.
    connect(edit, &QLineEdit::textEdited, this, [this] { StoreTitles(); });
    auto* label = new QLabel(BatchTitleCaption(i), panTitlle);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // The label ends exactly where its edit begins: for top 30 it starts at 16 and is 14 high.
    label->setGeometry(left, top - kEditHeight / 2 - 4, kEditWidth, kEditHeight / 2 + 4);
    TitleEdits.push_back(edit);
    TitleLabels.push_back(label);
    left += kEditWidth + kGap;
    if (panTitlle->width() - 10 < left + kEditWidth) {
      left = 10;
      top += 2 * kEditHeight + 10;
    }
  }
}

// Stores every edit, not just the one that changed; edit i is title i.
void TfrmBatch::StoreTitles() {
  for (size_t i = 0; i < TitleEdits.size(); ++i)
    List->SetTitle(static_cast<int>(i), BatchFromQt(TitleEdits[i]->text()));
}

void TfrmBatch::Refresh() {
  // The flag keeps the mode box's signal from running cbxReportModeChange while the index is set.
  // The call below then runs it exactly once, even if the index did not change, so the protocol
  // field is enabled or disabled to match.
  refreshing = true;
  // Going down to one row drops the old entries, and an empty list leaves this one blank row in
  // the grid. Handlers therefore test List->Count(), not the row count.
  gridBatchData->setRowCount(1);
  gridBatchData->setItem(0, 0, new QTableWidgetItem());
  gridBatchData->setItem(0, 1, new QTableWidgetItem());
  // A mode above 1 is shown as 1, and cbxReportModeChange then stores that 1 in the list.
  cbxReportMode->setCurrentIndex(std::min<int>(List->GetMode(), 1));
  refreshing = false;
  cbxReportModeChange();
  edtProtocolName->setText(BatchToQt(List->GetProtocol()));
  // With no entries the title edits keep the text they show.
  if (List->Count() == 0) return;
  gridBatchData->setRowCount(List->Count());
  for (int r = 1; r <= List->Count(); ++r) {
    gridBatchData->setItem(r - 1, 0, new QTableWidgetItem(QString::number(r)));
    gridBatchData->setItem(r - 1, 1,
                           new QTableWidgetItem(QString::fromLocal8Bit(List->GetEntry(r - 1)->Trace->FileName.c_str())));
  }
  // Stops at the smaller of the two counts; edits beyond the list's titles keep their text.
  for (int i = 0; i < List->TitleCount() && i < static_cast<int>(TitleEdits.size()); ++i)
    TitleEdits[static_cast<size_t>(i)]->setText(BatchToQt(List->GetTitle(i)));
}

void TfrmBatch::cbxReportModeChange() {
  int index = cbxReportMode->currentIndex();
  // A box without a current item has index -1, which is stored as mode 0.
  List->SetMode(static_cast<uint8_t>(std::max(index, 0)));
  lblProtocol->setEnabled(index == 1);
  edtProtocolName->setEnabled(index == 1);
}

void TfrmBatch::edtProtocolNameExit() { List->SetProtocol(BatchFromQt(edtProtocolName->text())); }

void TfrmBatch::btnOpenClick() {
  QString name = ChooseOpenFile ? ChooseOpenFile(QString::fromLatin1(kListFilter)) : QString();
  // A cancelled dialog leaves the list and the screen as they are.
  if (name.isEmpty()) return;
  List->LoadFromFile(Local(name));
  Refresh();
}

void TfrmBatch::btnSaveClick() {
  if (List->Count() == 0) return;
  QString name = ChooseSaveFile ? ChooseSaveFile(QString::fromLatin1(kListFilter)) : QString();
  if (name.isEmpty()) return;
  // The field reports its text only on Return or when it loses focus, so a name still being typed
  // is stored before the file is written.
  edtProtocolNameExit();
  // A failed save leaves the old file whole; say so rather than let the user believe it saved.
  if (List->SaveToFile(Local(name), cbxSavePath->isChecked()) != 0)
    TPrompter::Error(this, QStringLiteral("Не удалось сохранить список"),
                     QString::fromLocal8Bit(TBatchDataList::RflName(Local(name)).c_str()));
}

void TfrmBatch::SpeedButton2Click() {
  try {
    QString name = ChooseOpenFile ? ChooseOpenFile(QString::fromLatin1(kTraceFilter)) : QString();
    if (!name.isEmpty()) {
      TTrc trace(Local(name).c_str());
      // Only a trace that ReadBatchTrace accepts is added to the batch.
      if (ReadBatchTrace(Local(name), trace)) AddToBatch(*List, trace, nullptr);
    }
  } catch (...) {
  }
  Refresh();
}

void TfrmBatch::SpeedButton1Click() {
  if (List->Count() == 0) return;
  // The grid's current row counts from 0 and so is the entry index without a shift. The test above
  // is needed because an empty list still shows one blank row.
  List->Delete(gridBatchData->currentRow());
  Refresh();
}

void TfrmBatch::gridBatchDataRowMoved(int fromRow, int toRow) {
  List->Exchange(fromRow - 1, toRow - 1);
  Refresh();
}

// A click in the number column (column 0) selects nothing. A click on the name in the third row
// arrives as column 1, row 3 and selects entry 2.
void TfrmBatch::gridBatchDataSelectCell(int column, int row) { Selected = column >= 1 && row >= 1 ? row - 1 : -1; }

void TfrmBatch::gridBatchDataDblClick() {
  TBatchData* entry = List->GetEntry(Selected);
  // The blank row of an empty list can still set Selected to 0, hence the test of the count
  // besides the entry.
  if (entry && List->Count() > 0 && EditFields) {
    QStringList texts;
    for (int i = 0; i < 4; ++i) texts.push_back(BatchToQt(entry->GetField(i)));
    if (EditFields(texts)) {
      TBatchTexts fields;
      // A replaced EditFields may hand back fewer texts; the missing ones become empty, so
      // SetFields gets four fields in every case.
      for (int i = 0; i < 4; ++i) fields.push_back(i < texts.size() ? BatchFromQt(texts[i]) : std::string());
      entry->SetFields(&fields);
    }
  }
  // The selection is dropped after Cancel too, so each edit needs a fresh click on a cell.
  Selected = -1;
}

void TfrmBatch::BitBtn1Click() {
  if (!TPrompter::Question(this, QStringLiteral("Удалить все элементы списка?"), QStringLiteral("?"))) return;
  List->Clear();
  Refresh();
}

void TfrmBatch::btnOkClick() {
  // Whatever the title and protocol edits show goes into the list before the dialog closes, as the
  // caller goes on with that same list.
  StoreTitles();
  edtProtocolNameExit();
  done(cbxOpenInQuorvex->isChecked() ? kResultOpenList : QDialog::Accepted);
}
