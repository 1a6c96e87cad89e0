/*
 * Builds a row of controls for each visible item of the set-up and turns what they hold into a
 * file name. LoadSetup fills ItemList, and ComposeName walks it in the same order, so the items
 * and the entries it hands to ComposeSaveAsName match index by index. Each edit, list choice or
 * folder choice leads back to ComposeName, which refreshes FileName and the read-only field
 * together. SetupFile and DefaultExt have to be set before LoadSetup, because it uses both.
 */
#include "app/dialogs/sd_Save.h"
#include "ui/ProgramText.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The set-up file's texts (code page 1251).
QString ToQ(const TString& s) { return TraceToQt(s); }

}  // namespace

TfrmSaveAsEx::TfrmSaveAsEx(QWidget* parent) : QDialog(parent) {
  Folder = QDir::currentPath();
  // A cancelled folder dialog gives an empty string, which BrowseForFolder takes as no choice.
  folderPicker = [](QWidget* owner, const QString& title, const QString& start) {
    return QFileDialog::getExistingDirectory(owner, title, start, QFileDialog::ShowDirsOnly);
  };

  sbxItems = new QScrollArea(this);
  sbxItems->setObjectName("sbxItems");
  // The panel keeps the size LoadSetup gives it, so rows that do not fit are scrolled to rather
  // than squeezed.
  sbxItems->setWidgetResizable(false);
  sbxItems->setFrameShape(QFrame::NoFrame);
  sbxItems->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // the items have a fixed width
  itemsPanel = new QWidget;
  sbxItems->setWidget(itemsPanel);

  EditFileName = new QLineEdit(this);
  EditFileName->setObjectName("EditFileName");
  EditFileName->setReadOnly(true);
  btnBrowseForFolder = new QPushButton("...", this);
  btnBrowseForFolder->setObjectName("btnBrowseForFolder");
  btnBrowseForFolder->setFixedWidth(28);
  btnOk = new QPushButton("OK", this);
  btnOk->setObjectName("btnOk");
  btnOk->setDefault(true);
  btnCancel = new QPushButton("Cancel", this);
  btnCancel->setObjectName("btnCancel");

  auto* bottom = new QGridLayout;
  bottom->addWidget(EditFileName, 0, 0, 1, 3);
  bottom->addWidget(btnBrowseForFolder, 0, 3);
  bottom->setColumnStretch(0, 1);
  bottom->addWidget(btnOk, 1, 1);
  bottom->addWidget(btnCancel, 1, 2, 1, 2);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 6);
  layout->addWidget(sbxItems, 1);
  auto* bottomMargins = new QWidget(this);
  bottomMargins->setLayout(bottom);
  layout->addWidget(bottomMargins);

  connect(btnBrowseForFolder, &QPushButton::clicked, this, &TfrmSaveAsEx::BrowseForFolder);
  connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  setMinimumHeight(kMinHeight);
  setFixedWidth(kFormWidth);
  resize(kFormWidth, kSetupHeight);
}

void TfrmSaveAsEx::ClearItems() {
  // The controls are children of itemsPanel, which outlives them, so clearing the list alone would
  // leave the old rows on screen. Deleting a null pointer does nothing, which covers invisible
  // items and the control a row lacks.
  for (TItem& item : ItemList) {
    delete item.label;
    delete item.edit;
    delete item.list;
  }
  ItemList.clear();
}

void TfrmSaveAsEx::LoadSetup() {
  ClearItems();
  // Back to full height first: the fitting below only shrinks, so a form fitted to a short set-up
  // would stay small for a longer one.
  resize(kFormWidth, kSetupHeight);
  TSaveAsSetup setup;
  setup.Load(SetupFile.c_str());
  setWindowTitle(ToQ(setup.Caption));
  BrowseTitle = setup.BrowseTitle;
  VisibleCount = 0;
  int y = 4;
  for (const TSaveAsItem& source : setup.Items) {
    TItem item;
    item.setup = source;
    if (source.Visible) {
      item.label = new QLabel(ToQ(source.Description), itemsPanel);
      item.label->setGeometry(5, y + 2, 235, 17);
      item.label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      if (source.IsFreeText()) {
        item.edit = new QLineEdit("x", itemsPanel);
        item.edit->setGeometry(245, y, 120, 22);
        // Connected after the initial text is set, so ComposeName does not run while ItemList is
        // half built.
        connect(item.edit, &QLineEdit::textChanged, this, &TfrmSaveAsEx::ComposeName);
      } else {
        item.list = new QComboBox(itemsPanel);
        item.list->setGeometry(245, y, 120, 22);
        item.list->setEditable(false);
        item.list->setMaxVisibleItems(3);
        for (const TString& label : source.Labels) item.list->addItem(ToQ(label));
        // A list without labels stays at index -1, and ComposeName passes that on as the
        // selection.
        item.list->setCurrentIndex(0);
        connect(item.list, &QComboBox::currentIndexChanged, this, &TfrmSaveAsEx::ComposeName);
      }
      // Children added to a parent that is already visible stay hidden until shown.
      item.label->show();
      if (item.edit) item.edit->show();
      if (item.list) item.list->show();
      y += 25;
      ++VisibleCount;
    }
    // Invisible items are kept too, so their set-up still reaches the composed name, with an entry
    // left at its defaults.
    ItemList.push_back(item);
  }
  itemsPanel->resize(370, y);
  // The form fits its items: it shrinks by what the scroll box does not need.
  layout()->activate();
  // With three rows y ends at 4 + 3 * 25 = 79; if the box is 230 high, 151 are spare and the form
  // goes from 300 to 149. A negative spare leaves the height alone and the box scrolls.
  int spare = sbxItems->height() - y;
  if (spare > 0) resize(kFormWidth, std::max(kMinHeight, height() - spare));
  ComposeName();
}

void TfrmSaveAsEx::ComposeName() {
  TSaveAsSetup setup;
  std::vector<TSaveAsEntry> entries;
  for (const TItem& item : ItemList) {
    setup.Items.push_back(item.setup);
    TSaveAsEntry entry;
    if (item.edit) entry.text = item.edit->text().toStdU16String();
    if (item.list) entry.selected = item.list->currentIndex();
    entries.push_back(entry);
  }
  // Composed as shown; the caller gets the same path in the file system's spelling.
  const QString shown = QString::fromStdU16String(
      ComposeSaveAsName(Folder.toStdU16String(), setup, entries, FileNameToQt(DefaultExt).toStdU16String()));
  FileName = QFile::encodeName(shown).constData();
  EditFileName->setText(shown);
}

void TfrmSaveAsEx::BrowseForFolder() {
  // An empty folderPicker counts as no choice, since calling it would throw.
  QString chosen = folderPicker ? folderPicker(this, ToQ(BrowseTitle), Folder) : QString();
  if (!chosen.isEmpty()) Folder = chosen;
  ComposeName();
}
