// flashgrab.so through its exports: the list, the copies read back by the trace library,
// deletions in the handheld, the failures and the window itself.
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <QScrollBar>
#include <QFontMetrics>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

#include "core/sor/TSorData.h"
#include "core/sor/TSorFile.h"
#include "instrument/TUnitOTDR.h"
#include "instrument/TXKMDevInfo.h"
#include "instrument/otdr/TOTDR.h"
#include "modules/flash/reader/TQn4Flash.h"
#include "sim/HandheldFlash.h"
#include "sim/MemoryPort.h"
#include "tests/flash/FlashFixture.h"
#include "tests/flash/module/FlashHost.h"
#include "tests/support/ElfSymbols.h"
#include "tests/support/TempDir.h"
#include "ui/TPrompter.h"

namespace {

namespace fs = std::filesystem;

// Passes every byte to the handheld and, on the n-th trace read, presses Esc the way the
// user would while the copy runs (the key waits in the event queue like a real one).
class EscOnRead : public TSimDevice {
public:
  EscOnRead(TSimDevice& device, int traceRead) : device(device), traceRead(traceRead) {}
  std::vector<TSimBurst> OnByte(std::uint8_t byte) override {
    if (byte == 'b' && ++reads == traceRead) Press();  // type 100: every trace read asks for its text
    if (byte == 'F') ++flas;
    if (byte == 'F' && flas == traceRead + 1) Press();  // type 300: the directory read is the first
    return device.OnByte(byte);
  }
  void Press() {
    if (QDialog* d = FlashHost::FindDialog()) {
      // While the copy runs no other command may start and the dialog may not close.
      commandsLocked = !d->findChild<QPushButton*>("btnOk")->isEnabled() &&
                       !d->findChild<QPushButton*>("btnDel")->isEnabled() &&
                       !d->findChild<QPushButton*>("btnSave")->isEnabled();
      QCoreApplication::postEvent(d, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    }
  }
  bool commandsLocked = false;
  TSimDevice& device;
  int traceRead;
  int reads = 0;
  int flas = 0;
};

class Flashgrab : public ::testing::Test {
protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    ASSERT_TRUE(host.Load()) << host.library.Error();
    host.DllInit(nullptr);
    otdr.OwnUnit = new TUnitOTDR("SM", 1310, 1550);
    otdr.DeviceName = &model;
    // Type 100's text files go to the current folder: the test's own.
    before = fs::current_path();
    fs::current_path(folder.Path());
  }
  void TearDown() override {
    otdr.DeviceName = nullptr;
    if (!before.empty()) fs::current_path(before);
  }

  // A handheld of `type` on the in-memory port, and the request the program would pass.
  void Connect(THandheldFlash& device, TSimDevice* front = nullptr) {
    port = std::make_unique<TMemoryPort>(front ? *front : device);
    port->TimeOut = 100;
    ASSERT_EQ(port->Open(), 0);
    info.DevType = static_cast<std::uint16_t>(device.DeviceType);
    request.Port = port.get();
    request.DevInfo = &info;
    request.Device = &otdr;
  }
  static THandheldFlash::Record Named(int letter, int number) {
    THandheldFlash::Record r;
    r.letterIndex = letter;
    r.number = number;
    return r;
  }
  static THandheldFlash::Record Unnamed() {
    THandheldFlash::Record r;
    r.named = false;
    r.number = 3;
    return r;
  }
  static std::vector<double> Values(double first) {
    std::vector<double> v(16000);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = first + static_cast<double>(i);
    return v;
  }
  static std::vector<double> Levels100(std::size_t n) { return RampValues(n, false); }
  static bool ReadSor(const std::string& path, TSorData& trace) {
    TSorFile file(path.c_str(), "rb");
    if (file.error) return false;
    trace.Read(file);
    return file.error == 0;
  }
  std::string Texts(std::size_t i) const {
    return i < prompter.requests.size() ? prompter.requests[i].text.toStdString() : std::string("<none>");
  }

