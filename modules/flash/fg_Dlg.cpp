/*
 * Runs the flash memory dialog from construction to teardown: a reader picked by device type
 * supplies the records, each becomes one list line that carries its reader index, and the commands
 * work back from the selected lines to those indexes. Copying reads a trace, writes it with the
 * chosen revision and checks the file before a deletion is queued. Deletions are followed by a
 * single directory write. Commands run on the window's thread and let events through between
 * records, so they disable the buttons meanwhile, and copying watches a cancel flag that the Esc
 * filter sets.
 */
#include "modules/flash/fg_Dlg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

// Core headers before the toolkit's.
#include "core/system/TFileReplace.h"
#include "core/text/TLanguageFormat.h"
#include "core/config/TLenUnit.h"
#include "core/system/TLogFile.h"
#include "core/sor/TSorData.h"
#include "core/sor/TSorFile.h"
#include "core/text/TStringResource.h"
#include "plugin/TUtilModuleArgs.h"
#include "settings/TTrcPreferences.h"
#include "instrument/TXKMDevInfo.h"
#include "modules/flash/FlashTexts.h"
#include "modules/flash/fg_Msg.h"
#include "modules/flash/reader/TQn2Flash.h"
#include "modules/flash/reader/TQn4Flash.h"
#include "platform/ProgramFolder.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QTextOption>
#include <QThread>
#include <QVBoxLayout>

#include "ui/TLanguageBox.h"
#include "ui/TLocalize.h"
#include "ui/TPrompter.h"
#include "ui/ProgramText.h"

