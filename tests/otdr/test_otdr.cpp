// The instrument object's own operations: construction from Model.ini and
// unit.ini, the entry points when unbound, and the measurement calls once connected.
#include <gtest/gtest.h>

#include "OtdrFixture.h"
#include "core/sor/TSorBlockGeneralParameters.h"
#include "core/sor/TSorBlockSupplierParameters.h"
#include "core/sor/TSorData.h"
#include "instrument/TRangeView.h"
#include "instrument/TUnitOTDR.h"
#include "instrument/TXKMDevInfo.h"

using namespace otdr_test;

// Drives a TOTDR built from a folder and the fixture's modules. Some tests leave it unbound, and
// those that go on to measure call InstallDefaults first and connect it through Run. Values put
// into measure by Set and SetText come back as results of the later calls, and Get reads what
// those calls handed over. The constructor itself reads the ini files, so a test has to write them
// before it creates the object.
class Otdr : public OtdrFolder {};

TEST_F(Otdr, ConstructionWithoutSettings) {
  TOTDR otdr(Folder(), modules.get());
  EXPECT_EQ(otdr.Model, 500);
  EXPECT_EQ(otdr.DeviceKind, -1);
  EXPECT_EQ(otdr.ErrorByte, 0);
  EXPECT_EQ(otdr.GetConnectionState(), 0);
  EXPECT_EQ(otdr.ModelIniPath, (Folder() + "Model.ini").c_str());
  EXPECT_EQ(otdr.UnitIniPath, (Folder() + "unit.ini").c_str());
  // With no model settings the measurement file has no name, and the path is then the bare folder,
  // not an empty text. FileType is not a path and stays empty.
  EXPECT_EQ(otdr.MeasFile, Folder().c_str());
  EXPECT_EQ(otdr.FileType, "");
  EXPECT_EQ(otdr.OwnUnit->ID, "Unit?");
  EXPECT_EQ(otdr.DevInfo->StartAddress, 256);
  EXPECT_EQ(otdr.View->PointCount, 500);
  EXPECT_TRUE(otdr.IsFastMode());
  EXPECT_EQ(otdr.Port, nullptr);
  EXPECT_EQ(otdr.SoftwareRevision, "");
}

TEST_F(Otdr, ConstructionReadsModelIniAndUnitIni) {
  InstallDefaults();
  WriteFile("Model.ini", ModelIni(300));
  WriteFile("unit.ini", "[Unit]\r\nID=SMD/1.31/1.55\r\nOMSN=9\r\nTL=2\r\n");
  TOTDR otdr(Folder(), modules.get());
  EXPECT_EQ(otdr.Model, 300);
  EXPECT_EQ(otdr.DllFile, Path("measure.so").c_str());
  EXPECT_EQ(otdr.DllName, "measure.so");
  EXPECT_EQ(otdr.DspFile, Path("zd300.dsp").c_str());
  EXPECT_EQ(otdr.FileType, "EXE");
  EXPECT_EQ(otdr.ModelFile, Path("model300.ini").c_str());
  EXPECT_EQ(otdr.DeviceFile, Path("device300.ini").c_str());
  EXPECT_EQ(otdr.MeasFile, Path("meas300.ini").c_str());
  EXPECT_EQ(otdr.AutoMeasFile, Path("auto300.ini").c_str());
  EXPECT_EQ(otdr.OwnUnit->ID, "SMD/1.31/1.55");
  EXPECT_EQ(otdr.OwnUnit->TL, 2);
  // An unreadable file changes nothing.
  EXPECT_FALSE(otdr.ReadModelIni(Path("absent.ini").c_str()));
  EXPECT_EQ(otdr.Model, 300);
  // A model without a section: empty names, the folder itself.
  WriteFile("Model.ini", "[ACTUAL]\r\nMODEL=777\r\n");
  // Reading again on the same object must also drop the names of model 300: MeasFile pointed at
  // meas300.ini and falls back to the folder.
  EXPECT_TRUE(otdr.ReadModelIni(otdr.ModelIniPath.c_str()));
  EXPECT_EQ(otdr.Model, 777);
  EXPECT_EQ(otdr.MeasFile, Folder().c_str());
}

TEST_F(Otdr, UnboundEntryPoints) {
  TOTDR otdr(Folder(), modules.get());
  int state = 1;
  // Each entry point has its own failure value: 4 from Connect, 24 from GetDevInfo and MeasStep,
  // but 0 from ServiceFunction. For MeasStep 0 means success, so callers cannot share one check.
  EXPECT_EQ(otdr.Connect("ttyS0", 9600, 800), 4);
  EXPECT_EQ(otdr.GetDevInfo(), 24);
  EXPECT_EQ(otdr.MeasStep(&state), 24);
  EXPECT_EQ(otdr.ServiceFunction(8, &state, nullptr), 0);
  EXPECT_FALSE(otdr.InitMeasure());
  EXPECT_EQ(otdr.GetModuleUnit(), nullptr);
  otdr.ClosePort();  // no port: nothing happens
  otdr.StopConnection();  // no thread: nothing happens
}