  FlashHost host;
  TRecordingPrompter prompter;
  TTempDir folder;
  fs::path before;
  TOTDR otdr{std::string(QV_BIN_DIR) + "/"};
  TString model{"QN-4"};
  std::unique_ptr<TMemoryPort> port;
  TXKMDevInfo info;
  TUtilModuleArgs request;
};

TEST_F(Flashgrab, ExportsOnlyItsTwoEntryPoints) {
  std::string error;
  std::set<std::string> symbols = DefinedDynamicSymbols(std::string(QV_BIN_DIR) + "/flashgrab.so", &error);
  EXPECT_EQ(symbols, (std::set<std::string>{"_DllInit", "_ServiceFunction"})) << error;
}

TEST_F(Flashgrab, WithoutAUsableInstrumentSaysSoAndShowsNothing) {
  TUtilModuleArgs none;
  EXPECT_EQ(host.Run(&none), 0);
  EXPECT_FALSE(host.shown);
  ASSERT_EQ(prompter.requests.size(), 1u);
  EXPECT_EQ(Texts(0), "Device is not initialised or function is not supported.");
  EXPECT_EQ(prompter.requests[0].caption.toStdString(), "Error!");
  EXPECT_EQ(prompter.requests[0].icon, TPromptIcon::Error);
  EXPECT_EQ(host.Run(nullptr), 0);
  THandheldFlash other(250);
  Connect(other);
  EXPECT_EQ(host.Run(&request), 0);
  EXPECT_EQ(prompter.requests.size(), 3u);
  int value = 1;
  EXPECT_EQ(host.Service(2, &value, &request), 0);  // other codes do nothing
  EXPECT_EQ(prompter.requests.size(), 3u);
}

TEST_F(Flashgrab, ListsType300RecordsAndCopiesThem) {
  THandheldFlash device(300);
  device.AddRecordValues(0, Named(0, 1), Values(5000));
  device.AddRecordValues(4, Unnamed(), Values(7000));
  Connect(device);
  QStringList lines;
  QString status;
  EXPECT_EQ(host.Run(&request,
                     [&](QDialog& d) {
                       lines = FlashHost::Lines(d);
                       FlashHost::SelectAll(d);
                       FlashHost::SetTarget(d, folder.Path().string());
                       FlashHost::Click(d, "btnSave");
                       status = FlashHost::Status(d);
                     }),
            1);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0].toStdString(),
            "A001\t 1550  100   \tns\t 1.46800\t    2\t    10 km\t 1 m\t 17.12.2012   09:30");
  EXPECT_TRUE(lines[1].startsWith("N000\t 1550  100")) << lines[1].toStdString();
  EXPECT_EQ(status.toStdString(), "Total: 2 files");
  EXPECT_TRUE(prompter.requests.empty()) << Texts(0);

  // The copies, read back by the trace library, hold what the reader made of the records.
  TSorData copy;
  ASSERT_TRUE(ReadSor(folder.File("A001.sor"), copy));
  EXPECT_EQ(copy.revision, 200);
  EXPECT_EQ(copy.FxdParams->DTS, 1355736600u);  // 17.12.2012 09:30 UTC
  EXPECT_EQ(copy.GenParams->NW, 1550);
  EXPECT_EQ(copy.FxdParams->AW, 15500);
  EXPECT_EQ(copy.FxdParams->GI, 146800);
  EXPECT_EQ(copy.FxdParams->PWU[0], 100);
  EXPECT_EQ(copy.FxdParams->NPPW[0], 16000);
  EXPECT_EQ(copy.FxdParams->DS[0], 500000);  // 10 ns = 50 time units
  EXPECT_EQ(copy.FxdParams->NAV, 8192);
  EXPECT_EQ(copy.FxdParams->NF, 65486);
  EXPECT_EQ(copy.FxdParams->NFSF, 50);
  EXPECT_EQ(copy.XKMParams->NASF, 4096);
  EXPECT_EQ(copy.SupParams->SN.c_str(), std::string("XKM"));
  EXPECT_EQ(copy.SupParams->MFID.c_str(), std::string("QN-4"));
  EXPECT_EQ(copy.DataPts->TNDP, 16000);
  EXPECT_EQ(copy.DataPts->Group(0)->values[10], 5010);
  // AO: the sampling interval (10 ns) less the module's delay as the unit keeps it (300);
  // AR: 10 km as time at the group index 1.468.
  ASSERT_EQ(otdr.OwnUnit->Modules[1].dT_mx10, 300);
  EXPECT_EQ(copy.FxdParams->AO, -1450);
  EXPECT_EQ(copy.FxdParams->AR, 489672);
  TSorData unnamed;
  ASSERT_TRUE(ReadSor(folder.File("N000.sor"), unnamed));
  EXPECT_EQ(unnamed.DataPts->Group(0)->values[10], 7010);
  EXPECT_EQ(device.UsedSlots(), (std::vector<int>{0, 4}));  // nothing deleted without the option

  // Written again and re-read, the copy stays as it was.
  const std::string again = folder.File("again.sor");
  ASSERT_EQ(copy.SaveToFile(again.c_str(), "wb"), 0);
  TSorData reread;
  ASSERT_TRUE(ReadSor(again, reread));
  EXPECT_EQ(reread.FxdParams->DTS, copy.FxdParams->DTS);
  EXPECT_EQ(reread.FxdParams->AO, copy.FxdParams->AO);
  EXPECT_EQ(reread.FxdParams->NF, 65486);
  EXPECT_EQ(reread.DataPts->Group(0)->values, copy.DataPts->Group(0)->values);
}

