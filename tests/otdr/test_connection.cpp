// The connection: the thread's sequence with the scripted modules in a fixture
// program folder, one row per edge case, and what a connection leaves behind.
#include <gtest/gtest.h>

#include <QPointer>

#include <functional>
#include <string>
#include <vector>

#include "OtdrFixture.h"
#include "app/modules/TModuleUtil.h"
#include "core/config/TIni.h"
#include "core/text/TStringResource.h"
#include "instrument/TPort.h"
#include "instrument/TUnitOTDR.h"
#include "instrument/TXKMDevInfo.h"
#include "instrument/otdr/otdr_DevConnThread.h"
#include "tests/support/SysfsFixture.h"

using namespace otdr_test;


class Connection : public OtdrFolder {};

// The edge cases, one row each: the outcome as the connection window and the
// main window see it.
TEST_F(Connection, EdgeCaseTable) {
  struct Row {
    const char* name;
    std::function<void(Connection&)> setup;
    int state;
    std::string status;
    int errorByte;
    int deviceKind;
    std::string description;
    std::function<void(Connection&, TOTDR&)> check;
  };
  const std::string ok = " has been initialized successfully!";
  std::vector<Row> rows = {
      {"model 500, name A, serial 7, unit SM/1.55: form 3601 with the module serial",
       [](Connection&) {}, 1, "A #7 (SM/1.55 #<OMSN>)" + ok, 0, -1, "A #7 (SM/1.55 #<OMSN>)",
       [](Connection& t, TOTDR& d) {
         EXPECT_EQ(d.Model, 500);
         EXPECT_EQ(d.OwnUnit->ID, "SM/1.55");  // unit.ini rewritten from the module's unit
         EXPECT_NE(ReadText(t.Path("unit.ini")).find("ID=SM/1.55"), std::string::npos);
         EXPECT_NE(d.ModuleUnit, nullptr);
         EXPECT_EQ(t.ident.Text("connect.name"), "ttyS9");
         EXPECT_EQ(t.ident.Get("connect.rate"), 115200);
         EXPECT_EQ(t.ident.Get("connect.timeout"), 800);
         EXPECT_EQ(t.measure.Text("initdevice.measfile"), t.Path("meas500.ini"));
         EXPECT_EQ(t.measure.Text("initdevice.dspfile"), t.Path("zd500.dsp"));
         EXPECT_EQ(t.measure.Text("initdevice.filetype"), "EXE");
         EXPECT_EQ(t.measure.Get("initdevice.port"), 1);
         EXPECT_EQ(t.measure.Text("svc17.file"), t.Path("model500.ini"));
         EXPECT_EQ(std::string(d.DevInfo->MeasFile), t.Path("meas500.ini"));
       }},
      {"the same with model 200: the short form, A #7 (SM/1.55)",
       [](Connection& t) { t.ident.Set("devtype", 200); }, 1, "A #7 (SM/1.55)" + ok, 0, -1, "A #7 (SM/1.55)",
       [](Connection& t, TOTDR& d) {
         EXPECT_EQ(d.Model, 200);
         TIni model(t.Path("Model.ini").c_str());
         ASSERT_FALSE(model.Load());
         EXPECT_EQ(model.ReadInteger("ACTUAL", "MODEL", 0), 200);  // written after identification
         EXPECT_EQ(d.MeasFile, t.Path("meas200.ini").c_str());    // names reread from [200]
       }},
      {"model 300, a name with RTU, serial 42: the serial text becomes 00042",
       [](Connection& t) {
         t.ident.Set("devtype", 300);
         t.measure.SetText("name", "ZD-RTU");
         t.measure.SetText("serialtext", "42");
         t.measure.SetText("unit.omsn", "M17");
       },
       1, "ZD-RTU #00042 (SM/1.55 #M17)" + ok, 0, -1, "ZD-RTU #00042 (SM/1.55 #M17)",
       [](Connection&, TOTDR& d) {
         ASSERT_NE(d.SerialText, nullptr);
         EXPECT_EQ(*d.SerialText, "00042");  // the module's own text object
       }},
      {"model 300, a serial text without a leading number: name #module serial (type name)",
       [](Connection& t) {
         t.ident.Set("devtype", 300);
         t.measure.SetText("serialtext", "N/A");
         t.measure.SetText("unit.omsn", "M17");
       },
       1, "A #M17 (SM/1.55)" + ok, 0, -1, "A #M17 (SM/1.55)", nullptr},
      {"model 300, WQF, module serial AB/12: AB (type name)  #12 and device kind 4",
       [](Connection& t) {
         t.ident.Set("devtype", 300);
         t.measure.SetText("name", "WQF-1");
         t.measure.SetText("unit.omsn", "AB/12");
       },
       1, "AB (SM/1.55)  #12" + ok, 0, 4, "AB (SM/1.55)  #12", nullptr},
      {"no Model.ini: nothing written, the module name is the folder itself, result 6 with 3205",
       [](Connection& t) { std::filesystem::remove(t.Path("Model.ini")); }, 2, "Can't initialize hardware.", 24,
       -1, "",
       [](Connection& t, TOTDR& d) {
         EXPECT_FALSE(std::filesystem::exists(t.Path("Model.ini")));
         EXPECT_EQ(d.DllFile, t.Folder().c_str());
         EXPECT_EQ(d.Model, 500);
         ASSERT_EQ(t.prompter.requests.size(), 1u);  // the loader's box 3204
       }},
      {"port_type empty: no module name, box 3204, result 2",
       [](Connection& t) { t.WriteFile("quorvex.ini", QuorvexIni("00000", "")); }, 2,
       "Can't load file.\nSome features are disabled.", 0, -1, "",
       [](Connection& t, TOTDR& d) {
         ASSERT_EQ(t.prompter.requests.size(), 1u);
         EXPECT_EQ(t.prompter.requests[0].text.toStdString(), "Can't load file.\nSome features are disabled.");
         EXPECT_EQ(d.Entries.Connect, nullptr);
       }},
      {"port_type missing: the same",
       [](Connection& t) { t.WriteFile("quorvex.ini", "[port]\r\nusb=link.so\r\n"); }, 2,
       "Can't load file.\nSome features are disabled.", 0, -1, "", nullptr},
      {"_Connect answering 1: result 3; the port it made stays with the instrument object",
       [](Connection& t) { t.ident.Set("connect.result", 1); }, 2,
       "Can't initialize this communication port.\nMay be in use by other application.", 0, -1, "",
       [](Connection& t, TOTDR& d) {
         ASSERT_NE(d.Port, nullptr);
         long closed = t.ident.Get("ports.closed");
         d.ClosePort();
         EXPECT_EQ(t.ident.Get("ports.closed"), closed + 1);
       }},
      {"_GetDevInfo failing: result 1 with 3205",
       [](Connection& t) { t.ident.Set("devinfo.result", 3); }, 2, "Can't initialize hardware.", 0, -1, "", nullptr},
      {"_InitDevice answering 200: text 3202 with -56",
       [](Connection& t) { t.measure.Set("initdevice.result", 200); }, 2,
       "Can't initialize hardware.\nError code: -56.", -56, -1, "",
       [](Connection&, TOTDR& d) {
         EXPECT_FALSE(d.InitMeasure());  // the object refuses every measurement
       }},
      {"service 2 not answered: result 7",
       [](Connection& t) { t.measure.Set("svc2", 0); }, 2, "Error!", 0, -1, "", nullptr},
  };
  for (Row& row : rows) {
    SCOPED_TRACE(row.name);
    Fresh();  // new module files, so each row starts from a fresh script
    InstallDefaults();
    prompter.requests.clear();
    if (row.setup) row.setup(*this);
    {
      TOTDR otdr(Folder(), modules.get());
      EXPECT_EQ(Run(otdr), row.state);
      EXPECT_EQ(otdr.StatusText, row.status.c_str());
      EXPECT_EQ(otdr.ErrorByte, row.errorByte);
      EXPECT_EQ(otdr.DeviceKind, row.deviceKind);
      EXPECT_EQ(otdr.Description, row.description.c_str());
      if (row.check) row.check(*this, otdr);
      otdr.StopConnection();
    }
  }
}

