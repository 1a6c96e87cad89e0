/*
 * Runs trace window commands by their code against a real TfrmChild, with the main window replaced
 * by a struct whose answers a test sets beforehand. A test opens traces, sets fields of Main,
 * sends a code through Run or Update, and then reads the window, the two documents and the
 * recorded calls. Paste index, list selection and zero mode live in Main, so a command and the
 * test see the same values. Main is declared before Window and so is destroyed after it, which the
 * window needs because it is built on Main.
 */
#pragma once
// A trace window of a fake main window that also holds the buffer and template documents and
// answers what the commands reach in the main window; it records those calls in order.
#include <QAction>

#include <memory>
#include <string>
#include <vector>

#include "app/batch/sd_AddData.h"
#include "tests/child/ChildFixture.h"
#include "ui/TPrompter.h"
#include "trace/TrcCalc.h"
#include "view/dialogs/TraceDialogLinks.h"

namespace commands_test {

struct TCommandsMain : child_test::TFakeMain {
  TTrc BufferDoc;
  TTrc TemplateDoc;
  bool Analysis = false;
  int AutoAnswer = 0;
  int InfoAnswer = 0;
  int ServiceAnswer = 0;
  bool CorrectZero = false;
  int PasteIndex = 0;
  int Selection = -1;
  bool TableActive = false;
  // Calls made by commands, oldest first; showing the events table is written to the inherited Log
  // instead, so tests of the table look there.
  std::vector<std::string> Calls;
  TTrcList* Printed = nullptr;

  TCommandsMain() {
    // Both documents start marked as holding nothing, so paste and apply have no source until a
    // test or a copy command fills them.
    BufferDoc.NoFile = BufferDoc.Empty = 1;
    TemplateDoc.NoFile = TemplateDoc.Empty = 1;
    TableVisible = false;
  }
  TTrc* Buffer() override { return &BufferDoc; }
  TTrc* Template() override { return &TemplateDoc; }
  int TraceInfo(TTrc*) override {
    Calls.push_back("Info");
    return InfoAnswer;
  }
  bool AnalysisLoaded() const override { return Analysis; }
  int AutoAnalyse(TSorData*) override {
    Calls.push_back("Auto");
    return AutoAnswer;
  }
  int InstrumentService(int code) override {
    Calls.push_back("Service " + std::to_string(code));
    return ServiceAnswer;
  }
  int InstrumentServiceValue(int code, int& value) override {
    // Records the value as it came in and leaves it unchanged, so the caller gets its own number
    // back.
    Calls.push_back("Service " + std::to_string(code) + " " + std::to_string(value));
    return ServiceAnswer;
  }
  std::string Folder;  // the program folder the window is told, with its trailing '/'
  std::string ProgramFolder() const override { return Folder; }
  int PrintTraces(TTrcList* list, TRect*, int mode, TRect*) override {
    Calls.push_back("Print " + std::to_string(mode));
    Printed = list;
    return 1;
  }
  bool CorrectZeroMode() const override { return CorrectZero; }
  void SetCorrectZeroMode(bool on) override { CorrectZero = on; }
  int PasteTraceIndex() const override { return PasteIndex; }
  int TraceListSelection() const override { return Selection; }
  void EventsTableShow() override {
    Log.push_back("ShowTable");
    TableVisible = true;
  }
  void EventsTableHide() override {
    TFakeMain::EventsTableHide();
    TableVisible = false;
  }
  bool EventsTableIsActiveForm() const override { return TableActive; }
  // The trace windows the quick-paste dialog offers.
  struct TWindows : TTraceWindowsLink {
    TCommandsMain* Owner = nullptr;
    std::vector<TTraceWindowLink*> Links;
    std::vector<TTraceWindowLink*> TraceWindows() override { return Links; }
    void SetPasteTraceIndex(int index) override { Owner->PasteIndex = index; }
    void SelectTrace(int index) override { Owner->Selection = index; }
  } Windows;
  TTraceWindowsLink* WindowsLink() override {
    // Owner is null until this runs, so the setters of Windows may be called only on a link
    // obtained here.
    Windows.Owner = this;
    return &Windows;
  }
  void AddToBatch(TTrc* trc, const std::vector<std::string>* texts) override {
    TFakeMain::AddToBatch(trc, texts);
    Calls.push_back("AddToBatch");
  }
  bool AskFibreData(QWidget* owner, TTrc* trace, const std::function<int(QDialog&)>& show,
                    std::vector<std::string>& texts) override {
    // The leading :: is needed: without it the name would find this member and call itself without
    // end.
    return ::AskFibreData(owner, trace, show, texts);  // the program's dialog, as the main window asks
  }
};

struct TCommandsFixture : ::testing::Test {
  TCommandsMain Main;
  std::unique_ptr<TfrmChild> Window;
  TRecordingPrompter Prompter;

  void SetUp() override {
    Window = std::make_unique<TfrmChild>(Main);
    Window->resize(671, 456);
    Window->show();
  }
  TTrc* Open(std::unique_ptr<TTrc> trc) {
    TTrc* t = trc.release();
    Window->AddTrace(t, true);
    Window->FitView(true);
    return t;
  }
  // A further trace of the window, compared with the first.
  TTrc* AddCompared(const char* name) {
    auto trc = child_test::StepTrace(name);
    trc->Compared = 1;
    // The address is taken before release, after which the unique_ptr holds null.
    TTrc* t = trc.get();
    Window->AddTrace(trc.release(), true);
    return t;
  }
  void Run(int code) {
    QAction action;
    action.setData(code);
    // UpdateCommand is not asked first, so a disabled command still runs and its own checks get
    // tested.
    Window->ExecuteCommand(&action);
  }
  TCommandEnable Update(int code) {
    // A new QAction starts enabled and unchecked, so a disabled or checked result must come from
    // UpdateCommand.
    QAction action;
    action.setData(code);
    Window->UpdateCommand(&action);
    return {action.isEnabled(), action.isCheckable(), action.isChecked()};
  }
  TTrcBox& Box() { return *Window->TrcBox; }
  TTrcList& List() { return *Window->Traces; }
  void MoveMarkers(int32_t p1, int32_t p3) {
    Box().MarkersBox->SetMarkerPosition(3, p3);
    Box().MarkersBox->SetMarkerPosition(1, p1);
    // Marker 3 is set again last, so it ends at p3 whatever the move of marker 1 did to it.
    Box().MarkersBox->SetMarkerPosition(3, p3);
  }
  // Plot position (0.0001 km) of a distance.
  static int32_t Pos(double km) { return static_cast<int32_t>(km * 10000 + 0.5); }
};

}  // namespace commands_test
