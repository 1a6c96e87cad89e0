// The colour dialog offscreen: the element list with the colours of the settings file, a
// change through the colour chooser (button, double click, space key), Reset, OK writing the
// colours and Cancel leaving them, broken colour keys, the drawing of an item, and a grab.
#include <gtest/gtest.h>

#include "tests/dialogs/DialogFixtures.h"
#include "app/dialogs/sd_Color.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "ui/TColor.h"

namespace {

const char kSettings[] =
    "[preferences]\r\n"
    "DistanceUnit=mt\r\n"
    "\r\n"
    "[colors]\r\n"
    "color_00=10, 20, 30\r\n"
    "color_01=0, 0, 0\r\n"
    "color_02=255, 255, 255\r\n"
    "color_03=1, 2\r\n"        // too few numbers: keeps the default
    "color_04=red\r\n"          // not numbers: keeps the default
    "color_05=256, -1, 511\r\n"  // each cut to its low byte
    "color_06=192, 192, 0\r\n"
    "color_07=255, 0, 0\r\n"
    "color_08=128, 128, 0\r\n"
    "color_09=128, 0, 128\r\n"
    "color_10=224, 224, 176\r\n"
    "color_11=128, 64, 0\r\n"
    "color_12=9, 9, 9\r\n"  // no such element
    "\r\n";

struct ColorFolder {
  TTempDir dir;
  std::string ini = dir.File("trc_user.ini");
  explicit ColorFolder(const char* settings = kSettings) {
    if (settings) WriteText(ini, settings);
  }
};

struct ColorDialog {
  TEnglishStrings strings;
  TfrmSetupColors form;
  std::vector<TColor> asked;  // the colours the chooser was opened with
  TColor answer = RgbColor(1, 2, 3);
  bool confirm = true;
  explicit ColorDialog(const ColorFolder& folder) : form(nullptr, &strings, folder.ini) {
    form.colorPicker = [this](QWidget* parent, TColor& color) {
      EXPECT_EQ(parent, &form);
      asked.push_back(color);
      if (confirm) color = answer;
      return confirm;
    };
    form.FormShow();
  }
};

}  // namespace

TEST(TfrmSetupColors, CaptionsAndTheColoursOfTheFile) {
  ColorFolder folder;
  ColorDialog d(folder);
  TfrmSetupColors& f = d.form;
  EXPECT_EQ(f.windowTitle(), "Colors setup");
  EXPECT_EQ(f.pnlHeader->text(), "Elements");
  EXPECT_EQ(f.btnChange->text(), "&Change");
  EXPECT_EQ(f.btnReset->text(), "&Reset");
  EXPECT_EQ(f.btnOk->text(), "&OK");
  EXPECT_EQ(f.btnCancel->text(), "&Cancel");
  ASSERT_EQ(f.lbxColors->count(), 12);
  EXPECT_EQ(f.lbxColors->item(0)->text(), "Left marker");
  EXPECT_EQ(f.lbxColors->item(10)->text(), "Trace background");
  EXPECT_EQ(f.lbxColors->item(11)->text(), "Grid marks");
  EXPECT_EQ(f.lbxColors->currentRow(), 0);

  const TColor expected[12] = {RgbColor(10, 20, 30), 0, RgbColor(255, 255, 255), RgbColor(128, 64, 64),
                               RgbColor(128, 64, 0), RgbColor(0, 255, 255),   RgbColor(192, 192, 0),
                               RgbColor(255, 0, 0),  RgbColor(128, 128, 0),   RgbColor(128, 0, 128),
                               RgbColor(224, 224, 176), RgbColor(128, 64, 0)};
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(f.Colors.GetColor(i), expected[i]) << i;
    EXPECT_EQ(f.ItemColor(i), expected[i]) << i;
  }
}

TEST(TfrmSetupColors, MissingFileShowsTheDefaults) {
  ColorFolder folder(nullptr);
  ColorDialog d(folder);
  TTraceColors defaults;
  for (int i = 0; i < 12; ++i) EXPECT_EQ(d.form.ItemColor(i), defaults.GetColor(i)) << i;
}