namespace {

// The list sorts its lines by text, so a row number says nothing about the reader's index; each
// item carries that index under this role.
constexpr int kIndexRole = Qt::UserRole;
const char* const kRevisions[] = {"Bellcore rev. 2.0", "Bellcore rev. 1.1", "Bellcore rev. 1.0"};
// Parallel to kRevisions: row 1 of the combo box stands for 110. A new entry needs a row in both
// arrays and a wider bound in Save.
constexpr std::uint16_t kRevisionValues[] = {200, 110, 100};

// The file list's lines are columns split by tabs. Tab stops lie every kTabWidth quarters
// of the list font's average character width, so that a line shows whole at the dialog's
// size (the toolkit's own stops, 80 pixels apart, push the later columns out of sight).
constexpr int kTabWidth = 15;

class TTabStopDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // With an average character width of 8 pixels the stops lie 15 * 8 / 4 = 30 pixels apart.
  static qreal TabDistance(const QFont& font) { return kTabWidth * QFontMetricsF(font).averageCharWidth() / 4; }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem item(option);
    initStyleOption(&item, index);
    const QWidget* widget = item.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget)
                               .adjusted(TextMargin(widget), 0, -TextMargin(widget), 0);
    const QString text = item.text;
    item.text.clear();  // the background, selection and focus as the style draws them
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
    const QPalette::ColorGroup group = !(item.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (item.state & QStyle::State_Active) ? QPalette::Normal
                                                                              : QPalette::Inactive;
    painter->save();
    painter->setFont(item.font);
    painter->setPen(item.palette.color(
        group, (item.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
    painter->setClipRect(textRect);
    painter->drawText(QRectF(textRect), text, Options(item.font));
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem item(option);
    initStyleOption(&item, index);
    // The line is laid out with the same tab stops that paint uses, so its width includes the tab
    // jumps; only the height comes from the base class.
    QTextLayout layout(item.text, item.font);
    layout.setTextOption(Options(item.font));
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    const qreal width = line.isValid() ? line.naturalTextWidth() : 0;
    const int height = QStyledItemDelegate::sizeHint(option, index).height();
    return QSize(static_cast<int>(std::ceil(width)) + 2 * TextMargin(item.widget), height);
  }

private:
  // Added on both sides in sizeHint and cut from both sides in paint, so a change here stays
  // balanced.
  static int TextMargin(const QWidget* widget) {
    QStyle* style = widget ? widget->style() : QApplication::style();
    return style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
  }
  static QTextOption Options(const QFont& font) {
    QTextOption options(Qt::AlignLeft | Qt::AlignVCenter);
    options.setWrapMode(QTextOption::NoWrap);
    options.setTabStopDistance(TabDistance(font));
    return options;
  }
};

std::string CurrentFolder() {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::current_path(ec);
  return ec ? std::string(".") : p.string();
}

// Binary mode keeps every byte as stored, which the comparison with an image relies on. An empty
// file succeeds with an empty out.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The trace's image, written whole through a temporary file and read back: true only when
// the file holds exactly that image.
bool WriteVerified(TSorData& trace, const std::string& path, std::vector<std::uint8_t>& image) {
  TSorFile stream(nullptr, "m");
  trace.Write(stream);
  if (stream.error) return false;
  // Handed back to the caller, since Save compares the file with it once more before deleting the
  // record.
  image.assign(stream.Buffer(), stream.Buffer() + stream.BufferSize());
  if (ReplaceFileWith(path.c_str(), image.data(), image.size()) != frOk) return false;
  std::vector<std::uint8_t> back;
  return ReadWholeFile(path, back) && back == image;
}

// The language's font name and character set on a control that has no caption.
void TakeLanguageFont(QWidget* widget, TStringResource& strings) {
  const TString name = strings.GetFontName();
  if (name.Length() > 0) {
    QFont font = widget->font();
    font.setFamily(LanguageToQt(strings, name));
    widget->setFont(font);
  }
  widget->setProperty("charset", CharsetFromCodePage(strings.GetCharset().c_str()));
}

// A copy waiting for its record's deletion.
struct TPendingDeletion {
  // The index as it was when the trace was read; it stays right because higher indexes are deleted
  // first.
  int readerIndex;
  std::string path;
  std::vector<std::uint8_t> image;
};

}  // namespace

TfrmFileQN2::TfrmFileQN2(TUtilModuleArgs* request, TfrmMsg* questionForm, QWidget* parent)
    : QDialog(parent), question(questionForm) {
  // 1. Target folder, cancel flag, the Esc hook on the application.
  TargetFolder.clear();
  Cancel = false;
  qApp->installEventFilter(this);
  filterInstalled = true;
  // 2. The module's distance unit and language table.
  g_LenUnit = new TLenUnit;
  g_StringResource = new TStringResource;
  // The controls must exist before LoadLanguage puts captions on them, and the unit and string
  // objects before it fills them.
  BuildControls();
  // 3. The request, the current folder as target.
  Request = request;
  TargetFolder = CurrentFolder();
  SaveToPath->setText(QString::fromStdString(TargetFolder));
  StatusBar->showMessage(QString());
  lbxFiles->clear();
  // 4., 5. Preferences, language and captions.
  LoadLanguage();
  // 6. The reader of the connected handheld.
  TPort* port = request ? request->Port : nullptr;
  TXKMDevInfo* info = request ? request->DevInfo : nullptr;
  if (port && info) {
    // Type 100 and type 300 each have a reader; any other type leaves Reader null, so ready stays
    // false and message 41021 appears.
    if (info->DevType == 100) Reader = new TQn2Flash;
    else if (info->DevType == 300) Reader = new TQn4Flash;
    if (Reader) ready = Reader->Init(port, info, request->Device) == 0;
  }
  if (ready) {
    // ready stays true even if the directory cannot be read: Refresh reports that, and the dialog
    // opens with an empty list.
    Refresh();
  } else {
    ShowError(41021);
  }
}

TfrmFileQN2::~TfrmFileQN2() { FormDestroy(); }

// Can be called before the destructor: what is released is also reset, so the second run finds
// nothing to do. With Reader null, Refresh, Del and Save return at once.
void TfrmFileQN2::FormDestroy() {
  if (filterInstalled && qApp) qApp->removeEventFilter(this);
  filterInstalled = false;
  delete Reader;
  Reader = nullptr;
  delete g_LenUnit;
  g_LenUnit = nullptr;
  delete g_StringResource;
  g_StringResource = nullptr;
}

void TfrmFileQN2::BuildControls() {
  setObjectName("frmFileQN2");
  resize(612, 339);
  // The size is the one laid out for 8-point text: a whole list line fits beside the panel.
  QFont small = font();
  small.setPointSize(8);
  setFont(small);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* body = new QHBoxLayout;
  body->setContentsMargins(6, 6, 6, 6);
  outer->addLayout(body, 1);

  auto* left = new QVBoxLayout;
  body->addLayout(left, 1);
  lblFiles = new QLabel(this);
  lblFiles->setObjectName("lblFiles");
  left->addWidget(lblFiles);
  lbxFiles = new QListWidget(this);
  lbxFiles->setObjectName("lbxFiles");
  lbxFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lbxFiles->setSortingEnabled(true);
  // The line is the sort key and the shown text; its tabs set the columns.
  lbxFiles->setItemDelegate(new TTabStopDelegate(lbxFiles));
  left->addWidget(lbxFiles, 1);
  auto* saveRow = new QHBoxLayout;
  lblSaveTo = new QLabel(this);
  lblSaveTo->setObjectName("lblSaveTo");
  SaveToPath = new QLineEdit(this);
  SaveToPath->setObjectName("SaveToPath");
  btnBrowseForFolder = new QPushButton("...", this);
  btnBrowseForFolder->setObjectName("btnBrowseForFolder");
  btnBrowseForFolder->setFixedWidth(28);
  saveRow->addWidget(lblSaveTo);
  saveRow->addWidget(SaveToPath, 1);
  saveRow->addWidget(btnBrowseForFolder);
  left->addLayout(saveRow);
  ProgressBar = new QProgressBar(this);
  ProgressBar->setObjectName("ProgressBar");
  ProgressBar->setVisible(false);
  left->addWidget(ProgressBar);

  panRight = new QWidget(this);
  panRight->setObjectName("panRight");
  // As wide as the revision list needs at 8 points; the file list takes the rest.
  panRight->setFixedWidth(124);
  body->addWidget(panRight);
  auto* right = new QVBoxLayout(panRight);
  right->setContentsMargins(4, 0, 0, 0);
  btnRefresh = new QPushButton(panRight);
  btnRefresh->setObjectName("btnRefresh");
  btnRefresh->setVisible(false);
  btnDel = new QPushButton(panRight);
  btnDel->setObjectName("btnDel");
  btnSave = new QPushButton(panRight);
  btnSave->setObjectName("btnSave");
  btnSave->setDefault(true);
  btnOk = new QPushButton(panRight);
  btnOk->setObjectName("btnOk");
  lblSaveAsVer = new QLabel(panRight);
  lblSaveAsVer->setObjectName("lblSaveAsVer");
  cbxSaveAsVer = new QComboBox(panRight);
  cbxSaveAsVer->setObjectName("cbxSaveAsVer");
  lblOptions = new QLabel(panRight);
  lblOptions->setObjectName("lblOptions");
  clbOptions = new QListWidget(panRight);
  clbOptions->setObjectName("clbOptions");
  clbOptions->setWordWrap(true);
  right->addWidget(btnRefresh);
  right->addWidget(btnDel);
  right->addWidget(btnSave);
  right->addWidget(lblSaveAsVer);
  right->addWidget(cbxSaveAsVer);
  right->addWidget(lblOptions);
  right->addWidget(clbOptions, 1);
  right->addWidget(btnOk);

  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName("StatusBar");
  StatusBar->setSizeGripEnabled(false);
  outer->addWidget(StatusBar);

  connect(btnRefresh, &QPushButton::clicked, this, [this] { Refresh(); });
  connect(btnDel, &QPushButton::clicked, this, [this] { Del(); });
  connect(btnSave, &QPushButton::clicked, this, [this] { Save(); });
  connect(btnBrowseForFolder, &QPushButton::clicked, this, [this] { BrowseForFolder(); });
  // _ServiceFunction answers 1 to the program only when exec returns this 1.
  connect(btnOk, &QPushButton::clicked, this, [this] { done(1); });
}

void TfrmFileQN2::LoadLanguage() {
  TTrcPreferences prefs;
  prefs.Load();
  // Refresh writes the unit names into the lines, so the unit has to be set before the constructor
  // gets there.
  g_LenUnit->SetType(static_cast<std::uint8_t>(prefs.DistanceUnit));
  // When no language is set, or its name is refused below, these built-in texts are the only ones.
  LoadFlashTexts(*g_StringResource);
  // Language files lie in the program folder: a name that leads elsewhere is not loaded.
  if (prefs.LanguageFile.Length() > 0 && !TTrcPreferences::IsLanguageFileName(prefs.LanguageFile)) {
    if (g_Log) g_Log->Error('R', "Error loading resource file:", prefs.LanguageFile.c_str());
  } else if (prefs.LanguageFile.Length() > 0) {
    const std::string file = FolderFile(ProgramFolder(), std::string(prefs.LanguageFile.c_str()) + ".lng");
    g_StringResource->FileName = file.c_str();
    if (g_StringResource->LoadFromFile() != 0 && g_Log)
      g_Log->Error('R', "Error loading resource file:", file.c_str());
  }
  TStringResource& s = *g_StringResource;
  if (question) {
    LocalizeCaption(question->btnYes, s, 1004);
    LocalizeCaption(question->btnNo, s, 1006);
  }
  LocalizeCaption(this, s, 41000);
  LocalizeCaption(btnOk, s, 1000);
  LocalizeCaption(btnRefresh, s, 41001);
  LocalizeCaption(btnDel, s, 1011);
  LocalizeCaption(btnSave, s, 41002);
  LocalizeCaption(lblFiles, s, 41003);
  LocalizeCaption(lblOptions, s, 41004);
  LocalizeCaption(lblSaveAsVer, s, 41006);
  LocalizeCaption(lblSaveTo, s, 41007);
  // The revision list and the option take the language's font and character set.
  cbxSaveAsVer->clear();
  for (const char* revision : kRevisions) cbxSaveAsVer->addItem(revision);
  cbxSaveAsVer->setCurrentIndex(0);
  TakeLanguageFont(cbxSaveAsVer, s);
  clbOptions->clear();
  // The option must be row 0, where DeleteOption looks for it.
  auto* option = new QListWidgetItem(Text(41011), clbOptions);
  option->setFlags(option->flags() | Qt::ItemIsUserCheckable);
  // Deletion has to be asked for anew each time the dialog is built.
  option->setCheckState(Qt::Unchecked);
  TakeLanguageFont(clbOptions, s);
}

QString TfrmFileQN2::Text(int id) const { return LanguageText(id, FlashBuiltIn(id)); }

QString TfrmFileQN2::Format41008() const {
  TString format = LanguageFormat(41008, FlashBuiltIn(41008));
  char text[512];
  std::snprintf(text, sizeof text, format.c_str(), lbxFiles->count());
  return LanguageToQt(text);
}

// The first number in the format is the copies, the second the deletions, so a translation has to
// keep that order.
QString TfrmFileQN2::Format41009(int copied, int deleted) const {
  TString format = LanguageFormat(41009, FlashBuiltIn(41009));
  char text[512];
  std::snprintf(text, sizeof text, format.c_str(), copied, deleted);
  return LanguageToQt(text);
}

void TfrmFileQN2::ShowError(int id) { ShowErrorText(Text(id)); }

void TfrmFileQN2::ShowErrorText(const QString& text) { TPrompter::Error(this, text, Text(3001)); }

// An empty option list counts as not checked, so copying then leaves the records in the handheld.
bool TfrmFileQN2::DeleteOption() const {
  return clbOptions->count() > 0 && clbOptions->item(0)->checkState() == Qt::Checked;
}

int TfrmFileQN2::ReaderIndexOf(QListWidgetItem* item) const { return item->data(kIndexRole).toInt(); }

void TfrmFileQN2::EmptyList() { lbxFiles->clear(); }

void TfrmFileQN2::SetBusy(bool busy) {
  // While a command lets the window messages run, no other command may start and the
  // dialog may not close.
  for (QPushButton* b : {btnRefresh, btnDel, btnSave, btnOk, btnBrowseForFolder}) b->setEnabled(!busy);
}

// The number is padded with zeros, which matters because the list sorts by text: 002 stands before
// 010, where a plain 2 would follow 10. Resolution keeps two significant digits, so 0.254 shows as
// 0.25.
QString TfrmFileQN2::FormatLine(const TFlashRecordInfo& r, const char* nsName, const char* unitName,
                                const char* smallUnitName) {
  char line[512];
  std::snprintf(line, sizeof line,
                "%c%03d\t %-5d %-5d \t%s\t %.5lf\t %4d\t %5d %s\t %.2lg %s\t %02d.%02d.%04d   %02d:%02d",
                r.Letter ? r.Letter : ' ', static_cast<int>(r.Number), static_cast<int>(r.Wavelength),
                static_cast<int>(r.PulseWidth), nsName, r.RefractiveIndex, static_cast<int>(r.AveragingCount),
                static_cast<int>(r.Range), unitName, r.Resolution, smallUnitName, r.Day, r.Month,
                static_cast<int>(r.Year), r.Hour, r.Minute);
  // A record without a letter gives the line without that first character.
  return LanguageToQt(r.Letter ? line : line + 1);
}

// Letter A and number 7 give A007.sor; without a letter, number 7 and pulse width 100 give
// 7_100.sor. Two such records that agree in both values share a name, and Save allows for that
// before it deletes.
std::string TfrmFileQN2::FileNameOf(const std::string& folder, const TFlashRecordInfo& r) {
  char name[64];
  if (r.Letter) std::snprintf(name, sizeof name, "%c%03d.sor", r.Letter, static_cast<int>(r.Number));
  else std::snprintf(name, sizeof name, "%d_%d.sor", static_cast<int>(r.Number), static_cast<int>(r.PulseWidth));
  return folder + "/" + name;
}

void TfrmFileQN2::Refresh() {
  StatusBar->showMessage(QString());
  EmptyList();
  if (!Reader) return;
  if (Reader->ReadDirectory() != 0) {
    ShowError(3203);
    EmptyList();
    return;
  }
  const int n = Reader->MaxRecords();
  for (int i = 0; i < n; ++i) {
    TFlashRecordInfo info;
    // An index that yields no record info gets no line and the others keep their own, so indexes
    // in the list may have gaps.
    if (Reader->GetRecordInfo(i, &info) != 0) continue;
    auto* item = new QListWidgetItem(
        FormatLine(info, g_LenUnit->GetNsName(), g_LenUnit->GetName(), g_LenUnit->GetSmallUnitName()));
    item->setData(kIndexRole, i);
    lbxFiles->addItem(item);
  }
  StatusBar->showMessage(Format41008());
}

// Rows are walked from the bottom, so taking one out does not shift those still to visit. On a
// renumbering handheld with lines for indexes 1, 2, 4 and 5, deleting 2 leaves 1, 3 and 4;
// otherwise 1, 4 and 5 stay as they are.
void TfrmFileQN2::RemoveDeletedLine(int readerIndex) {
  const bool renumbers = dynamic_cast<TQn4Flash*>(Reader) != nullptr;
  for (int row = lbxFiles->count() - 1; row >= 0; --row) {
    QListWidgetItem* item = lbxFiles->item(row);
    const int index = ReaderIndexOf(item);
    if (index == readerIndex) delete lbxFiles->takeItem(row);
    else if (renumbers && index > readerIndex) item->setData(kIndexRole, index - 1);
  }
}

// Deletes the selected records without copying them, after a yes. A record whose deletion fails
// keeps its line.
void TfrmFileQN2::Del() {
  if (!Reader) return;
  if (question->Ask(Text(41023), this) != TfrmMsg::mrYes) return;
  SetBusy(true);
  try {
    std::vector<int> indexes;
    // Indexes are copied out first, because RemoveDeletedLine frees items and changes the rows
    // while the loop below runs.
    for (QListWidgetItem* item : lbxFiles->selectedItems()) indexes.push_back(ReaderIndexOf(item));
    // Highest first: a handheld that renumbers its records after a deletion keeps the
    // lower numbers of the ones still to go.
    std::sort(indexes.rbegin(), indexes.rend());
    // Indexes 3 and 5 go as 5, then 3; the other way round, deleting 3 would turn 5 into 4 on a
    // renumbering handheld.
    for (int index : indexes) {
      if (Reader->DeleteRecord(index) == 0) RemoveDeletedLine(index);
      QCoreApplication::processEvents();
    }
    ProgressBar->setRange(0, 6);
    ProgressBar->setValue(3);
    ProgressBar->setVisible(true);
    // One directory write closes all the deletions. If it fails, the list is emptied, as its lines
    // can no longer be taken to match the handheld.
    if (Reader->WriteDirectory() != 0) {
      ShowError(3203);
      EmptyList();
    }
    ProgressBar->setValue(6);
    QThread::msleep(500);
    ProgressBar->setVisible(false);
    StatusBar->showMessage(Format41008());
  } catch (const std::exception& e) {
    ProgressBar->setVisible(false);
    ShowErrorText(QString::fromLocal8Bit(e.what()));
  }
  // Reached after a caught exception too, so the buttons come back on both ways out.
  SetBusy(false);
}

// Works in three stages: copy and check the selected traces, delete the records whose files still
// match, write the directory once. A failed read leaves at once; Esc or a failed write only ends
// the copying, and the copies made up to then go on to the later stages.
void TfrmFileQN2::Save() {
  if (!Reader) return;
  // The Esc filter sets this flag even when no copy runs, so an old key press must be cleared.
  Cancel = false;
  int copied = 0;
  int deleted = 0;
  const bool withDeletion = DeleteOption();
  if (withDeletion && question->Ask(Text(41022), this) != TfrmMsg::mrYes) return;
  SetBusy(true);
  try {
    // Taken from the field, so a typed path counts even though TargetFolder still holds the last
    // chosen folder.
    const std::string folder = SaveToPath->text().toStdString();
    std::error_code ec;
    // A folder that cannot be made is not reported here; it shows when the first WriteVerified
    // fails and message 3102 appears.
    std::filesystem::create_directories(folder, ec);
    const int selected = static_cast<int>(lbxFiles->selectedItems().size());
    // Two steps per trace: with 3 selected the bar runs to 6, starts at 1 and then stands at 2, 4
    // and 6.
    ProgressBar->setRange(0, 2 * selected);
    ProgressBar->setValue(1);
    ProgressBar->setVisible(true);
    StatusBar->showMessage(Format41009(copied, deleted));
    std::vector<TPendingDeletion> pending;
    for (int row = 0; row < lbxFiles->count(); ++row) {
      QListWidgetItem* item = lbxFiles->item(row);
      if (item->isSelected()) {
        // Lets a waiting Esc reach the filter, so Cancel is current when tested. This test stops
        // copying between records, not inside one.
        QCoreApplication::processEvents();
        if (Cancel) break;
        const int index = ReaderIndexOf(item);
        TSorData trace;
        if (Reader->ReadTrace(index, &trace) != 0) {
          // Nothing of this command reaches the handheld: no deletion, no directory write.
          ShowError(3203);
          EmptyList();
          ProgressBar->setVisible(false);
          SetBusy(false);
          return;
        }
        const int revision = cbxSaveAsVer->currentIndex();
        // With no row chosen currentIndex is -1 and the trace keeps the revision it has.
        if (revision >= 0 && revision < 3) trace.revision = kRevisionValues[revision];
        TFlashRecordInfo info;
        Reader->GetRecordInfo(index, &info);
        const std::string path = FileNameOf(folder, info);
        std::vector<std::uint8_t> image;
        if (!WriteVerified(trace, path, image)) {
          // The copy is not there: it is not counted, its record stays, and copying stops.
          ShowError(3102);
          break;
        }
        ++copied;
        // Only a copy that passed WriteVerified gets here, which is what permits its record's
        // deletion.
        if (withDeletion) pending.push_back({index, path, std::move(image)});
      }
      StatusBar->showMessage(Format41009(copied, deleted));
      ProgressBar->setValue(2 * copied);
    }
    // The deletions, each only while its file still holds its copy (a later record of the
    // same name replaces it), highest reader index first.
    std::sort(pending.begin(), pending.end(),
              [](const TPendingDeletion& a, const TPendingDeletion& b) { return a.readerIndex > b.readerIndex; });
    for (const TPendingDeletion& p : pending) {
      std::vector<std::uint8_t> now;
      // Suppose two records both gave 7_100.sor: the file now holds the second, so the first
      // record fails this test and stays in the handheld, unless the two images are equal.
      if (!ReadWholeFile(p.path, now) || now != p.image) continue;
      if (Reader->DeleteRecord(p.readerIndex) != 0) continue;
      RemoveDeletedLine(p.readerIndex);
      ++deleted;
      StatusBar->showMessage(Format41009(copied, deleted));
      QCoreApplication::processEvents();
    }
    if (Reader->WriteDirectory() != 0) {
      ShowError(3203);
      EmptyList();
    }
    ProgressBar->setVisible(false);
    StatusBar->showMessage(Format41008());
  } catch (const std::exception& e) {
    // The handheld's time offset was no number: the command ends here and says why.
    ProgressBar->setVisible(false);
    ShowErrorText(QString::fromLocal8Bit(e.what()));
  }
  SetBusy(false);
}

// An empty answer keeps the folder held in TargetFolder. The field is rewritten in both cases, so
// a path typed by hand is replaced.
void TfrmFileQN2::BrowseForFolder() {
  QString chosen = TPrompter::Current().ChooseFolder(this, Text(41005), QString::fromStdString(TargetFolder));
  if (!chosen.isEmpty()) TargetFolder = chosen.toStdString();
  SaveToPath->setText(QString::fromStdString(TargetFolder));
}

// QDialog's own handler would reject the dialog on Esc, so that key is not passed on; others, such
// as Enter for the default button, are.
void TfrmFileQN2::keyPressEvent(QKeyEvent* event) {
  // Esc never closes the dialog; it only stops a running copy.
  if (event->key() == Qt::Key_Escape) {
    Cancel = true;
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool TfrmFileQN2::eventFilter(QObject* watched, QEvent* event) {
  // The application-wide Esc hook: every Esc key press the application sees while the
  // dialog exists sets the cancel flag and goes no further.
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
      (watched->isWidgetType() || watched->isWindowType())) {
    Cancel = true;
    // Returning true ends delivery, so Esc does not close the question box either while this
    // dialog exists.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}
