// The save question on closing and the base-trace form.
#include "DialogFixture.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "core/text/TStringResource.h"
#include "view/dialogs/sd_Base.h"
#include "view/dialogs/sd_ClsC.h"

using namespace tracedialogs_test;

// Results are compared as plain numbers because callers of the form act on the code: 6 for yes, 7
// for no, 9 for no to all, 2 for cancel.
TEST(CloseConfirm, EachButtonGivesItsResultAndEscIsCancel) {
  TfrmCloseConfirm dialog;
  struct Case {
    QPushButton* button;
    int result;
  } cases[] = {{dialog.btnYes, 6}, {dialog.btnNo, 7}, {dialog.btnNoToAll, 9}, {dialog.btnCancel, 2}};
  for (const Case& c : cases) {  // one dialog, reused as the main window does
    dialog.SetTexts("trace.sor", "");
    // Clears the code left by the previous button, so a click that sets nothing reads 0 and fails
    // instead of passing on an old result.
    dialog.setResult(0);
    c.button->click();
    EXPECT_EQ(dialog.result(), c.result);
  }
  dialog.show();
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_EQ(dialog.result(), TfrmCloseConfirm::mrCancel);
}

TEST(CloseConfirm, TextsInTheLanguageLoaded) {
  TfrmCloseConfirm dialog;
  dialog.SetTexts("/t/route.sor", "");
  EXPECT_EQ(dialog.windowTitle(), "/t/route.sor");
  EXPECT_EQ(dialog.lblText->text(), "\nData not saved. Save?");
  EXPECT_EQ(dialog.btnYes->text(), "&Yes");
  EXPECT_EQ(dialog.btnNo->text(), "&No");
  EXPECT_EQ(dialog.btnNoToAll->text(), "No to &All");
  EXPECT_EQ(dialog.btnCancel->text(), "&Cancel");
  Grab(dialog, "closeconfirm");

  // The table lives on this stack frame and the global only borrows it, so the pointer goes back
  // to null before any check can end the test. The German texts still show afterwards, which
  // proves SetTexts looks them up when called and the labels keep them.
  TStringResource strings;
  strings.SetString(1004, "&Ja");
  strings.SetString(1007, "Keine f&ragen mehr");
  strings.SetString(3502, "Nicht gespeichert. Speichern?");
  g_StringResource = &strings;
  dialog.SetTexts("b.sor", "");
  g_StringResource = nullptr;
  EXPECT_EQ(dialog.windowTitle(), "b.sor");
  EXPECT_EQ(dialog.btnYes->text(), "&Ja");
  EXPECT_EQ(dialog.btnNoToAll->text(), "Keine f&ragen mehr");
  EXPECT_EQ(dialog.lblText->text(), "Nicht gespeichert. Speichern?");
  EXPECT_EQ(dialog.btnNo->text(), "&No");  // missing in the language: the built-in text
}

TEST(BaseTrace, BindsTraceZeroAndChangesNothing) {
  TFakeWindow window;
  TTrc* main = window.Add(MakeTrace("/t/base.sor"));
  window.Add(MakeTrace("/t/other.sor"));
  // Makes the second trace the active one; a form that bound to the active trace instead of index
  // 0 would then fail the next checks.
  window.List.Active = 1;
  TfrmBase dialog(window);
  EXPECT_EQ(dialog.Trace(), main);
  EXPECT_EQ(dialog.Parameters(), main->Data->RFTSParams);
  EXPECT_EQ(dialog.lbxLevels->count(), 0);
  EXPECT_EQ(dialog.BitBtn1->text(), "&Cancel");
  EXPECT_EQ(dialog.btnAddLevel->text(), "<< Add Level <<");
  const auto before = main->Data->FxdParams->LT;
  dialog.btnOk->click();
  dialog.btnAddLevel->click();
  dialog.spnLossAbs->setValue(5);
  EXPECT_EQ(main->Data->FxdParams->LT, before);
  EXPECT_FALSE(window.Modified);
  Grab(dialog, "base");
  dialog.BitBtn1->click();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}