// Module names come from the user's own settings: a full path is taken as it stands, any
// other name (folders and ".." included) in the program folder.
TEST_F(Connection, ModuleNamesAreTakenInTheProgramFolderOrAsFullPaths) {
  InstallDefaults();
  WriteFile("quorvex.ini", "[hardware]\r\nport_type=usb\r\n[port]\r\nusb=../link.so\r\n");
  {
    TOTDR otdr(Folder(), modules.get());
    EXPECT_EQ(Run(otdr), 2);  // there is no link.so above the program folder
    EXPECT_EQ(otdr.StatusText, "Can't load file.\nSome features are disabled.");
  }
  EXPECT_NE(Logged().find("error loading module: " + Folder() + "../link.so"), std::string::npos) << Logged();
  std::string settings = QuorvexIni();
  settings.replace(settings.find("usb=link.so"), 11, "usb=" + Folder() + "link.so");
  WriteFile("quorvex.ini", settings);
  {
    TOTDR otdr(Folder(), modules.get());
    EXPECT_EQ(Run(otdr), 1);  // the full path: connected as with the plain name
  }
  WriteFile("quorvex.ini", QuorvexIni());
  WriteFile("Model.ini", "[ACTUAL]\r\nMODEL=500\r\n" + ModelSection(500, "../measure.so"));
  {
    TOTDR otdr(Folder(), modules.get());
    EXPECT_EQ(Run(otdr), 2);
    EXPECT_EQ(otdr.ErrorByte, 24);
    EXPECT_EQ(otdr.StatusText, "Can't initialize hardware.");
  }
  EXPECT_NE(Logged().find("error loading module: " + Folder() + "../measure.so"), std::string::npos);
  EXPECT_EQ(Logged().find("module name refused"), std::string::npos);
}