TEST(TfrmSetupColors, ChangeByButtonDoubleClickAndSpace) {
  ColorFolder folder;
  ColorDialog d(folder);
  TfrmSetupColors& f = d.form;
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));

  f.lbxColors->setCurrentRow(4);
  d.answer = RgbColor(1, 2, 3);
  f.btnChange->click();
  ASSERT_EQ(d.asked.size(), 1u);
  EXPECT_EQ(d.asked[0], RgbColor(128, 64, 0));  // opened with the element's colour
  EXPECT_EQ(f.Colors.GetColor(4), RgbColor(1, 2, 3));
  EXPECT_EQ(f.ItemColor(4), RgbColor(1, 2, 3));

  f.lbxColors->setCurrentRow(7);
  d.answer = RgbColor(40, 50, 60);
  const QRect item7 = f.lbxColors->visualItemRect(f.lbxColors->item(7));
  // A double click as the system delivers it: a click, then the second press as a double click.
  QTest::mouseClick(f.lbxColors->viewport(), Qt::LeftButton, Qt::NoModifier, item7.center());
  QTest::mouseDClick(f.lbxColors->viewport(), Qt::LeftButton, Qt::NoModifier, item7.center());
  ASSERT_EQ(d.asked.size(), 2u);
  EXPECT_EQ(f.Colors.GetColor(7), RgbColor(40, 50, 60));

  f.lbxColors->setCurrentRow(10);
  d.answer = RgbColor(7, 8, 9);
  QTest::keyClick(f.lbxColors, Qt::Key_Space);
  ASSERT_EQ(d.asked.size(), 3u);
  EXPECT_EQ(f.Colors.GetColor(10), RgbColor(7, 8, 9));
  EXPECT_EQ(f.lbxColors->currentRow(), 10);  // the space key does not move the selection

  // A cancelled chooser changes nothing; nothing selected asks nothing.
  d.confirm = false;
  f.btnChange->click();
  EXPECT_EQ(f.Colors.GetColor(10), RgbColor(7, 8, 9));
  f.lbxColors->setCurrentRow(-1);
  f.btnChange->click();
  EXPECT_EQ(d.asked.size(), 4u);

  // The swatch of an item is painted in its colour, the name beside it.
  f.lbxColors->setCurrentRow(0);
  QImage shot = f.lbxColors->viewport()->grab().toImage();
  const QRect item10 = f.lbxColors->visualItemRect(f.lbxColors->item(10));
  const qreal dpr = shot.devicePixelRatio();
  const QPoint swatch((item10.left() + 7) * dpr, (item10.top() + 8) * dpr);
  EXPECT_EQ(QColor(shot.pixel(swatch)), ColorToQColor(RgbColor(7, 8, 9)));
  EXPECT_EQ(item10.height(), TfrmSetupColors::kItemHeight);
  EXPECT_TRUE(f.grab().save(QString::fromStdString(folder.dir.File("colors_dialog.png")), "PNG"));
}

TEST(TfrmSetupColors, ResetChangesOnlyTheDialog) {
  ColorFolder folder;
  ColorDialog d(folder);
  TfrmSetupColors& f = d.form;
  f.btnReset->click();
  TTraceColors defaults;
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(f.Colors.GetColor(i), defaults.GetColor(i)) << i;
    EXPECT_EQ(f.ItemColor(i), defaults.GetColor(i)) << i;
  }
  EXPECT_EQ(ReadText(folder.ini), kSettings);
}

TEST(TfrmSetupColors, OkWritesTheColoursAndKeepsTheRestOfTheFile) {
  ColorFolder folder;
  ColorDialog d(folder);
  TfrmSetupColors& f = d.form;
  f.lbxColors->setCurrentRow(1);
  d.answer = RgbColor(0x12, 0x34, 0x56);
  f.Change();
  f.Ok();
  EXPECT_EQ(f.result(), QDialog::Accepted);
  // Every entry written as it is now: the broken ones with the colour they showed.
  EXPECT_EQ(ReadText(folder.ini),
            "[preferences]\r\n"
            "DistanceUnit=mt\r\n"
            "\r\n"
            "[colors]\r\n"
            "color_00=10, 20, 30\r\n"
            "color_01=18, 52, 86\r\n"
            "color_02=255, 255, 255\r\n"
            "color_03=128, 64, 64\r\n"
            "color_04=128, 64, 0\r\n"
            "color_05=0, 255, 255\r\n"
            "color_06=192, 192, 0\r\n"
            "color_07=255, 0, 0\r\n"
            "color_08=128, 128, 0\r\n"
            "color_09=128, 0, 128\r\n"
            "color_10=224, 224, 176\r\n"
            "color_11=128, 64, 0\r\n"
            "color_12=9, 9, 9\r\n"
            "\r\n");
}

TEST(TfrmSetupColors, RunCopiesBackOnOkOnly) {
  ColorFolder folder;
  TEnglishStrings strings;
  TTraceColors colors;  // the main window's table, here the defaults
  colors.SetColor(3, RgbColor(3, 3, 3));

  AnswerModal<TfrmSetupColors>([](TfrmSetupColors& f) {
    EXPECT_EQ(f.ItemColor(3), RgbColor(3, 3, 3));  // shows the caller's colours, not the file's
    f.colorPicker = [](QWidget*, TColor& c) {
      c = RgbColor(9, 9, 9);
      return true;
    };
    f.lbxColors->setCurrentRow(3);
    f.btnChange->click();
    f.btnCancel->click();
  });
  EXPECT_FALSE(RunColorsDialog(nullptr, colors, folder.ini, &strings));
  EXPECT_EQ(colors.GetColor(3), RgbColor(3, 3, 3));
  EXPECT_EQ(ReadText(folder.ini), kSettings);

  AnswerModal<TfrmSetupColors>([](TfrmSetupColors& f) {
    f.colorPicker = [](QWidget*, TColor& c) {
      c = RgbColor(9, 9, 9);
      return true;
    };
    f.lbxColors->setCurrentRow(3);
    f.btnChange->click();
    f.btnOk->click();
  });
  EXPECT_TRUE(RunColorsDialog(nullptr, colors, folder.ini, &strings));
  EXPECT_EQ(colors.GetColor(3), RgbColor(9, 9, 9));
  EXPECT_EQ(colors.GetColor(0), TTraceColors().GetColor(0));
  TTraceColors written;
  written.Load(folder.ini.c_str());
  EXPECT_EQ(written.GetColor(3), RgbColor(9, 9, 9));
  EXPECT_EQ(written.GetColor(0), TTraceColors().GetColor(0));
}
