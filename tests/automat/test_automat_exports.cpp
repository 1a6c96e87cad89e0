// automat.so loaded by name from the program folder and called through its exports: the
// version export, the log hand-over, every service code, and where the thresholds file is
// looked up (beside the module file, not in the current folder).
#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "tests/automat/AutomatHost.h"
#include "tests/support/ElfSymbols.h"

using namespace automat_test;

namespace {

// Runs a test step in another current folder and comes back.
class InFolder {
public:
  explicit InFolder(const std::string& folder) : previous(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~InFolder() { std::filesystem::current_path(previous); }

private:
  std::filesystem::path previous;
};

const char kStrictThresholds[] =
    "[SM-1550]\nTHLoss=2\nTHRef=-20\nTHEnd=6\nEvent=0.02\ndBkm=0.25\npolar=0.1\nRefSat=-0.2\nMinPin=10\n";

TEST(AutomatExports, TheProgramFindsTheExportsByName) {
  DynamicLibrary library;
  ASSERT_TRUE(library.Open(std::string(QV_BIN_DIR) + "/automat.so")) << library.Error();
  for (const char* name : {"_DllInit", "_ServiceFunction", "_GetModuleVersion"})
    EXPECT_NE(library.Symbol(name), nullptr) << name;
  for (const char* name : {"_ZN5TAuto3RunEP8TSorDataPK3TTHii", "_ZN5TAutoC1Ev", "g_Log"})
    EXPECT_EQ(library.Symbol(name), nullptr) << name;
}

// The three entry points are all the module shows: no code of the analysis, and none of the
// C++ library's template code that the module carries.
TEST(AutomatExports, DynamicSymbolsAreTheEntryPointsAlone) {
  std::string error;
  const std::set<std::string> symbols = DefinedDynamicSymbols(std::string(QV_BIN_DIR) + "/automat.so", &error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(symbols, std::set<std::string>({"_DllInit", "_GetModuleVersion", "_ServiceFunction"}));
}

TEST(AutomatExports, DllInitKeepsTheLogAndGivesItBack) {
  AutomatHost h;
  ASSERT_TRUE(h.Load()) << h.error;
  ProgramFolder scratch;
  TLogFile log((scratch.path + "/quorvex.log").c_str());
  EXPECT_EQ(h.DllInit(&log), &log);
  // The analysis runs with the log in hand and answers as without it.
  auto t = FibreTrace(StandardLink());
  EXPECT_EQ(h.Service(2, t.get()), 1);
  EXPECT_EQ(h.DllInit(nullptr), nullptr);
}

// The version text stays empty: one zero byte is all there is to copy.
TEST(AutomatExports, ModuleVersionOfAnEmptyText) {
  AutomatHost h;
  ASSERT_TRUE(h.Load()) << h.error;
  EXPECT_EQ(h.GetModuleVersion(nullptr, 0), 1);
  EXPECT_EQ(h.GetModuleVersion(nullptr, 100), 1);
  struct Case {
    int32_t size;
    int32_t result;
    int written;
  };
  const Case cases[] = {{8, 1, 1}, {1, 1, 1}, {0, 0, 0}, {-5, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("size " + std::to_string(c.size));
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(h.GetModuleVersion(buffer, c.size), c.result);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(buffer[i], i < c.written ? '\0' : 'x') << "byte " << i;
  }
}

// Codes 1, 2, 4, 5 and 6 answer 1; code 3 the read of the thresholds file (none here); 0 and
// every code above 6 answer 0 and leave the trace as it was.
TEST(AutomatServices, EveryCodeAnswersAsTheProgramExpects) {
  ProgramFolder folder;  // no ThresH.ini
  AutomatHost h;
  ASSERT_TRUE(h.Load(folder.path)) << h.error;
  struct Case {
    int code;
    int result;
    bool touches;
  };
  const Case cases[] = {{0, 0, false}, {1, 1, true},  {2, 1, true},   {3, 0, false},  {4, 1, true},
                        {5, 1, true},  {6, 1, false}, {7, 0, false},  {8, 0, false},  {255, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("service " + std::to_string(c.code));
    auto t = FibreTrace(StandardLink());
    const auto before = Image(*t);
    TTH th;
    th.THLoss = 0.77;
    EXPECT_EQ(h.Service(c.code, t.get(), 0, &th), c.result);
    if (c.touches) {
      EXPECT_NE(Image(*t), before);
      ASSERT_GE(t->KeyEvents->TNKE, 1);
      EXPECT_TRUE(t->KeyEvents->events.Get(t->KeyEvents->TNKE - 1)->IsEndCode());
    } else {
      EXPECT_EQ(Image(*t), before);
    }
    EXPECT_EQ(th.THLoss, 0.77);  // only service 3 may write it, and it found no file
  }
}

// A request without a trace cannot be served: 0, not a crash.
TEST(AutomatServices, NoRequestOrNoTraceAnswersZero) {
  AutomatHost h;
  ASSERT_TRUE(h.Load()) << h.error;
  short argument = 0;
  for (int code = 0; code < 8; ++code) {
    SCOPED_TRACE("service " + std::to_string(code));
    EXPECT_EQ(h.ServiceFunction(static_cast<unsigned char>(code), &argument, nullptr), 0);
    TTH th;
    EXPECT_EQ(h.Service(code, nullptr, 0, &th), 0);
  }
  // Service 6 without its event index, service 3 without a thresholds object.
  auto t = FibreTrace(StandardLink());
  TAutoData request;
  request.trace = t.get();
  EXPECT_EQ(h.ServiceFunction(6, nullptr, &request), 0);
  EXPECT_EQ(h.Service(3, t.get(), 0, nullptr), 0);
}

// Service 3 reads the section of the trace's optical module from the ThresH.ini beside the
// module, whatever the current folder holds; the caller's object keeps its file name.
TEST(AutomatServices, Service3ReadsTheThresholdsBesideTheModule) {
  ProgramFolder folder;
  folder.WriteThresholds(
      "[other]\nTHLoss=9\n[SM-1550]\nTHLoss=0.35\nTHRef=-52.5\nTHEnd=4.5\nEvent=0.03\ndBkm=0.3\npolar=0.2\n"
      "RefSat=-0.5\nMinPin=12\n");
  ProgramFolder elsewhere;
  elsewhere.WriteThresholds("[SM-1550]\nTHLoss=7\n");
  AutomatHost h;
  ASSERT_TRUE(h.Load(folder.path)) << h.error;
  auto t = FibreTrace(StandardLink());
  const auto before = Image(*t);
  TTH th;
  {
    InFolder cwd(elsewhere.path);
    EXPECT_EQ(h.Service(3, t.get(), 0, &th), 1);
  }
  EXPECT_DOUBLE_EQ(th.THLoss, 0.35);
  EXPECT_DOUBLE_EQ(th.THRef, -52.5);
  EXPECT_DOUBLE_EQ(th.THEnd, 4.5);
  EXPECT_DOUBLE_EQ(th.Event, 0.03);
  EXPECT_DOUBLE_EQ(th.dBkm, 0.3);
  EXPECT_DOUBLE_EQ(th.polar, 0.2);
  EXPECT_DOUBLE_EQ(th.RefSat, -0.5);
  EXPECT_EQ(th.MinPin, 12);
  EXPECT_EQ(std::string(th.FileName.c_str()), "ThresH.ini");
  EXPECT_EQ(Image(*t), before);

  // A file named with its folder is read where it is.
  TTH named((elsewhere.path + "/ThresH.ini").c_str());
  EXPECT_EQ(h.Service(3, t.get(), 0, &named), 1);
  EXPECT_DOUBLE_EQ(named.THLoss, 7);
  EXPECT_DOUBLE_EQ(named.THRef, -60);  // absent key: the value it had
}

// Without a readable file service 3 answers 0 and leaves the caller's thresholds as they were,
// also when the current folder holds a ThresH.ini.
TEST(AutomatServices, Service3WithAnUnreadableThresholdsFileAnswersZero) {
  ProgramFolder folder;
  ProgramFolder elsewhere;
  elsewhere.WriteThresholds(kStrictThresholds);
  AutomatHost h;
  ASSERT_TRUE(h.Load(folder.path)) << h.error;
  auto t = FibreTrace(StandardLink());
  struct Case {
    std::string name;
  };
  const Case cases[] = {{""}, {elsewhere.path + "/missing.ini"}, {folder.path}};  // "": the bare default
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTH th(c.name.empty() ? nullptr : c.name.c_str());
    th.THLoss = 0.6;
    InFolder cwd(elsewhere.path);
    EXPECT_EQ(h.Service(3, t.get(), 0, &th), 0);
    EXPECT_DOUBLE_EQ(th.THLoss, 0.6);
    EXPECT_DOUBLE_EQ(th.THRef, -60);
  }
}

int CountEvents(AutomatHost& h, int code) {
  auto t = FibreTrace(StandardLink());
  EXPECT_EQ(h.Service(code, t.get()), 1);
  return t->KeyEvents->TNKE;
}

// Services 1 and 4 analyse with the thresholds of the file beside the module: with a loss
// threshold of 2 dB and a reflection threshold of -20 dB neither the splice nor the connector
// is reported. A file in the current folder is not looked at.
TEST(AutomatServices, Services1And4UseTheThresholdsFileOfTheProgramFolder) {
  ProgramFolder strict;
  strict.WriteThresholds(kStrictThresholds);
  ProgramFolder plain;
  AutomatHost h;
  ASSERT_TRUE(h.Load(strict.path)) << h.error;
  EXPECT_EQ(CountEvents(h, 1), 2);  // launch and end
  AutomatHost defaults;
  ASSERT_TRUE(defaults.Load(plain.path)) << defaults.error;
  {
    InFolder cwd(strict.path);
    EXPECT_EQ(CountEvents(defaults, 1), 4);  // launch, splice, connector, end
  }
}

// Service 4: the thresholds of the trace, no launch event: nothing is reported at the start of
// the fibre, and the table ends with the fibre end.
TEST(AutomatServices, Service4WritesNoLaunchEvent) {
  ProgramFolder strict;
  strict.WriteThresholds(kStrictThresholds);
  AutomatHost h;
  ASSERT_TRUE(h.Load(strict.path)) << h.error;
  auto t = FibreTrace(StandardLink());
  ASSERT_EQ(h.Service(4, t.get()), 1);
  const TSorBlockKeyEvents* k = t->KeyEvents;
  ASSERT_GE(k->TNKE, 1);
  for (int i = 0; i < k->TNKE; ++i) EXPECT_GT(t->TimeToDistance(k->events.Get(i)->EPT), 0.1) << "event " << i;
  EXPECT_EQ(Code(k->events.Get(k->TNKE - 1)).substr(1), "E9999");
  EXPECT_NEAR(t->TimeToDistance(k->events.Get(k->TNKE - 1)->EPT), 10.0, 0.03);
}

// The key events this module hangs on the caller's trace stay usable after the module is
// closed: it stays mapped (its objects' functions are its code).
TEST(AutomatServices, TheTraceOutlivesTheModule) {
  ProgramFolder folder;
  auto t = FibreTrace(StandardLink());
  {
    AutomatHost h;
    ASSERT_TRUE(h.Load(folder.path)) << h.error;
    ASSERT_EQ(h.Service(2, t.get()), 1);
    h.Unload();
  }
  ASSERT_EQ(t->KeyEvents->TNKE, 4);
  TSorData copy;
  copy.Assign(*t);
  EXPECT_EQ(Image(copy), Image(*t));
  // Closed but still mapped: asking for it without loading finds it.
  void* still = dlopen((folder.path + "/automat.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(still, nullptr);
  if (still) dlclose(still);
  t.reset();  // frees the module's key events through the module's code
}

}  // namespace