// Sound behaviour: a name longer than the device record's room is refused with a log entry
// and result 6, never cut.
TEST_F(Connection, LongFileNamesAreRefusedNotCut) {
  InstallDefaults();
  std::string longName(300 - Folder().size(), 'm');
  for (const std::string& bad : {"FMEAS=" + longName, std::string("FTYP=EXEC")}) {
    SCOPED_TRACE(bad);
    std::string section = ModelSection(500);
    std::string key = bad.substr(0, bad.find('='));
    auto at = section.find(key + "=");
    section.replace(at, section.find("\r\n", at) - at, bad);
    WriteFile("Model.ini", "[ACTUAL]\r\nMODEL=500\r\n" + section);
    long before = measure.Get("initdevice.calls");
    TOTDR otdr(Folder(), modules.get());
    EXPECT_EQ(Run(otdr), 2);
    EXPECT_EQ(otdr.ErrorByte, 24);
    EXPECT_EQ(otdr.StatusText, "Can't initialize hardware.");
    EXPECT_EQ(measure.Get("initdevice.calls"), before);  // the module never saw a cut name
    EXPECT_EQ(otdr.DevInfo->MeasFile[0], 0);
  }
  EXPECT_NE(Logged().find("file name too long for the device record"), std::string::npos);
}

// A Model.ini that loads but cannot be saved (a file of /proc refuses the owner's write
// permission even to root): error byte 9, and the names stay as they were.
TEST_F(Connection, ModelIniThatCannotBeSavedGivesErrorNine) {
  InstallDefaults();
  TOTDR otdr(Folder(), modules.get());
  EXPECT_FALSE(otdr.WriteActualModel("/proc/self/status", 300));
  EXPECT_EQ(otdr.ErrorByte, 9);
  EXPECT_EQ(otdr.Model, 500);
  EXPECT_EQ(otdr.MeasFile, Path("meas500.ini").c_str());
  EXPECT_FALSE(otdr.WriteActualModel(Path("absent.ini").c_str(), 300));  // not read: nothing written
  EXPECT_FALSE(std::filesystem::exists(Path("absent.ini")));
  EXPECT_TRUE(otdr.WriteActualModel(otdr.ModelIniPath.c_str(), 300));
  EXPECT_EQ(otdr.MeasFile, Path("meas300.ini").c_str());
}

