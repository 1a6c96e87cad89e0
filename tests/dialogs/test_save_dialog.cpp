// The extended save dialog built from a set-up file, offscreen: its controls, the name it
// composes as the user types and chooses, the folder choice, and a grab of the window.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <fstream>

#include "app/dialogs/sd_Save.h"
#include "tests/support/TempDir.h"

namespace {

std::string WriteSetup(const TTempDir& dir, const std::string& text) {
  std::string path = dir.File("test._sa");
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// The dialog as the file-format manager sets it up: the sample set-up, ".sor", folder /data.
struct SampleDialog {
  TfrmSaveAsEx form;
  SampleDialog() {
    form.SetupFile = QV_DATA_DIR "/route._sa";
    form.DefaultExt = ".sor";
    form.Folder = "/data";
    form.LoadSetup();
  }
};

}  // namespace

TEST(TfrmSaveAsEx, BuiltFromTheSampleSetup) {
  SampleDialog d;
  TfrmSaveAsEx& f = d.form;
  EXPECT_EQ(f.windowTitle(), "Save trace");
  EXPECT_EQ(f.BrowseTitle, "Folder for the traces");
  EXPECT_EQ(f.VisibleCount, 3);
  ASSERT_EQ(f.ItemList.size(), 3u);
  const TfrmSaveAsEx::TItem& route = f.ItemList[0];
  ASSERT_NE(route.list, nullptr);
  EXPECT_EQ(route.edit, nullptr);
  EXPECT_EQ(route.list->count(), 3);
  EXPECT_EQ(route.list->itemText(2), "Backbone");
  EXPECT_EQ(route.list->currentIndex(), 0);
  EXPECT_EQ(route.label->text(), "Route:");
  EXPECT_EQ(route.label->geometry(), QRect(5, 6, 235, 17));
  EXPECT_EQ(route.list->geometry(), QRect(245, 4, 120, 22));
  ASSERT_NE(f.ItemList[1].edit, nullptr);
  EXPECT_EQ(f.ItemList[1].edit->text(), "x");  // a free-text item starts as "x"
  EXPECT_EQ(f.ItemList[1].edit->geometry(), QRect(245, 29, 120, 22));
  EXPECT_EQ(f.ItemList[2].list->geometry().top(), 54);
  // Composed once on loading, and shown.
  EXPECT_EQ(f.FileName, "/data/N/x_1310.sor");
  EXPECT_EQ(f.EditFileName->text(), "/data/N/x_1310.sor");
  EXPECT_TRUE(f.EditFileName->isReadOnly());
}

TEST(TfrmSaveAsEx, TypingAndChoosingComposeTheNameAndOkKeepsIt) {
  SampleDialog d;
  TfrmSaveAsEx& f = d.form;
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  f.ItemList[1].edit->clear();
  EXPECT_EQ(f.FileName, "/data/N/_1310.sor");  // an empty text adds nothing
  QTest::keyClicks(f.ItemList[1].edit, "cable1");
  EXPECT_EQ(f.EditFileName->text(), "/data/N/cable1_1310.sor");
  f.ItemList[2].list->setCurrentIndex(1);
  f.ItemList[0].list->setCurrentIndex(2);
  EXPECT_EQ(f.EditFileName->text(), "/data/BB/cable1_1550.sor");

  // The composed name is drawn in its field.
  const QImage picture = f.grab().toImage();
  const QRect field(f.EditFileName->mapTo(&f, QPoint(0, 0)), f.EditFileName->size());
  ASSERT_TRUE(picture.rect().contains(field));
  int dark = 0;
  for (int y = field.top(); y <= field.bottom(); ++y)
    for (int x = field.left(); x <= field.right(); ++x) dark += qGray(picture.pixel(x, y)) < 96;
  EXPECT_GT(dark, 20);
  TTempDir dir;
  EXPECT_TRUE(picture.save(QString::fromStdString(dir.File("save_dialog.png")), "PNG"));

  f.btnOk->click();
  EXPECT_EQ(f.result(), QDialog::Accepted);
  EXPECT_EQ(f.FileName, "/data/BB/cable1_1550.sor");
}

TEST(TfrmSaveAsEx, CancelLeavesTheLastComposedName) {
  SampleDialog d;
  d.form.ItemList[1].edit->setText("c");
  d.form.show();
  d.form.btnCancel->click();
  EXPECT_EQ(d.form.result(), QDialog::Rejected);
  EXPECT_EQ(d.form.FileName, "/data/N/c_1310.sor");
}

TEST(TfrmSaveAsEx, BrowseForFolder) {
  SampleDialog d;
  TfrmSaveAsEx& f = d.form;
  QString title, start;
  QString answer = "/srv/traces";
  f.folderPicker = [&](QWidget* owner, const QString& t, const QString& s) {
    EXPECT_EQ(owner, &f);
    title = t;
    start = s;
    return answer;
  };
  f.btnBrowseForFolder->click();
  EXPECT_EQ(title, "Folder for the traces");
  EXPECT_EQ(start, "/data");
  EXPECT_EQ(f.Folder, "/srv/traces");
  EXPECT_EQ(f.EditFileName->text(), "/srv/traces/N/x_1310.sor");
  // Cancelled folder choice: the folder stays, the name is composed again all the same.
  answer.clear();
  f.ItemList[1].edit->blockSignals(true);
  f.ItemList[1].edit->setText("late");
  f.ItemList[1].edit->blockSignals(false);
  f.btnBrowseForFolder->click();
  EXPECT_EQ(f.Folder, "/srv/traces");
  EXPECT_EQ(f.FileName, "/srv/traces/N/late_1310.sor");
}

TEST(TfrmSaveAsEx, StartsInTheCurrentFolder) {
  TfrmSaveAsEx f;
  EXPECT_EQ(f.Folder, QDir::currentPath());
  EXPECT_EQ(f.VisibleCount, 0);
}

TEST(TfrmSaveAsEx, FitsItsItemsAndReloadsCleanly) {
  TTempDir dir;
  SampleDialog d;
  TfrmSaveAsEx& f = d.form;
  const int fitted = f.height();
  EXPECT_LT(fitted, TfrmSaveAsEx::kSetupHeight);
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  EXPECT_EQ(f.sbxItems->viewport()->height(), 4 + 3 * 25);  // all three items shown without scrolling
  EXPECT_FALSE(f.sbxItems->verticalScrollBar()->isVisible());
  f.LoadSetup();  // again: the same controls, not twice as many
  EXPECT_EQ(f.height(), fitted);
  EXPECT_EQ(f.sbxItems->widget()->findChildren<QLabel*>().size(), 3);

  f.SetupFile = WriteSetup(dir, "[global]\nCount=2\n[1]\nVisible=0\n[2]\nVisible=0\n").c_str();
  f.LoadSetup();
  EXPECT_EQ(f.VisibleCount, 0);  // not set up: the caller uses the ordinary dialog
  EXPECT_EQ(f.ItemList.size(), 2u);
  EXPECT_EQ(f.sbxItems->widget()->findChildren<QWidget*>().size(), 0);
  EXPECT_EQ(f.height(), TfrmSaveAsEx::kMinHeight);
  EXPECT_EQ(f.FileName, "/data/.sor");

  f.SetupFile = "";
  f.LoadSetup();
  EXPECT_EQ(f.VisibleCount, 0);
}

TEST(TfrmSaveAsEx, HugeCountsBuildABoundedForm) {
  TTempDir dir;
  TfrmSaveAsEx f;
  f.SetupFile = WriteSetup(dir, "[global]\nCount=2147483647\n[1]\nItems=1000000000\nItem01=a|1\n").c_str();
  f.LoadSetup();
  EXPECT_EQ(f.VisibleCount, TSaveAsSetup::kMaxItems);
  EXPECT_EQ(f.ItemList[0].list->count(), TSaveAsSetup::kMaxChoices);
  EXPECT_EQ(f.height(), TfrmSaveAsEx::kSetupHeight);  // more items than fit: the box scrolls
  EXPECT_GT(f.sbxItems->widget()->height(), f.sbxItems->height());
}
