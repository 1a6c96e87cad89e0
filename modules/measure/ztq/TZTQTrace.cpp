// The ZTQ side of a measurement that does not talk to the instrument: the parameter file,
// the chunk size asked for, the supplier fields with the band's thresholds, and the trace
// with the fixed group index and the ZTQ's level offset.
#include <cmath>
#include <cstring>

#include "core/config/TIni.h"
#include "core/sor/TSorData.h"
#include "instrument/TParametersMF.h"
#include "instrument/TUnitOTDR.h"
#include "modules/measure/common/MeasureErrors.h"
#include "modules/measure/ztq/TZTQ.h"

namespace {

std::uint16_t Thousandths(double x) { return static_cast<std::uint16_t>(std::trunc(x * 1000 + 0.5)); }

}  // namespace

int TZTQ::LoadMeasParams(TSorData* trace, bool fast, const char* path) {
  if (!ReadParameterFile(path)) return ErrorByte();
  // The unit's module stays the one the program chose.
  if (Record.ProgramStatus > 103) Params->Options.crcMode = 1;
  Params->Fast = fast ? 1 : 0;
  if (fast) {
    // A frame of a fast measurement is one chunk; its size comes from the MEAS section.
    Params->Options.vG = 0;
    Params->ScaleAVR = 1;
    Params->AVR = 1;
  }
  PrepareTrace(*Params, trace);
  if (trace) OwnTrace->Assign(*trace);
  return ErrorByte();
}

void TZTQ::TakeParameters() {
  WavelengthByte = OwnUnit->CurModule == 0 ? 1 : 0;
  Range = Params->Lmax * 10000;
  PulseNs = Params->PulseNs;
  DataMode = Params->Flags ? Params->Flags->ReadInteger("DataMode", 2, 0) : 2;
  if (Params->Fast) {
    const int sweeps = Params->Flags ? Params->Flags->ReadInteger("FastSAVR", 256, 0) : 256;
    SweepsPerChunk = sweeps & 0xFFFF;
  } else {
    SweepsPerChunk = Params->ScaleAVR;
  }
}

void TZTQ::FillSupplierParams() {
  TQN4::FillSupplierParams();
  TSorData& trace = *OwnTrace;
  TIni ini("");
  ini.ParseText(InformationText.c_str());
  const TIniSection* head = ini.FindSection("");
  const TIniKey* sn = head ? head->FindKey("SN") : nullptr;
  trace.SupParams->SN = sn ? sn->GetValue("Velmora") : TString("Velmora");

  // Backscatter and thresholds by the band of the current module's actual wavelength.
  struct Band {
    bool multimode;
    int from, to;
    std::int16_t bc;
    double lt, et, ct;
  };
  static const Band bands[] = {
      {true, 1250, 1350, 750, 0.1, 4.0, 1.0},
      {true, 800, 900, 720, 0.2, 4.0, 4.0},
      {false, 1280, 1340, 790, 0.1, 4.0, 0.4},
      {false, 1520, 1580, 810, 0.1, 4.0, 0.3},
  };
  const TUnitModule* current = OwnUnit->CurrentModule();
  const int lambda = current ? static_cast<int>(current->AW / 10) : 0;
  const bool multimode = OwnUnit->TL > 0 && OwnUnit->Modules && OwnUnit->Modules[0].Code[0] == 'M';
  double lt = 0.1, et = 4.0, ct = 0.3;
  for (const Band& band : bands) {
    if (band.multimode != multimode || lambda < band.from || lambda >= band.to) continue;
    trace.FxdParams->BC = band.bc;
    lt = band.lt;
    et = band.et;
    ct = band.ct;
  }
  trace.FxdParams->LT = Thousandths(lt);
  trace.FxdParams->ET = Thousandths(et);
  trace.XKMParams->CT = Thousandths(ct);
}

void TZTQ::BuildTrace() {
  if (Failed() || DividerA == 0) return;
  // Set first: the acquisition range is worked out with the trace's group index.
  OwnTrace->FxdParams->GI = kFixedGroupIndex;
  TQN4::BuildTrace();
  if (DataMode == 0) return;
  // Levels of modes 1 and 2 are stored from the ZTQ's offset.
  TSorBlockDataPoints& pts = *OwnTrace->DataPts;
  const std::int32_t count = Accumulator.Count();
  pts.EditGroup(0, [&](TSorBlockDataPoints1SF& group) {
    for (std::int32_t i = 0; i < count && std::size_t(i) < group.values.size(); ++i)
      group.values[std::size_t(i)] = static_cast<std::uint16_t>(32767u - Accumulator.GetAt(i));
  });
}