// The delay of the record's module: a module the unit does not have has none, and its
// wavelength is not known: the record keeps the one of the record described before it
// (the listing described the 1310 nm record last).
TEST_F(Flashgrab, AModuleBeyondTheUnitHasNoDelay) {
  delete otdr.OwnUnit;
  otdr.OwnUnit = new TUnitOTDR("SM", 1310);
  otdr.OwnUnit->Modules[0].dT_mx10 = 20;
  THandheldFlash device(300);
  THandheldFlash::Record beyond = Named(0, 1);
  beyond.wavelengthSelector = 0;  // module 1: not in a one-module unit
  device.AddRecordValues(0, beyond, Values(100));
  THandheldFlash::Record first = Named(0, 2);
  first.wavelengthSelector = 1;  // module 0
  device.AddRecordValues(1, first, Values(100));
  Connect(device);
  host.Run(&request, [&](QDialog& d) {
    FlashHost::SelectAll(d);
    FlashHost::SetTarget(d, folder.Path().string());
    FlashHost::Click(d, "btnSave");
  });
  TSorData a, b;
  ASSERT_TRUE(ReadSor(folder.File("A001.sor"), a));
  ASSERT_TRUE(ReadSor(folder.File("A002.sor"), b));
  EXPECT_EQ(a.GenParams->NW, 1310);
  EXPECT_EQ(a.FxdParams->AO, 50);   // 10 ns, no delay
  EXPECT_EQ(b.GenParams->NW, 1310);
  EXPECT_EQ(b.FxdParams->AO, -50);  // 10 ns less 20
}

TEST_F(Flashgrab, TheChosenRevisionGoesIntoEveryCopy) {
  THandheldFlash device(300);
  device.AddRecordValues(0, Named(1, 2), Values(100));
  Connect(device);
  host.Run(&request, [&](QDialog& d) {
    FlashHost::SelectAll(d);
    FlashHost::SetTarget(d, folder.Path().string());
    FlashHost::Child<QComboBox>(d, "cbxSaveAsVer")->setCurrentText("Bellcore rev. 1.0");
    FlashHost::Click(d, "btnSave");
  });
  TSorData copy;
  ASSERT_TRUE(ReadSor(folder.File("B002.sor"), copy));
  EXPECT_EQ(copy.revision, 100);
}

