// The extended Save As as a user meets it: the name the dialog shows is the path the trace is
// written to, for folders named in any script (the current folder, or one picked in the folder
// browser), for pieces of name from the set-up file (code page 1251) and for typed texts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <set>

#include "app/dialogs/sd_Save.h"
#include "tests/files/TraceFixture.h"
#include "tests/files/manager/ManagerFixture.h"

namespace files_test {
namespace {

namespace fs = std::filesystem;

// The route ends a folder level; its second choice, "Юг", is code page 1251 in the file.
const char kSetup[] =
    "[global]\nCount=2\nCaption=Save trace\nBFF_Title=Folder for the traces\n"
    "[1]\nDescription=Route:\nItems=2\nIsDirEnd=1\nItem01=North|N\nItem02=\xDE\xE3|\xDE\xE3\n"
    "[2]\nDescription=Cable:\nItems=0\n";

// Types text into the focused widget key by key, each key giving its letter (Cyrillic and
// Chinese letters as a keyboard layout or an input method hands them over).
void TypeText(QWidget* widget, const QString& text) {
  for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

class SaveAsFolders : public ManagerFolder {
protected:
  void TearDown() override {
    QDir::setCurrent(savedCurrent);
    ManagerFolder::TearDown();
  }

  // The file-format manager started with the current folder at `current`, the set-up chosen.
  TModuleFiles& StartIn(const fs::path& current) {
    fs::create_directories(current);
    EXPECT_TRUE(QDir::setCurrent(QString::fromStdString(current.string())));
    std::ofstream(Path("route._sa"), std::ios::binary) << kSetup;
    TModuleFiles& files = Start("");
    files.SetSaveAsExSetup("route._sa");
    return files;
  }

  // The trace window's choice of a name with the extended dialog, which the user drives: picks
  // `picked` in the folder browser (none when empty), chooses the second route with the arrow
  // key, types `cable` over the cable's text and presses OK. shown: the name the dialog showed.
  std::string ChooseAsUser(TModuleFiles& files, const QString& picked, const QString& cable, QString& shown) {
    bool ran = false;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<TfrmSaveAsEx*>(QApplication::activeModalWidget());
      if (!dialog) return;
      ran = true;
      if (!picked.isEmpty()) {
        dialog->folderPicker = [&](QWidget*, const QString&, const QString&) { return picked; };
        QTest::mouseClick(dialog->btnBrowseForFolder, Qt::LeftButton);
      }
      QComboBox* route = dialog->ItemList[0].list;
      route->setFocus();
      QTest::keyClick(route, Qt::Key_Down);
      QLineEdit* edit = dialog->ItemList[1].edit;
      edit->setFocus();
      QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
      TypeText(edit, cable);
      shown = dialog->EditFileName->text();
      QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
    });
    std::string name = "proposed.sor";
    EXPECT_EQ(files.ChooseSaveName(name, true), 1);
    EXPECT_TRUE(ran) << "the extended dialog was not shown";
    return name;
  }

  // Saves a trace under name as the trace window does.
  void SaveUnder(TModuleFiles& files, const std::string& name) {
    TTrc trace(name.c_str());
    FillTrace(*trace.Data, Ramp(300));
    ASSERT_EQ(files.Save(&trace), 1);
    EXPECT_EQ(trace.FileName, name.c_str());
  }

  // The names of the folders and files right under folder, as the system spells them.
  static std::set<QString> Entries(const fs::path& folder) {
    std::set<QString> names;
    for (const QString& entry : QDir(QString::fromStdString(folder.string())).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
      names.insert(entry);
    return names;
  }

  const QString savedCurrent = QDir::currentPath();
};

TEST_F(SaveAsFolders, ACyrillicCurrentFolderHoldsTheTrace) {
  const fs::path reports = folder.Path() / fs::path(u8"Отчёты");
  TModuleFiles& files = StartIn(reports);
  QString shown;
  const std::string name = ChooseAsUser(files, QString(), QString::fromUtf8("кабель1"), shown);
  const QString expected = QString::fromStdString(reports.string()) + QString::fromUtf8("/Юг/кабель1.sor");
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(QFile::decodeName(QByteArray::fromStdString(name)), expected);  // the system's spelling
  SaveUnder(files, name);
  EXPECT_TRUE(QFileInfo(shown).isFile()) << shown.toStdString();
  EXPECT_EQ(Entries(reports), std::set<QString>{QString::fromUtf8("Юг")});
  EXPECT_EQ(Entries(reports / fs::path(u8"Юг")), std::set<QString>{QString::fromUtf8("кабель1.sor")});
}

TEST_F(SaveAsFolders, AChineseFolderPickedInTheBrowserHoldsTheTrace) {
  TModuleFiles& files = StartIn(folder.Path() / "start");
  const QString picked = QString::fromStdString(folder.File("traces")) + QString::fromUtf8("/测试数据");
  QDir().mkpath(picked);
  QString shown;
  const std::string name = ChooseAsUser(files, picked, QString::fromUtf8("光缆"), shown);
  EXPECT_EQ(shown, picked + QString::fromUtf8("/Юг/光缆.sor"));
  SaveUnder(files, name);
  EXPECT_TRUE(QFileInfo(shown).isFile()) << shown.toStdString();
  EXPECT_EQ(Entries(picked.toStdString()), std::set<QString>{QString::fromUtf8("Юг")});
  EXPECT_TRUE(Entries(folder.Path() / "start").empty());

  // The folder stays for the next save in the run; the browser starts there.
  QString start;
  files.SaveAsExDialog()->folderPicker = [&](QWidget*, const QString&, const QString& s) {
    start = s;
    return QString();
  };
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<TfrmSaveAsEx*>(QApplication::activeModalWidget());
    if (!dialog) return;
    QTest::mouseClick(dialog->btnBrowseForFolder, Qt::LeftButton);
    shown = dialog->EditFileName->text();
    QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
  });
  std::string again;
  ASSERT_EQ(files.ChooseSaveName(again, true), 1);
  EXPECT_EQ(start, picked);
  EXPECT_EQ(shown, picked + QString::fromUtf8("/Юг/光缆.sor"));
  EXPECT_EQ(QFile::decodeName(QByteArray::fromStdString(again)), shown);
}

}  // namespace
}  // namespace files_test
