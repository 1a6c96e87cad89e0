#pragma once
// The about box: the program's name, its version, copyright and comments from the version
// record of the binary, and the web site and e-mail address as links when the record has
// them. Shown modally by the main window's about command.
#include <QDialog>
#include <QUrl>

#include <functional>

class QLabel;
class QPushButton;

class TfrmAbout : public QDialog {
  Q_OBJECT
public:
  // module: whose version record is shown (null: the program's own); see TProjectRCVersion.
  explicit TfrmAbout(QWidget* owner = nullptr, const void* module = nullptr);

  // A click on the web site opens its text; a click on the e-mail address opens
  // "mailto:" and the address.
  void WebSiteClick();
  void EmailClick();

  // How a link is opened: the desktop's handler by default; tests record instead.
  std::function<bool(const QUrl&)> OpenUrl;

  QLabel* ProgramIcon = nullptr;
  QLabel* ProductName = nullptr;
  QLabel* Version = nullptr;
  QLabel* Copyright = nullptr;
  QLabel* Comments = nullptr;
  QLabel* WebSite = nullptr;
  QLabel* Email = nullptr;
  QLabel* CompanyLogo = nullptr;
  QPushButton* btnOk = nullptr;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  bool Open(const QUrl& url);
};
