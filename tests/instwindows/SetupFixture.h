#pragma once
// A fixture program folder for the set-up windows: Model.ini naming a model parameter file of
// the test's own (four ranges, three cycles, four pulses, four counts, four times), an
// instrument object on that folder with a unit of the test's wavelengths, thresholds in
// ThresH.ini there, and the scripted measurement module's service entry, so that the
// estimates go through the instrument object (and its module lock) to a module that answers
// what the test scripted.
#include <gtest/gtest.h>

#include <QDialog>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/config/TTH.h"
#include "instrument/TUnitOTDR.h"
#include "instrument/TXKMDevInfo.h"
#include "instrument/otdr/TOTDR.h"
#include "platform/DynamicLibrary.h"
#include "tests/support/OtherUser.h"
#include "tests/support/TempDir.h"
#include "ui/TPrompter.h"

namespace instwin_test {

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The expected file of the golden folder; a missing one is written from `text` and the
// test fails, so that a new golden file is looked at before it is kept.
inline void ExpectGolden(const std::string& name, const std::string& text) {
  std::string path = std::string(QV_GOLDEN) + "/" + name;
  if (!std::filesystem::exists(path)) {
    std::filesystem::create_directories(QV_GOLDEN);
    std::ofstream(path, std::ios::binary) << text;
    ADD_FAILURE() << "golden file written, check it: " << path;
    return;
  }
  EXPECT_EQ(ReadText(path), text) << name;
}

constexpr const char* kModelFile =
    "[Model]\r\nNomTakt=10\r\n"
    "[Lmax]\r\nIniLm=1\r\nNLm=4\r\nLbeg=0\r\nLend=5\r\n"
    "Label0=1\r\nValue0=10000\r\nDiskret0=4\r\n"
    "Label1=5\r\nValue1=50000\r\nDiskret1=5\r\n"
    "Label2=20\r\nValue2=200000\r\nDiskret2=4\r\n"
    "Label3=60\r\nValue3=600000\r\nDiskret3=6\r\n"
    "[Cikl]\r\nIniCM=0\r\nNCM=3\r\n"
    "Label0=1\r\nSerial0=1\r\nTakt0=1\r\nLmin0=0\r\nLmax0=60000\r\n"
    "Label1=2\r\nSerial1=1\r\nTakt1=2\r\nLmin1=0\r\nLmax1=250000\r\n"
    "Label2=4\r\nSerial2=2\r\nTakt2=8\r\nLmin2=100000\r\nLmax2=700000\r\n"
    "[Pulse]\r\nIniTP=1\r\nNTP=4\r\n"
    "Label0=10\r\nValue0=10\r\nLabel1=100\r\nValue1=100\r\nLabel2=1000\r\nValue2=1000\r\nLabel3=10000\r\nValue3=10000\r\n"
    "[Average]\r\nIniFlag=0\r\nIniAVR=1\r\nScaleAVR=1000\r\nNAVR=4\r\nAVR0=1\r\nAVR1=2\r\nAVR2=4\r\nAVR3=8\r\n"
    "IniTime=0\r\nNTime=4\r\nTime0=5\r\nTime1=15\r\nTime2=30\r\nTime3=180\r\n"
    "[Index]\r\nIndex=1.4682\r\nBC=-79.5\r\n"
    "[Flags]\r\nHW_Filter=1\r\nlowPower=0\r\n";

// A unit of the given modules' longest ranges (km); longest pulse 1000 ns, ratio 10.
inline void MakeUnit(TUnitOTDR& unit, const char* id, const std::vector<int>& lmax) {
  unit.SetModuleCount(static_cast<std::int16_t>(lmax.size()));
  unit.ID = id;
  for (size_t i = 0; i < lmax.size(); ++i) {
    TUnitModule& m = unit.Modules[i];
    m.NW = static_cast<std::uint16_t>(1310 + 240 * i);
    m.Tmax = 1000;
    m.Qmin = 10;
    m.Lmax = static_cast<std::uint16_t>(lmax[i]);
  }
  unit.CurModule = 0;
}

class SetupFolder : public ::testing::Test {
public:
  // model: the instrument's model number; ids and lmax: its unit.
  void Make(int model, const char* id, const std::vector<int>& lmax, const char* modelFile = kModelFile) {
    std::string m = std::to_string(model);
    Write("Model.ini", "[ACTUAL]\r\nMODEL=" + m + "\r\n[" + m +
                           "]\r\nFDLL=measure.so\r\nFILE=model.ini\r\nFINILAS=device.ini\r\nFMEAS=meas.ini\r\n"
                           "FAUMEAS=auto.ini\r\n");
    Write("model.ini", modelFile);
    otdr = std::make_unique<TOTDR>(dir.Path().string());
    MakeUnit(*otdr->OwnUnit, id, lmax);
    std::strncpy(otdr->DevInfo->MeasFile, otdr->MeasFile.c_str(), sizeof otdr->DevInfo->MeasFile - 1);
    thresholds = std::make_unique<TTH>(Path("ThresH.ini").c_str());
    otdr->Thresholds = thresholds.get();
    ASSERT_TRUE(module.Open(std::string(QV_FAKE_MODULES) + "/script_measure.so"));
    otdr->Entries.ServiceFunction = reinterpret_cast<TDeviceServiceFn>(module.Symbol("_ServiceFunction"));
    set = reinterpret_cast<void (*)(const char*, long)>(module.Symbol("_FakeSet"));
    get = reinterpret_cast<long (*)(const char*)>(module.Symbol("_FakeGet"));
    ASSERT_TRUE(otdr->Entries.ServiceFunction && set && get);
    Script(0, 0, 0, 0);
  }
  // What the module answers: services 8 and 15 answered (non-zero) and their values.
  void Script(long svc8, long ms, long svc15, long count) {
    set("svc8", svc8);
    set("svc8.ms", ms);
    set("svc15", svc15);
    set("svc15.count", count);
    set("svc15.in", -1);
  }
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(dir.File(name), std::ios::binary | std::ios::trunc) << text;
  }
  std::string Path(const std::string& name) const { return dir.File(name); }
  std::string Read(const std::string& name) const { return ReadText(dir.File(name)); }
  bool Exists(const std::string& name) const { return std::filesystem::exists(dir.File(name)); }

