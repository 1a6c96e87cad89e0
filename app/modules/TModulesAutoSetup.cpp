// The automatic measurement set-up of TModules: one or two short probe measurements, each
// analysed to find the far end of the fibre, and from its distance the range, pulse width
// and averaging of the real measurement, written as the instrument's measurement parameter
// file (FMEAS) that the measurement module reads before the next pass.
#include "app/modules/TModules.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "core/system/TLogFile.h"
#include "core/sor/TSorBlockFixedParameters.h"
#include "core/sor/TSorBlockGeneralParameters.h"
#include "core/sor/TSorBlockXKMParameters.h"
#include "core/sor/TSorData.h"
#include "instrument/TArrayParameters.h"
#include "instrument/TParametersMF.h"
#include "instrument/TUnitOTDR.h"
#include "instrument/TXKMDevInfo.h"
#include "instrument/otdr/TOTDR.h"
#include "plugin/TAutoData.h"
#include "platform/ProgramFolder.h"

namespace {

bool IsMultimode(const TUnitOTDR* unit) { return unit && unit->ID.Length() > 0 && unit->ID.c_str()[0] == 'M'; }
bool IsSingleMode(const TUnitOTDR* unit) { return unit && unit->ID.Length() > 0 && unit->ID.c_str()[0] == 'S'; }

// The FMEAS path of the device record; "" without one.
std::string MeasFileOf(const TOTDR* device) {
  return device && device->DevInfo ? std::string(device->DevInfo->MeasFile) : std::string();
}

void WriteSet(const TParametersMF& set, const TOTDR* device) {
  std::string path = MeasFileOf(device);
  if (path.empty()) {
    if (g_Log) g_Log->Error('M', "automatic set-up:", "no measurement parameter file");
    return;
  }
  if (set.WriteFile(path.c_str()) != 0 && g_Log) g_Log->Error('M', "cannot write measurement parameters:", path.c_str());
}

// The probe's end: the first key event after the first one whose code marks an end, or else
// the last event; -1 when the probe has no event after index 0.
int ExaminedEvent(const TSorData& probe, bool& found) {
  found = false;
  if (!probe.KeyEvents) return -1;
  int count = probe.KeyEvents->events.Count();
  if (count < 2) return -1;
  for (int i = 1; i < count; ++i)
    if (probe.KeyEvents->events.Get(i)->IsEndCode()) {
      found = true;
      return i;
    }
  return count - 1;
}

}  // namespace

int TModules::AutoSetupApply() {
  TOTDR* device = FAutoDevice;
  // The program's copy of the unit: the main window selects each wavelength's module there.
  TUnitOTDR* unit = device ? device->OwnUnit : nullptr;
  if (!unit) return 0;
  TArrayParameters table(device->Model, device->ModelFile.c_str());
  table.SelectRange(FAutoRange, 1);
  table.L1 = 0;
  table.L2 = FAutoRange;
  table.SelectCikl(static_cast<int>(FAutoCikl), 0);
  table.SelectPulse(FAutoPulse);
  // The chosen averaging is a count: a model file that averages by time (IniFlag 1) must
  // not turn it into a time.
  table.TimeFlag = static_cast<std::int16_t>(FAutoIniFlag);
  table.SelectAverages(FAutoAverages);
  table.ScaleAVR = table.DefaultScaleAVR();
  table.SetDefaultFlags();
  FAutoSet.Fill(table, *unit);
  WriteSet(FAutoSet, device);
  return 0;
}

void TModules::AutoSetupTake() {
  FAutoRange = FAutoSet.Lmax;
  FAutoPulse = FAutoSet.Pulse;
  FAutoAverages = FAutoSet.AVR;
}

int TModules::AutoSetupProbe(const char* suffix, bool at1550) {
  TOTDR* device = FAutoDevice;
  TUnitOTDR* unit = device ? device->OwnUnit : nullptr;
  if (!unit) return 0;
  TArrayParameters table(device->Model, device->ModelFile.c_str());
  table.ReadMeasSection(device->AutoMeasFile.c_str(), suffix);
  if (IsMultimode(unit)) table.SelectPulse(300);
  if (at1550)
    FAutoSet.FillForWavelength(table, *unit, 1550);
  else
    FAutoSet.Fill(table, *unit);
  WriteSet(FAutoSet, device);
  AutoSetupTake();
  return 1;
}

std::string TModules::ProbeFolder() const {
  // The program folder when it may be written, else the temporary folder.
  if (!programFolder.empty() && ::access(programFolder.c_str(), W_OK) == 0) return programFolder;
  std::error_code error;
  std::filesystem::path tmp = std::filesystem::temp_directory_path(error);
  return error ? std::string("/tmp/") : tmp.string() + "/";
}

int TModules::AutoSetup(TOTDR* device, int mode) {
  int result = 0;
  switch (mode) {
    case 1: {
      FAutoDevice = device;
      // After a failed level check the current module probes, not the 1550 nm one.
      AutoSetupProbe("", FAutoAverages != -5);
      result = 1;
      break;
    }
    case 5:
      FAutoRange = -1;
      FAutoPulse = -1;
      FAutoAverages = -1;
      FAutoCikl = -1;
      break;
    case 6:
      FAutoRange = 5;
      FAutoCikl = 9999;
      FAutoPulse = 90;
      FAutoIniFlag = 0;
      FAutoAverages = 1;
      AutoSetupApply();
      break;
    case 3:
      if (FAutoRange >= 0 && FAutoPulse >= 0 && FAutoDevice) {
        if (FAutoDevice->Trace && FAutoDevice->Trace->XKMParams) FAutoDevice->Trace->XKMParams->SetFlagBit11(1);
        AutoSetupApply();
      }
      break;
    default:
      break;
  }
  FAutoStep = 0;
  return result;
}