// Copy with deletion of the first two lines: both are copied and exactly those two records
// leave the handheld.
TEST_F(Flashgrab, CopiesAndDeletesTheFirstTwoLinesOfType300) {
  THandheldFlash device(300);
  device.AddRecordValues(1, Named(0, 1), Values(100));
  device.AddRecordValues(3, Named(0, 2), Values(200));
  device.AddRecordValues(6, Named(0, 3), Values(300));
  Connect(device);
  host.AnswerQuestions({FlashHost::Key::Yes});
  QStringList after;
  host.Run(&request, [&](QDialog& d) {
    FlashHost::SelectRows(d, {0, 1});
    FlashHost::SetTarget(d, folder.Path().string());
    FlashHost::SetDeleteOption(d, true);
    FlashHost::Click(d, "btnSave");
    after = FlashHost::Lines(d);
  });
  ASSERT_EQ(host.questions.size(), 1u);
  EXPECT_EQ(host.questions[0].text.toStdString(), "Delete traces from QN-3... Are you sure?");
  EXPECT_TRUE(prompter.requests.empty()) << Texts(0);
  EXPECT_TRUE(fs::exists(folder.File("A001.sor")));
  EXPECT_TRUE(fs::exists(folder.File("A002.sor")));
  EXPECT_FALSE(fs::exists(folder.File("A003.sor")));
  EXPECT_EQ(device.UsedSlots(), (std::vector<int>{6}));
  ASSERT_EQ(after.size(), 1);
  EXPECT_TRUE(after[0].startsWith("A003"));
}

TEST_F(Flashgrab, CopiesAndDeletesTheFirstTwoLinesOfType100) {
  THandheldFlash device(100);
  for (int pos : {0, 5, 9}) {
    THandheldFlash::Record r;
    r.number = 10 + pos;
    r.points = 500;
    device.AddRecordValues(pos, r, Levels100(500));
  }
  Connect(device);
  host.AnswerQuestions({FlashHost::Key::Yes});
  host.Run(&request, [&](QDialog& d) {
    FlashHost::SelectRows(d, {0, 1});
    FlashHost::SetTarget(d, folder.Path().string());
    FlashHost::SetDeleteOption(d, true);
    FlashHost::Click(d, "btnSave");
  });
  EXPECT_TRUE(fs::exists(folder.File("10_100.sor")));
  EXPECT_TRUE(fs::exists(folder.File("15_100.sor")));
  EXPECT_EQ(device.UsedSlots(), (std::vector<int>{9}));
}

TEST_F(Flashgrab, DeleteAsksAndRemovesTheSelectedRecords) {
  THandheldFlash device(300);
  for (int slot : {0, 1, 2, 3}) device.AddRecordValues(slot, Named(0, slot + 1), Values(slot));
  Connect(device);
  host.AnswerQuestions({FlashHost::Key::No, FlashHost::Key::Yes});
  QStringList lines;
  host.Run(&request, [&](QDialog& d) {
    FlashHost::SelectRows(d, {1, 2});
    FlashHost::Click(d, "btnDel");  // No: nothing happens
    EXPECT_EQ(device.UsedSlots(), (std::vector<int>{0, 1, 2, 3}));
    FlashHost::Click(d, "btnDel");
    lines = FlashHost::Lines(d);
  });
  EXPECT_TRUE(prompter.requests.empty()) << Texts(0);
  ASSERT_EQ(host.questions.size(), 2u);
  EXPECT_EQ(host.questions[1].text.toStdString(), "Are you sure?");
  EXPECT_EQ(device.UsedSlots(), (std::vector<int>{0, 3}));
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[1].startsWith("A004"));
}

// The question is the module's own form, not a message box: the class, its size, the
// question centred in it and the captions, answered with keys on the focused button.
TEST_F(Flashgrab, TheQuestionIsItsOwnFormAnsweredWithKeys) {
  const struct {
    FlashHost::Key key;
    std::vector<int> slotsAfter;
  } cases[] = {
      {FlashHost::Key::Yes, {0, 3}},
      {FlashHost::Key::No, {0, 1, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.key));
    THandheldFlash device(300);
    for (int slot : {0, 1, 2, 3}) device.AddRecordValues(slot, Named(0, slot + 1), Values(slot));
    Connect(device);
    host.AnswerQuestions({c.key});
    host.Run(&request, [&](QDialog& d) {
      FlashHost::SelectRows(d, {1, 2});
      FlashHost::Click(d, "btnDel");
    });
    EXPECT_TRUE(prompter.requests.empty()) << Texts(0);
    ASSERT_EQ(host.questions.size(), 1u);
    const FlashHost::Question& q = host.questions[0];
    EXPECT_EQ(q.className.toStdString(), "TfrmMsg");
    EXPECT_EQ(q.title.toStdString(), "?");
    EXPECT_EQ(q.size, QSize(288, 86));
    EXPECT_EQ(q.text.toStdString(), "Are you sure?");
    EXPECT_EQ(q.yes.toStdString(), "&Yes");
    EXPECT_EQ(q.no.toStdString(), "&No");
    EXPECT_EQ(q.focused.toStdString(), "btnYes");  // Enter answers Yes
    EXPECT_EQ(device.UsedSlots(), c.slotsAfter);

    // The grab shows the question in the middle of the label's row, above the buttons.
    ASSERT_EQ(q.grab.size(), QSize(288, 86));
    EXPECT_TRUE(q.grab.save(QString::fromStdString(folder.File("flashgrab-question.png"))));
    int left = q.grab.width(), right = -1;
    const QRgb background = q.grab.pixel(2, 2);
    for (int y = 8; y < 40; ++y)
      for (int x = 0; x < q.grab.width(); ++x)
        if (qGray(q.grab.pixel(x, y)) + 60 < qGray(background)) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
    ASSERT_GE(right, left) << "no text in the label's row";
    EXPECT_NEAR((left + right) / 2.0, 144.0, 4.0);
  }
}