  // Hands the program folder and its files to the user a test child runs as (a user who is
  // not root, tests/support/OtherUser.h), with a device parameter file of `text` that this
  // user may not read (mode 000).
  void UnreadableDeviceFile(const std::string& text) {
    Write("device.ini", text);
    other_user::GiveFolder(dir.Path());
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
      ASSERT_EQ(::chown(entry.path().c_str(), other_user::ChildUid(), other_user::ChildGid()), 0);
    ASSERT_EQ(::chmod(Path("device.ini").c_str(), 0), 0);
  }
  // What a window run in a test child said and how it closed, as one small number: 1 when it
  // closed with OK, plus 10 for each box of text 3103 captioned 3001 (a save refused for want
  // of permission), plus 100 when any other box showed.
  int Said(const QDialog& window) const {
    int refused = 0, other = 0;
    for (const TPromptRequest& r : prompter.requests) {
      if (r.text == "Error writing file: no write permissions." && r.caption == "Error!") ++refused;
      else ++other;
    }
    return (other ? 100 : 0) + 10 * std::min(refused, 9) + (window.result() == QDialog::Accepted ? 1 : 0);
  }

  TTempDir dir;
  std::unique_ptr<TOTDR> otdr;
  std::unique_ptr<TTH> thresholds;
  DynamicLibrary module;
  void (*set)(const char*, long) = nullptr;
  long (*get)(const char*) = nullptr;
  TRecordingPrompter prompter;
};

}  // namespace instwin_test