// The bridge lookup: two "XKM ZD-5-6" bridges; the stored serial picks its tty, no match
// takes the first; "00000" in any case skips the lookup.
TEST_F(Connection, BridgeSerialPicksThePort) {
  InstallDefaults();
  std::string root = Path("sys");
  MakeSysfsBridge(root, "ttyUSB0", "other bridge", "0099_A");
  MakeSysfsBridge(root, "ttyUSB3", "XKM ZD-5-6", "0012_A");
  MakeSysfsBridge(root, "ttyUSB1", "XKM ZD-5-6", "0034");
  MakeSysfsBridge(root, "ttyUSB2", "XKM ZD-5-6", "0077", "ftdi_sio");
  struct Case {
    const char* serial;
    const char* port;
  } cases[] = {{"0012", "ttyUSB3"}, {"0034", "ttyUSB1"}, {"5555", "ttyUSB1"}, {"00000", "ttyS9"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serial);
    WriteFile("quorvex.ini", QuorvexIni(c.serial));
    TOTDR otdr(Folder(), modules.get());
    EXPECT_EQ(Run(otdr), 1);
    EXPECT_EQ(ident.Text("connect.name"), c.port);
  }
  // quorvex.ini itself is not rewritten.
  EXPECT_NE(ReadText(Path("quorvex.ini")).find("port_name=ttyS9"), std::string::npos);
}

TEST_F(Connection, OneBridgeIsTakenWhateverItsSerial) {
  InstallDefaults();
  MakeSysfsBridge(Path("sys"), "ttyUSB5", "XKM ZD-5-6", "0001");
  WriteFile("quorvex.ini", QuorvexIni("4242"));
  TOTDR otdr(Folder(), modules.get());
  EXPECT_EQ(Run(otdr), 1);
  EXPECT_EQ(ident.Text("connect.name"), "ttyUSB5");
}

// Cancel while _Connect blocks: StopConnection returns once _Connect returns; state and
// texts stay as they were. A hard limit on every wait.
TEST_F(Connection, CancelWhileConnectBlocks) {
  InstallDefaults();
  ident.Set("connect.block", 1);
  TOTDR otdr(Folder(), modules.get());
  otdr.StatusText = "before";
  otdr.StartConnection();
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!ident.Get("connect.entered") && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(ident.Get("connect.entered"), 1);
  std::atomic<bool> stopped{false};
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(stopped.load());  // StopConnection is still waiting for _Connect
    ident.Set("connect.release", 1);
  });
  auto start = std::chrono::steady_clock::now();
  otdr.StopConnection();
  stopped = true;
  auto waited = std::chrono::steady_clock::now() - start;
  releaser.join();
  EXPECT_GE(waited, std::chrono::milliseconds(100));
  EXPECT_LT(waited, std::chrono::seconds(20));
  EXPECT_EQ(otdr.ConnectionThread, nullptr);
  EXPECT_EQ(otdr.GetConnectionState(), 0);
  EXPECT_EQ(otdr.StatusText, "before");
  EXPECT_EQ(otdr.Description, "");
  EXPECT_EQ(ident.Get("devinfo.calls"), 0);
  EXPECT_EQ(measure.Get("initdevice.calls"), 0);
  // The port _Connect made stays with the object, which the main window closes.
  ASSERT_NE(otdr.Port, nullptr);
  otdr.ClosePort();
}

// What a connection leaves: the finished thread stays with the object and goes with it; the
// utility context points at the object until it goes; its port is deleted by it.
TEST_F(Connection, FinishedThreadPortAndContextGoWithTheObject) {
  InstallDefaults();
  QPointer<QThread> thread;
  {
    TOTDR otdr(Folder(), modules.get());
    ASSERT_EQ(Run(otdr), 1);
    thread = otdr.ConnectionThread;
    ASSERT_FALSE(thread.isNull());
    EXPECT_EQ(modules->Util()->Args().Device, &otdr);
    EXPECT_EQ(modules->Util()->Args().Port, otdr.Port);
    EXPECT_EQ(modules->Util()->Args().DevInfo, otdr.DevInfo);
    EXPECT_EQ(ident.Get("ports.deleted"), 0);
  }
  EXPECT_TRUE(thread.isNull());
  EXPECT_EQ(ident.Get("ports.deleted"), 1);
  EXPECT_EQ(modules->Util()->Args().Device, nullptr);
  EXPECT_EQ(modules->Util()->Args().Port, nullptr);
}

TEST_F(Connection, ContextOfAnotherObjectIsKept) {
  InstallDefaults();
  TOTDR connected(Folder(), modules.get());
  ASSERT_EQ(Run(connected), 1);
  { TOTDR other(Folder(), modules.get()); }
  EXPECT_EQ(modules->Util()->Args().Device, &connected);
}