// Two unnamed records both go to N000.sor: the later copy replaces the earlier, so only the
// later record may leave the handheld.
TEST_F(Flashgrab, AReplacedCopyKeepsItsRecord) {
  THandheldFlash device(300);
  device.AddRecordValues(0, Unnamed(), Values(100));
  device.AddRecordValues(1, Unnamed(), Values(900));
  Connect(device);
  host.AnswerQuestions({FlashHost::Key::Yes});
  host.Run(&request, [&](QDialog& d) {
    FlashHost::SelectAll(d);
    FlashHost::SetTarget(d, folder.Path().string());
    FlashHost::SetDeleteOption(d, true);
    FlashHost::Click(d, "btnSave");
  });
  TSorData copy;
  ASSERT_TRUE(ReadSor(folder.File("N000.sor"), copy));
  const int kept = copy.DataPts->Group(0)->values[0] == 900 ? 0 : 1;
  EXPECT_EQ(device.UsedSlots(), (std::vector<int>{kept}));
}

TEST_F(Flashgrab, AnUnwritableTargetDeletesNothing) {
  THandheldFlash device(300);
  device.AddRecordValues(0, Named(0, 1), Values(100));
  device.AddRecordValues(1, Named(0, 2), Values(100));
  Connect(device);
  const std::string blocker = folder.File("plain-file");
  std::ofstream(blocker) << "x";
  host.AnswerQuestions({FlashHost::Key::Yes});
  QString status;
  host.Run(&request, [&](QDialog& d) {
    FlashHost::SelectAll(d);
    FlashHost::SetTarget(d, blocker + "/sub");
    FlashHost::SetDeleteOption(d, true);
    FlashHost::Click(d, "btnSave");
    status = FlashHost::Status(d);
  });
  ASSERT_EQ(prompter.requests.size(), 1u);
  EXPECT_EQ(Texts(0), "Error writing file.");  // once: copying stops at the first failure
  EXPECT_EQ(device.UsedSlots(), (std::vector<int>{0, 1}));
  EXPECT_EQ(device.Deletions, 0);
  EXPECT_EQ(status.toStdString(), "Total: 2 files");
}

TEST_F(Flashgrab, EscStopsBeforeTheNextTraceAndTheDirectoryIsWrittenBack) {
  THandheldFlash device(100);
  for (int pos : {0, 1, 2}) {
    THandheldFlash::Record r;
    r.number = pos + 1;
    r.points = 300;
    device.AddRecordValues(pos, r, Levels100(300));
  }
  EscOnRead front(device, 1);
  Connect(device, &front);
  host.AnswerQuestions({FlashHost::Key::Yes});
  host.Run(&request, [&](QDialog& d) {
    FlashHost::SelectAll(d);
    FlashHost::SetTarget(d, folder.Path().string());
    FlashHost::SetDeleteOption(d, true);
    FlashHost::Click(d, "btnSave");
    EXPECT_TRUE(d.isVisible());  // Esc does not close the dialog
  });
  EXPECT_TRUE(front.commandsLocked);
  EXPECT_TRUE(fs::exists(folder.File("1_100.sor")));
  EXPECT_FALSE(fs::exists(folder.File("2_100.sor")));
  EXPECT_EQ(device.PagesWritten, 4);  // the directory went back, with the one deletion
  EXPECT_EQ(device.UsedSlots(), (std::vector<int>{1, 2}));
}