TEST_F(Otdr, MeasurementCallsOnceConnected) {
  InstallDefaults();
  measure.SetText("unit.id", "MMD/0.85/1.31");
  measure.Set("unit.wl1", 850);
  measure.Set("unit.wl2", 1310);
  TOTDR otdr(Folder(), modules.get());
  ASSERT_EQ(Run(otdr), 1);
  EXPECT_EQ(otdr.OwnUnit->TL, 2);
  EXPECT_STREQ(otdr.OwnUnit->CurrentModule()->Code, "MM");

  // Stale values are planted so that the resets by InitMeasure show: the stop request, SR and the
  // shift must all be cleared. Averaging has to reach the module as 1 and end fast mode, which a
  // new object starts in.
  otdr.StopRequest = 3;
  otdr.Averaging = 1;
  otdr.Trace->SupParams->SR = "old";
  otdr.Trace->SetShift(2.5);
  ASSERT_TRUE(otdr.InitMeasure());
  EXPECT_EQ(measure.Get("initmeasure.averaged"), 1);
  EXPECT_EQ(otdr.StopRequest, 0);
  EXPECT_EQ(otdr.Trace->GenParams->FT, 651);  // a multimode module
  EXPECT_EQ(otdr.Trace->SupParams->SR, "");
  EXPECT_EQ(otdr.Trace->GetShift(), 0);
  EXPECT_FALSE(otdr.IsFastMode());

  // The module's refusal of the parameter file is kept for the start of a measurement.
  measure.Set("initmeasure.result", 11);
  // A refused start leaves the stop request at 1, where a successful one clears it. The module's
  // 11 goes to InitMeasureError, not to ErrorByte, and the next successful call sets it back to 0.
  otdr.StopRequest = 1;
  EXPECT_FALSE(otdr.InitMeasure());
  EXPECT_EQ(otdr.InitMeasureError, 11);
  EXPECT_EQ(otdr.StopRequest, 1);
  EXPECT_EQ(otdr.ErrorByte, 0);
  measure.Set("initmeasure.result", 0);
  EXPECT_TRUE(otdr.InitMeasure());
  EXPECT_EQ(otdr.InitMeasureError, 0);

  // Each entry is a state and a result, used up by one MeasStep call: "4:0" sets state to 4 and
  // returns 0, and "2:19" below returns 19.
  measure.SetText("steps", "4:0,2:0,3:0,7:0");
  int state = 1;
  for (int expected : {4, 2, 3, 7}) {
    EXPECT_EQ(otdr.MeasStep(&state), 0);
    EXPECT_EQ(state, expected);
  }
  measure.SetText("steps", "2:19");
  EXPECT_EQ(otdr.MeasStep(&state), 19);

  // Estimates and power go straight through.
  measure.Set("svc8", 1);
  measure.Set("svc8.ms", 4500);
  int value = 0;
  EXPECT_EQ(otdr.ServiceFunction(8, &value, nullptr), 1);
  EXPECT_EQ(value, 4500);
  measure.Set("svc15", 1);
  measure.Set("svc15.count", 3);
  // For code 15 the value travels both ways: 60 goes in to the module, and the count 3 comes back
  // in the same variable.
  value = 60;
  EXPECT_EQ(otdr.ServiceFunction(15, &value, nullptr), 1);
  EXPECT_EQ(measure.Get("svc15.in"), 60);
  EXPECT_EQ(value, 3);
  EXPECT_EQ(otdr.ServiceFunction(14, &value, nullptr), 0);
  EXPECT_EQ(otdr.GetModuleUnit(), otdr.ModuleUnit);
}

TEST_F(Otdr, SingleModeModuleGivesFibreType652) {
  InstallDefaults();
  TOTDR otdr(Folder(), modules.get());
  ASSERT_EQ(Run(otdr), 1);
  // Planting 651 first proves that InitMeasure writes 652 itself and does not just keep what was
  // there.
  otdr.Trace->GenParams->FT = 651;
  ASSERT_TRUE(otdr.InitMeasure());
  EXPECT_EQ(otdr.Trace->GenParams->FT, 652);
}

TEST_F(Otdr, ConnectionResultTexts) {
  TOTDR otdr(Folder(), modules.get());
  const std::pair<int, const char*> cases[] = {
      {1, "Can't initialize hardware."},
      {2, "Can't load file.\nSome features are disabled."},
      {3, "Can't initialize this communication port.\nMay be in use by other application."},
      {4, "Error!"},
      {7, "Error!"},
      {-1, "Error!"},
  };
  for (const auto& [result, text] : cases) {
    otdr.SetConnectionResult(result);
    EXPECT_EQ(otdr.StatusText, text) << result;
  }
  // Result 6 is the one whose text depends on ErrorByte, so the byte must be set before the call
  // that composes the text. A 24 gives the plain sentence, while 9 is appended as an error code.
  otdr.ErrorByte = 24;
  otdr.SetConnectionResult(6);
  EXPECT_EQ(otdr.StatusText, "Can't initialize hardware.");
  otdr.ErrorByte = 9;
  otdr.SetConnectionResult(6);
  EXPECT_EQ(otdr.StatusText, "Can't initialize hardware.\nError code: 9.");
}