// Sound behaviour: language formats are taken only when their conversions match.
TEST_F(Connection, LanguageFormatsMustMatchTheBuiltInConversions) {
  InstallDefaults();
  TStringResource strings;
  strings.FileName = "test.lng";
  strings.SetString(3601, "%s Nr.%s (%s Nr.%s)");
  strings.SetString(3606, "%d ok");  // an integer where a text is passed: refused
  strings.SetString(3202, "Fehler %s");
  g_StringResource = &strings;
  {
    TOTDR otdr(Folder(), modules.get());
    EXPECT_EQ(Run(otdr), 1);
    EXPECT_EQ(otdr.Description, "A Nr.7 (SM/1.55 Nr.<OMSN>)");
    EXPECT_EQ(otdr.StatusText, "A Nr.7 (SM/1.55 Nr.<OMSN>) has been initialized successfully!");
  }
  measure.Set("initdevice.result", 5);
  {
    TOTDR otdr(Folder(), modules.get());
    EXPECT_EQ(Run(otdr), 2);
    EXPECT_EQ(otdr.StatusText, "Can't initialize hardware.\nError code: 5.");
  }
  g_StringResource = nullptr;
  EXPECT_NE(Logged().find("language format refused"), std::string::npos);
}

// A language text may not widen a conversion beyond 64 characters: each such text is refused
// and the built-in text formats the description and the status line.
TEST_F(Connection, LanguageFormatsWiderThanAnyTextAreRefused) {
  InstallDefaults();
  TStringResource strings;
  strings.FileName = "test.lng";
  strings.SetString(3601, "%s Nr.%s (%s Nr.%100000s)");
  strings.SetString(3606, "%.100000s ok");
  strings.SetString(3202, "Fehler %65d");
  g_StringResource = &strings;
  {
    TOTDR otdr(Folder(), modules.get());
    EXPECT_EQ(Run(otdr), 1);
    EXPECT_EQ(otdr.Description, "A #7 (SM/1.55 #<OMSN>)");
    EXPECT_EQ(otdr.StatusText, "A #7 (SM/1.55 #<OMSN>) has been initialized successfully!");
  }
  measure.Set("initdevice.result", 5);
  {
    TOTDR otdr(Folder(), modules.get());
    EXPECT_EQ(Run(otdr), 2);
    EXPECT_EQ(otdr.StatusText, "Can't initialize hardware.\nError code: 5.");
  }
  g_StringResource = nullptr;
  EXPECT_NE(Logged().find("language format refused: text 3606"), std::string::npos) << Logged();
}

// No fixed buffers: long names and serials come through whole.
TEST_F(Connection, LongTextsAreNotCut) {
  InstallDefaults();
  std::string name(400, 'N');
  std::string omsn(300, 'O');
  measure.SetText("name", name);
  measure.SetText("unit.omsn", omsn);
  TOTDR otdr(Folder(), modules.get());
  ASSERT_EQ(Run(otdr), 1);
  EXPECT_EQ(std::string(otdr.Description.c_str()), name + " #7 (SM/1.55 #" + omsn + ")");
}

// A text formatted for the status line is held at 64 KiB, whatever the texts put into it: a
// device name of 100000 characters gives a description and a status line of that length.
TEST_F(Connection, AFormattedTextIsHeldAt64KiB) {
  InstallDefaults();
  measure.SetText("name", std::string(100000, 'N'));
  TOTDR otdr(Folder(), modules.get());
  ASSERT_EQ(Run(otdr), 1);
  EXPECT_EQ(otdr.Description.Length(), 65536);
  EXPECT_EQ(std::string(otdr.Description.c_str()), std::string(65536, 'N'));
  EXPECT_EQ(otdr.StatusText.Length(), 65536);
}

// The loader's box from the connection thread goes to the window thread and the thread does
// not wait for it: with the real message-box prompter, the connection finishes while the
// window thread serves no events at all.
TEST_F(Connection, TheLoadersBoxIsPostedNotAwaited) {
  InstallDefaults();
  WriteFile("quorvex.ini", QuorvexIni("00000", ""));
  TPrompter::Install(nullptr);  // the message boxes
  {
    TOTDR otdr(Folder(), modules.get());
    EXPECT_EQ(Run(otdr), 2);  // Run only sleeps: no event is processed meanwhile
    EXPECT_EQ(otdr.StatusText, "Can't load file.\nSome features are disabled.");
  }
  QCoreApplication::removePostedEvents(QCoreApplication::instance());  // never shown
  TPrompter::Install(&prompter);
}