TEST_F(Flashgrab, ListsType100RecordsWithoutALetter) {
  THandheldFlash device(100);
  THandheldFlash::Record r;
  r.number = 12;
  r.pulseCode = 201;
  r.points = 400;
  device.AddRecordValues(7, r, Levels100(400));
  Connect(device);
  QStringList lines;
  host.Run(&request, [&](QDialog& d) {
    lines = FlashHost::Lines(d);
    FlashHost::SelectAll(d);
    FlashHost::SetTarget(d, folder.Path().string());
    FlashHost::Click(d, "btnSave");
  });
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].startsWith("012\t 0     2000")) << lines[0].toStdString();
  TSorData copy;
  ASSERT_TRUE(ReadSor(folder.File("12_2000.sor"), copy));
  EXPECT_EQ(copy.DataPts->TNDP, 400);
  EXPECT_EQ(copy.FxdParams->PWU[0], 2000);
  EXPECT_EQ(device.PagesWritten, 4);  // the directory goes back after every copy command
}

TEST_F(Flashgrab, CopyingNothingStillSendsTheDirectoryBack) {
  THandheldFlash device(100);
  THandheldFlash::Record r;
  r.points = 100;
  device.AddRecordValues(0, r, Levels100(100));
  Connect(device);
  QString status;
  host.Run(&request, [&](QDialog& d) {
    FlashHost::Child<QListWidget>(d, "lbxFiles")->clearSelection();
    FlashHost::SetTarget(d, folder.Path().string());
    FlashHost::Click(d, "btnSave");
    status = FlashHost::Status(d);
  });
  EXPECT_TRUE(fs::is_empty(folder.Path()));
  EXPECT_EQ(device.PagesWritten, 4);
  EXPECT_EQ(status.toStdString(), "Total: 1 files");
}

TEST_F(Flashgrab, AFailedDirectoryReadLeavesTheListEmpty) {
  THandheldFlash device(300);
  device.AddRecordValues(0, Named(0, 1), Values(100));
  device.NextFault = THandheldFlash::kSilent;
  device.FaultCount = 1;
  Connect(device);
  QStringList lines{"x"};
  host.Run(&request, [&](QDialog& d) { lines = FlashHost::Lines(d); });
  EXPECT_TRUE(lines.empty());
  ASSERT_EQ(prompter.requests.size(), 1u);
  EXPECT_EQ(Texts(0), "No connection with the OTDR");
}

TEST_F(Flashgrab, AFailedTraceReadEndsTheCopyWithoutDeleting) {
  THandheldFlash device(300);
  device.AddRecordValues(0, Named(0, 1), Values(100));
  device.AddRecordValues(1, Named(0, 2), Values(100));
  Connect(device);
  host.AnswerQuestions({FlashHost::Key::Yes});
  host.Run(&request, [&](QDialog& d) {
    FlashHost::SelectAll(d);
    FlashHost::SetTarget(d, folder.Path().string());
    FlashHost::SetDeleteOption(d, true);
    device.NextFault = THandheldFlash::kShortBlock;
    device.FaultCount = 1;
    FlashHost::Click(d, "btnSave");
  });
  EXPECT_EQ(Texts(0), "No connection with the OTDR");
  EXPECT_EQ(device.Deletions, 0);
}

TEST_F(Flashgrab, ANonIntegerTimeOffsetEndsTheCommandWithItsError) {
  THandheldFlash device(100);
  THandheldFlash::Record r;
  r.points = 100;
  device.AddRecordValues(0, r, Levels100(100));
  device.TextInfo = "DT=abc";
  Connect(device);
  host.AnswerQuestions({FlashHost::Key::Yes});
  host.Run(&request, [&](QDialog& d) {
    FlashHost::SelectAll(d);
    FlashHost::SetTarget(d, folder.Path().string());
    FlashHost::SetDeleteOption(d, true);
    FlashHost::Click(d, "btnSave");
    EXPECT_TRUE(FlashHost::Child<QPushButton>(d, "btnOk")->isEnabled());
  });
  ASSERT_EQ(prompter.requests.size(), 1u);
  EXPECT_EQ(Texts(0), "'abc' is not a valid integer value");
  EXPECT_EQ(device.PagesWritten, 0);
  EXPECT_EQ(device.UsedSlots(), (std::vector<int>{0}));
}

