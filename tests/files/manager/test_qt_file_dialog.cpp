// The Qt file dialog behind the manager's dialogs: the filter pairs as Qt name filters, the
// chosen item and name carried in and out, and the chosen file's folder made the working folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QTimer>

#include "app/files/TQtFileDialog.h"
#include "tests/support/TempDir.h"

namespace {

TEST(QtFileDialogTest, FilterPairsBecomeNameFilters) {
  EXPECT_EQ(QtNameFilters("Bellcore files (.SOR)|*.sor|All files|*.*"),
            (QStringList{"Bellcore files (.SOR) (*.sor)", "All files (*.*)"}));
  EXPECT_EQ(QtNameFilters("A|*.a|dangling"), QStringList{"A (*.a)"});
  EXPECT_TRUE(QtNameFilters("").isEmpty());
}

TEST(QtFileDialogTest, ChosenItemAndNameComeBack) {
  TTempDir dir;
  TQtFileDialog save(nullptr, true);
  save.Filter = "Rev 2|*.sor|Rev 1.1|*.sor|Older|*.trc";
  save.FilterIndex = 3;
  save.FileName = dir.File("x.trc");
  QFileDialog* dialog = save.Prepare();
  EXPECT_EQ(dialog->selectedNameFilter(), "Older (*.trc)");
  const QString before = QDir::currentPath();
  QTimer::singleShot(0, dialog, [dialog] { static_cast<QDialog*>(dialog)->accept(); });
  ASSERT_TRUE(save.Execute());
  EXPECT_EQ(save.FilterIndex, 3);
  EXPECT_EQ(save.FileName, dir.File("x.trc"));
  const QString chosenFolder = QDir(QDir::currentPath()).canonicalPath();

  // A cancelled dialog leaves the working folder where it is.
  QDir::setCurrent(before);
  QTimer::singleShot(0, dialog, [dialog] { dialog->reject(); });
  EXPECT_FALSE(save.Execute());
  EXPECT_EQ(QDir::currentPath(), before);
  EXPECT_EQ(chosenFolder, QDir(QString::fromStdString(dir.Path().string())).canonicalPath());
}

}  // namespace
