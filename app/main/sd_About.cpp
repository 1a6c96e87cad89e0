/*
 * Builds a fixed-size dialog in code and fills it in two passes: language or built-in captions
 * first, then whatever the binary's version record supplies. The web site and e-mail labels act as
 * links through an event filter, which turns a left-button release into a click method. Both click
 * methods end in one opener, where a caller's handler can replace the desktop's.
 */
#include "app/main/sd_About.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include "core/system/TProjectRCVersion.h"
#include "core/text/TStringResource.h"
#include "ui/TLocalize.h"

namespace {

constexpr const char* kApplicationTitle = "Quorvex";

QLabel* MakeLabel(QWidget* parent, const char* name, int left, int top, int width, int height) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setGeometry(left, top, width, height);
  return label;
}

}  // namespace

TfrmAbout::TfrmAbout(QWidget* owner, const void* module) : QDialog(owner) {
  setObjectName("frmAbout");
  // The size is fixed because the children have absolute positions. Text rows end at 282 (16 + 266
  // or 64 + 218), which leaves a 16 pixel right margin; the button spans 112 to 187, so it sits
  // centred.
  setFixedSize(298, 238);
  ProgramIcon = MakeLabel(this, "ProgramIcon", 16, 16, 32, 32);
  ProductName = MakeLabel(this, "ProductName", 64, 16, 218, 18);
  QFont bold = ProductName->font();
  bold.setBold(true);
  ProductName->setFont(bold);
  Version = MakeLabel(this, "Version", 64, 38, 218, 16);
  Copyright = MakeLabel(this, "Copyright", 16, 64, 266, 16);
  Comments = MakeLabel(this, "Comments", 16, 84, 266, 40);
  Comments->setWordWrap(true);
  Comments->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  WebSite = MakeLabel(this, "WebSite", 16, 130, 266, 16);
  Email = MakeLabel(this, "Email", 16, 150, 266, 16);
  CompanyLogo = MakeLabel(this, "CompanyLogo", 16, 172, 80, 24);
  btnOk = new QPushButton(this);
  btnOk->setObjectName("btnOk");
  btnOk->setGeometry(112, 200, 75, 25);
  btnOk->setDefault(true);
  connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);  // Esc rejects: the same close

  // These captions must be set before the record is read: the file version then replaces the
  // "Version" caption, which remains only when the record has none.
  if (g_StringResource) {
    LocalizeCaption(this, *g_StringResource, 23001);
    LocalizeCaption(Version, *g_StringResource, 23002);
    LocalizeCaption(btnOk, *g_StringResource, 1000);
  } else {
    setWindowTitle("About");
    Version->setText("Version");
    btnOk->setText("&OK");
  }
  const QIcon icon = QApplication::windowIcon();
  if (!icon.isNull()) ProgramIcon->setPixmap(icon.pixmap(32, 32));

  // Every text comes from the version record only; a missing one leaves its label as it is.
  TProjectRCVersion record(module);
  // Each getter points this at its text, and fromLocal8Bit copies it, so the labels keep nothing
  // of the local record.
  const char* text = nullptr;
  if (record.GetFileVersion(text)) Version->setText(QString::fromLocal8Bit(text));
  ProductName->setText(kApplicationTitle);
  if (record.GetLegalCopyright(text)) Copyright->setText(QString::fromLocal8Bit(text));
  if (record.GetWebSite(text)) {
    WebSite->setText(QString::fromLocal8Bit(text));
    WebSite->setCursor(Qt::PointingHandCursor);
  } else {
    WebSite->hide();
  }
  if (record.GetEMail(text)) {
    Email->setText(QString::fromLocal8Bit(text));
    Email->setCursor(Qt::PointingHandCursor);
  } else {
    Email->hide();
  }
  if (record.GetComments(text)) Comments->setText(QString::fromLocal8Bit(text));
  // A QLabel has no clicked signal, so the dialog watches both labels itself. Hidden ones are
  // included, which does no harm as they get no mouse events.
  for (QLabel* link : {WebSite, Email}) {
    QPalette palette = link->palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    link->setPalette(palette);
    QFont underline = link->font();
    underline.setUnderline(true);
    link->setFont(underline);
    link->installEventFilter(this);
  }
  CompanyLogo->show();
}

// Returning true ends the handling of a link click; every other event must reach QDialog.
bool TfrmAbout::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    if (watched == WebSite) {
      WebSiteClick();
      return true;
    }
    if (watched == Email) {
      EmailClick();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// A label without an address (the record has none) opens nothing.
void TfrmAbout::WebSiteClick() {
  // fromUserInput supplies a scheme when the record's text has none.
  if (!WebSite->text().isEmpty()) Open(QUrl::fromUserInput(WebSite->text()));
}

void TfrmAbout::EmailClick() {
  if (!Email->text().isEmpty()) Open(QUrl(QStringLiteral("mailto:") + Email->text()));
}

bool TfrmAbout::Open(const QUrl& url) {
  if (!url.isValid()) return false;
  // OpenUrl is looked up at each click, so it may be set after construction.
  return OpenUrl ? OpenUrl(url) : QDesktopServices::openUrl(url);
}