TEST_F(Flashgrab, TheFolderBrowserSetsTheTarget) {
  THandheldFlash device(300);
  Connect(device);
  prompter.folderAnswer = QString::fromStdString(folder.Path().string());
  QString shown;
  host.Run(&request, [&](QDialog& d) {
    FlashHost::Click(d, "btnBrowseForFolder");
    shown = FlashHost::Child<QLineEdit>(d, "SaveToPath")->text();
  });
  ASSERT_EQ(prompter.folderTitles.size(), 1u);
  EXPECT_EQ(prompter.folderTitles[0].toStdString(), "Select folder for files store:");
  EXPECT_EQ(shown.toStdString(), folder.Path().string());
}

// Tab stops every 15 quarters of the list font's average character width: at the dialog's
// own size each whole line, from its name to the time at its end, shows without scrolling.
TEST_F(Flashgrab, LinesShowWholeAtTheDialogsSize) {
  THandheldFlash device(300);
  device.AddRecordValues(0, Named(0, 1), Values(100));
  device.AddRecordValues(1, Named(1, 2), Values(100));
  Connect(device);
  int scroll = -1, viewport = 0, lastInk = -1, plainWidth = 0;
  QString line;
  QImage row;
  const std::string shot = folder.File("file-list-row.png");
  host.Run(&request, [&](QDialog& d) {
    QListWidget* list = FlashHost::Child<QListWidget>(d, "lbxFiles");
    QCoreApplication::processEvents();
    scroll = list->horizontalScrollBar()->maximum();
    viewport = list->viewport()->width();
    line = list->item(1)->text();
    plainWidth = QFontMetrics(list->font()).horizontalAdvance(QString(line).remove('\t'));
    const QRect r = list->visualItemRect(list->item(1));
    row = list->viewport()->grab(QRect(0, r.top(), viewport, r.height())).toImage();
    row.save(QString::fromStdString(shot));
  });
  ASSERT_FALSE(row.isNull());
  EXPECT_TRUE(std::filesystem::exists(shot));
  ASSERT_TRUE(line.endsWith("09:30")) << line.toStdString();
  for (int y = 0; y < row.height(); ++y)
    for (int x = 0; x < row.width(); ++x)
      if (qGray(row.pixel(x, y)) < 100) lastInk = std::max(lastInk, x);
  EXPECT_EQ(scroll, 0);
  // The ink ends inside the list, clear of its edge, and no earlier than the line's
  // characters alone reach: the line, up to the time, is painted whole.
  EXPECT_GE(lastInk, plainWidth);
  EXPECT_LT(lastInk, viewport - 4) << viewport;
}

TEST_F(Flashgrab, GrabShowsOneTextRowPerRecord) {
  THandheldFlash device(300);
  device.AddRecordValues(0, Named(0, 1), Values(100));
  device.AddRecordValues(1, Named(1, 2), Values(100));
  device.AddRecordValues(2, Unnamed(), Values(100));
  Connect(device);
  QImage image;
  int rows = 0;
  host.Run(&request, [&](QDialog& d) {
    image = d.grab().toImage();
    EXPECT_TRUE(image.save(QString::fromStdString(folder.File("flashgrab-dialog.png"))));
    QListWidget* list = FlashHost::Child<QListWidget>(d, "lbxFiles");
    // Each line is a row of its own inside the visible list, its text painted (dark pixels).
    for (int i = 0; i < list->count(); ++i) {
      QRect r = list->visualItemRect(list->item(i));
      if (r.isEmpty()) continue;
      QImage row = list->grab(r).toImage();
      int dark = 0;
      for (int y = 0; y < row.height(); ++y)
        for (int x = 0; x < row.width(); ++x) dark += qGray(row.pixel(x, y)) < 100;
      rows += dark > 20;
    }
  });
  EXPECT_FALSE(image.isNull());
  EXPECT_EQ(image.width(), 612);
  EXPECT_EQ(rows, 3);
}

}  // namespace
