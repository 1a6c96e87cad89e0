// The measurement thread with a real measurement module: qnprobe.so (or ztqprobe.so) bound in
// place of the scripted module, the simulated QN-4 (or ZTQ) behind an in-memory port, and a
// pass that the module ends with an error shown to the user.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "MeasureFixture.h"
#include "core/sor/TSorData.h"
#include "core/sor/TSorFile.h"
#include "core/config/TIni.h"
#include "instrument/TParametersMF.h"
#include "instrument/TXKMDevInfo.h"
#include "sim/MemoryPort.h"
#include "sim/Qn4Device.h"
#include "sim/ZtqDevice.h"
#include "ui/TPrompter.h"

using namespace measure_test;

namespace {

// The module and device type of each simulated instrument of the text-command family.
template <class Device>
struct Family;
template <>
struct Family<TQn4Device> {
  static constexpr const char* kModule = "qnprobe.so";
  static constexpr int kType = 720;
};
template <>
struct Family<TZtqDevice> {
  static constexpr const char* kModule = "ztqprobe.so";
  static constexpr int kType = 730;
};

template <class Device>
class TextInstrumentRun : public MeasureFixture {
public:
  using Kind = Family<Device>;
  void SetUp() override {
    MeasureFixture::SetUp();
    if (HasFatalFailure()) return;
    std::filesystem::copy_file(std::string(QV_BIN_DIR) + "/" + Kind::kModule, Path(Kind::kModule),
                               std::filesystem::copy_options::overwrite_existing);
    port.SetParams("memory", 115200, 300);
    ASSERT_EQ(port.Open(), 0);
  }
  void TearDown() override {
    // The connection's own port goes back before the instrument object frees it.
    if (scripted) otdr->Port = scripted;
    MeasureFixture::TearDown();
  }

  // The instrument object now drives the instrument: its module bound, attached on the
  // in-memory port, and prepared for an averaged pass with a parameter set that fits it.
  void Bind() {
    otdr->DllName = Kind::kModule;
    ASSERT_TRUE(otdr->LoadMeasurementModule());
    scripted = otdr->Port;
    otdr->Port = &port;
    otdr->DevInfo->DevType = Kind::kType;
    const std::string meas = Path("qnmeas.ini");
    std::memset(otdr->DevInfo->MeasFile, 0, sizeof otdr->DevInfo->MeasFile);
    std::strncpy(otdr->DevInfo->MeasFile, meas.c_str(), sizeof otdr->DevInfo->MeasFile - 1);
    ASSERT_EQ(otdr->Entries.InitDevice(otdr->Port, otdr->DevInfo), 0);
    TParametersMF set;
    set.Model = Kind::kType;
    set.Unit = "SMD/1310/1550";
    set.GI = 1.475;
    set.Lmax = 5;
    set.LmaxNs = 50000;
    set.L2 = 50000;
    set.Serial = 1;
    set.Takt = 2;
    set.Sum = 1;
    set.Pulse = 100;
    set.PulseNs = 100;
    set.AVR = 1;
    set.ScaleAVR = 4096;
    set.TimeS = 10;
    delete set.Flags;
    set.Flags = new TIniSection("Flags");
    set.Flags->WriteInteger("DataMode", 2);
    ASSERT_EQ(set.WriteFile(meas.c_str()), 0);
    otdr->Averaging = 1;
    ASSERT_TRUE(otdr->InitMeasure());
  }

  void ExpectDividerOfZeroShownAsAnError() {
    device.DividerA = 0;
    Bind();
    if (HasFatalFailure()) return;
    TMeasure* run = Start();
    ASSERT_TRUE(Finish(run));
    ASSERT_EQ(prompter.requests.size(), 1u);
    EXPECT_EQ(prompter.requests[0].text, "Code: 18");
    EXPECT_EQ(prompter.requests[0].caption, "Error!");
    EXPECT_EQ(prompter.requests[0].icon, TPromptIcon::Error);
    EXPECT_EQ(run->Displays, 0);
    EXPECT_EQ(Entry(0).DataPts->TNDP, 0);
  }

  void ExpectAUsableDividerMeasures() {
    Bind();
    if (HasFatalFailure()) return;
    TMeasure* run = Start();
    ASSERT_TRUE(Finish(run));
    EXPECT_TRUE(prompter.requests.empty());
    EXPECT_GE(run->Displays, 1);
    ASSERT_EQ(Entry(0).DataPts->TNDP, 2000);
    EXPECT_NEAR(Entry(0).GetLevel(500), device.LevelAt(500), 0.0015);
    EXPECT_TRUE(std::filesystem::exists(Path("meas.sor")));
  }

  Device device;
  TMemoryPort port{device};
  TPort* scripted = nullptr;
};

using MeasureQn4 = TextInstrumentRun<TQn4Device>;
using MeasureZtq = TextInstrumentRun<TZtqDevice>;

}  // namespace

// An instrument that answers the set-up with a divider of 0: the pass ends with error 18 in
// the error box (the end of the pass then runs as after any step error), and no data is shown.
TEST_F(MeasureQn4, DividerOfZeroIsShownAsAnError) { ExpectDividerOfZeroShownAsAnError(); }

// The same instrument with a usable divider: one pass measures the fibre and shows no error.
TEST_F(MeasureQn4, AUsableDividerMeasures) { ExpectAUsableDividerMeasures(); }

// The ZTQ answers its set-up the same way.
TEST_F(MeasureZtq, DividerOfZeroIsShownAsAnError) { ExpectDividerOfZeroShownAsAnError(); }

TEST_F(MeasureZtq, AUsableDividerMeasures) { ExpectAUsableDividerMeasures(); }
