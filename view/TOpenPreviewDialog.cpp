#include "view/TOpenPreviewDialog.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QGridLayout>
#include <QPainter>
#include <QVBoxLayout>

TPreviewPaintBox::TPreviewPaintBox(TOpenPreviewDialog* dialog, QWidget* parent) : QWidget(parent), FDialog(dialog) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  FCanvas.SetImage(&FImage, this);
}

void TPreviewPaintBox::Repaint() {
  if (FImage.size() != size()) FImage = size().isEmpty() ? QImage() : QImage(size(), QImage::Format_RGB32);
  if (FImage.isNull()) return;
  FImage.fill(palette().color(QPalette::Base));
  FCanvas.Brush = TBrush{ColorFromRgb(palette().color(QPalette::Base).rgb()), bsSolid};
  FCanvas.Pen = TPen{};
  FDialog->DoPaintBoxPaint();
  update();
}

void TPreviewPaintBox::paintEvent(QPaintEvent*) {
  if (FImage.size() != size()) Repaint();
  QPainter p(this);
  p.drawImage(0, 0, FImage);
}

TOpenPreviewDialog::TOpenPreviewDialog(QWidget* parent) : QFileDialog(parent) {
  // The toolkit's own dialog: the preview area joins its layout, and it runs offscreen.
  setOption(QFileDialog::DontUseNativeDialog, true);
  setFileMode(QFileDialog::ExistingFile);
  setAcceptMode(QFileDialog::AcceptOpen);

  Panel = new QFrame(this);
  Panel->setObjectName("FPanel");
  Panel->setFixedWidth(169);
  auto* column = new QVBoxLayout(Panel);
  column->setContentsMargins(6, 1, 6, 6);
  column->setSpacing(6);

  PaintBoxPanel = new QFrame(Panel);
  PaintBoxPanel->setObjectName("FPaintBoxPanel");
  PaintBoxPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  PaintBoxPanel->setFixedSize(157, 100);
  auto* frame = new QVBoxLayout(PaintBoxPanel);
  frame->setContentsMargins(1, 1, 1, 1);
  PaintBox = new TPreviewPaintBox(this, PaintBoxPanel);
  PaintBox->setObjectName("FPaintBox");
  frame->addWidget(PaintBox);
  column->addWidget(PaintBoxPanel);

  StaticText = new QLabel(Panel);
  StaticText->setObjectName("FStaticText");
  StaticText->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  StaticText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  StaticText->setTextFormat(Qt::PlainText);
  StaticText->setWordWrap(true);
  StaticText->setAutoFillBackground(true);
  StaticText->setBackgroundRole(QPalette::Button);
  StaticText->setFixedWidth(157);
  StaticText->setMinimumHeight(190);
  QFont font(QStringLiteral("Tahoma"));
  font.setPointSize(8);
  StaticText->setFont(font);
  column->addWidget(StaticText, 1);

  Button = new QToolButton(StaticText);
  Button->setObjectName("FButton");
  Button->setAutoRaise(true);
  Button->setFixedSize(23, 23);
  auto* corner = new QGridLayout(StaticText);  // keeps the button in the bottom-right corner
  corner->setContentsMargins(0, 0, 0, 0);
  corner->addWidget(Button, 0, 0, Qt::AlignRight | Qt::AlignBottom);
  Button->setEnabled(false);
  connect(Button, &QToolButton::clicked, this, [this] { DoButtonClick(); });

  // Right of the standard controls, over all their rows.
  if (auto* grid = qobject_cast<QGridLayout*>(layout()))
    grid->addWidget(Panel, 0, grid->columnCount(), grid->rowCount(), 1);
  // The preview follows the name in the field: a click in the list sends currentChanged and
  // fills the field, a typed name only changes the field (the list may select the file it names
  // without a current-changed signal), and entering a folder changes what a name in it means.
  connect(this, &QFileDialog::currentChanged, this, [this](const QString& path) { FollowPath(path); });
  if (QLineEdit* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
    FNameEdit = name;
    connect(name, &QLineEdit::textChanged, this, [this](const QString& text) { FollowPath(NamedPath(text)); });
  }
  connect(this, &QFileDialog::directoryEntered, this, [this] { FollowPath(NamedPath(FieldText())); });
}

bool TOpenPreviewDialog::Execute() { return exec() == QDialog::Accepted; }

void TOpenPreviewDialog::done(int result) {
  // The completion list is a window of its own: left open, it would stay over the main window
  // and take the next click there only to close itself.
  for (QLineEdit* edit : findChildren<QLineEdit*>())
    if (QCompleter* completer = edit->completer()) completer->popup()->hide();
  QFileDialog::done(result);
}

void TOpenPreviewDialog::showEvent(QShowEvent* event) {
  QFileDialog::showEvent(event);
  FileExistsFlag = false;
  // The name the field holds as the dialog comes up (the last file chosen) is previewed as well.
  FSelectedPath.clear();
  FollowPath(NamedPath(FieldText()));
}

QString TOpenPreviewDialog::FieldText() const { return FNameEdit ? FNameEdit->text() : QString(); }

QString TOpenPreviewDialog::NamedPath(const QString& text) const {
  if (text.isEmpty()) return QString();
  return QDir(directory()).absoluteFilePath(text);  // a full path stands as it is
}

void TOpenPreviewDialog::FollowPath(const QString& path) {
  // Before the dialog shows, the show takes the field as it then is; a path already
  // previewed is not read again (a click sends both the current change and the field's text).
  if (!isVisible() || path == FSelectedPath) return;
  DoSelectionChange(path);
}

void TOpenPreviewDialog::DoSelectionChange(const QString& path) {
  FSelectedPath = path;
  const QFileInfo info(path);
  FileExistsFlag = !path.isEmpty() && info.exists() && info.isFile() && info.isReadable();
  SetFileDescription(QString());  // before the owner's handler, so that its text wins
  if (OnSelectionChange) OnSelectionChange(this);
  PaintBox->Repaint();
  Button->setEnabled(FileExistsFlag);
}

void TOpenPreviewDialog::DoPaintBoxPaint() {
  if (FileExistsFlag && OnPaintBoxPaint) OnPaintBoxPaint(this);
}

void TOpenPreviewDialog::DoButtonClick() {
  if (FileExistsFlag && OnButtonClick) OnButtonClick(this);
}