int TModules::AutoSetup(TSorData* probe, int mode) {
  if (mode == 6) return AutoSetup(FAutoDevice, 6);
  if (mode != 0) return AutoSetup(static_cast<TOTDR*>(nullptr), mode);
  if (!FAutoDevice || !probe) {
    FAutoStep = 0;
    return 0;
  }
  TUnitOTDR* unit = FAutoDevice->OwnUnit;
  const bool multimode = IsMultimode(unit);

  // The thresholds the probe is analysed with.
  if (probe->FxdParams) {
    probe->FxdParams->SetEndThreshold(6.0);
    probe->FxdParams->SetReflectionThreshold(-50.0);
    probe->FxdParams->SetLossThreshold(0.1);
  }
  if (probe->XKMParams) probe->XKMParams->SetCT(0.25);
  TAutoData request;
  request.trace = probe;
  CallAuto(2, &request, 0);

  // Kept for a look at what the set-up saw; each set-up overwrites it.
  std::string name = FolderFile(ProbeFolder(), "auto" + std::to_string(FAutoStep) + ".sor");
  if (probe->SaveToFile(name.c_str(), "wb") != 0 && g_Log) g_Log->Error('M', "cannot write probe trace:", name.c_str());

  bool found = false;
  // Distances need the fixed and general parameters: a probe without them has no end.
  int examined = probe->FxdParams && probe->GenParams ? ExaminedEvent(*probe, found) : -1;
  if (examined >= 0) {
    const TSorBlockKeyEvents1E& e = *probe->KeyEvents->events.Get(examined);
    if (IsSingleMode(unit) && ((e.EC.Length() > 1 && e.EC.c_str()[1] == 'O') || e.GetAttenuation() > 0.5)) found = false;
    if (!found && FAutoStep == 0 && probe->DataPts) {
      const double bottom = probe->GetBottomLevel() + 1.0;
      int32_t i = 30;
      const int32_t last = probe->DataPts->TNDP - 3;
      while (i < last && !(probe->GetLevel(i) < bottom && probe->GetLevel(i + 1) < bottom)) ++i;
      if (probe->PointToDistance(i) < 30.0) found = true;
    }
  }

  if (!found) {
    if (FAutoStep == 0) {
      AutoSetupProbe("1", true);
      FAutoStep = 1;
      return 1;
    }
    AutoSetupProbe("2", false);
    FAutoStep = 0;
    return 0;
  }

  double L = probe->TimeToDistance(probe->KeyEvents->events.Get(examined)->EPT) * 1.6;
  if (FAutoStep == 0) {
    ChooseFromFirstProbe(L, multimode);
  } else {
    ChooseFromSecondProbe(L, multimode);
  }
  AutoSetupApply();
  FAutoStep = 0;
  return 0;
}

void TModules::ChooseFromFirstProbe(double L, bool multimode) {
  static const struct {
    double below, range;
    int averages;
  } kRanges[] = {{2, 2, 4}, {5, 5, 4}, {10, 10, 4}, {20, 20, 4}, {40, 40, 4}, {80, 80, 8}, {120, 120, 8}, {160, 160, 16}};
  FAutoRange = 240;
  FAutoAverages = 32;
  for (const auto& row : kRanges)
    if (L < row.below) {
      FAutoRange = row.range;
      FAutoAverages = row.averages;
      break;
    }
  L *= 0.5;
  if (L < 5)
    FAutoPulse = 30;
  else if (L < 20)
    FAutoPulse = multimode ? 100 : 40;
  else if (L <= 40)
    FAutoPulse = 300;
  else
    FAutoPulse = 10000;
  FAutoIniFlag = 0;
  FAutoCikl = 0;
  if (multimode) {
    if (L > 3.5 && L < 10) FAutoPulse = 100;
    if (FAutoRange > 80) FAutoRange = 80;
    if (FAutoPulse > 1000) FAutoPulse = 1000;
  }
}

void TModules::ChooseFromSecondProbe(double L, bool multimode) {
  L *= 0.5;
  FAutoPulse = L < 60 ? 3000 : L < 160 ? 10000 : 20000;
  FAutoRange = 160;
  FAutoIniFlag = 0;
  FAutoAverages = 32;
  FAutoCikl = 0;
  if (multimode) {
    if (FAutoRange > 80) FAutoRange = 80;
    if (FAutoPulse > 1000) FAutoPulse = 1000;
  }
}

int TModules::CheckSetupLevel(TSorData* probe) {
  if (!probe || !probe->FxdParams || !probe->GenParams) return 1;
  if (probe->FxdParams->GetPulseWidthAtTime(0) != 300) return 1;
  double cal = 0;
  if (TUnitOTDR* unit = FAutoDevice ? FAutoDevice->OwnUnit : nullptr)
    for (int i = 0; unit->Modules && i < unit->TL; ++i)
      if (unit->Modules[i].NW == probe->GenParams->NW) cal = unit->Modules[i].P1;
  const double expected = 5 * std::log10(0.3) - cal - 0.5;
  const double actual = probe->GetLevelAtDistance(0.15, 1);
  if (expected > actual && expected - actual > 0.85) {
    FAutoAverages = -5;
    return 0;
  }
  return 1;
}
