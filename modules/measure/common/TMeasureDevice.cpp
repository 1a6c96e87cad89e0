#include "modules/measure/common/TMeasureDevice.h"

#include <cmath>
#include <cstring>

#include "instrument/TRangeView.h"
#include "instrument/TUnitOTDR.h"
#include "modules/measure/common/MeasureErrors.h"

TMeasureDevice::TMeasureDevice() : Params(new TParametersMF) {}

TMeasureDevice::~TMeasureDevice() { delete Params; }

std::uint32_t TMeasureDevice::TargetSweeps() const {
  return static_cast<std::uint32_t>(Params->ScaleAVR) * Params->AVR;
}

std::uint16_t TMeasureDevice::FastSweepCount(double fastMs, double sweepSeconds, int granularity) {
  if (granularity < 1) granularity = 1;
  double n = 0;
  // A set without a usable range or cycle has no sweep time to divide by.
  if (sweepSeconds > 0 && std::isfinite(sweepSeconds)) n = std::trunc(fastMs / sweepSeconds * 0.001);
  if (!(n < 1e9)) n = 1e9;  // keeps the rounding below in range; clipped to 65536 - g anyway
  n = std::trunc(n / granularity + 0.5) * granularity;
  n = std::min(n, 65536.0 - granularity);
  if (n <= 0) n = 1;
  return static_cast<std::uint16_t>(n);
}

// ---- services ----

int TMeasureDevice::ServiceFunction(unsigned char code, int* value, void* record) {
  if (CommonService(code, value, record)) return 1;
  return OwnService(code, value, record);
}

int TMeasureDevice::OwnService(unsigned char, int*, void*) { return 0; }

double TMeasureDevice::EstimateTime(const TParametersMF&) const { return 0; }

int TMeasureDevice::ChunksForTime(const TParametersMF&, int) const { return 0; }

int TMeasureDevice::CommonService(unsigned char code, int* value, void* record) {
  switch (code) {
    case 1:
      if (record) *static_cast<TString**>(record) = NameText();
      return 1;
    case 2:
      if (record) *static_cast<TString**>(record) = SerialText();
      return 1;
    case 3:
      if (record) *static_cast<TUnitOTDR**>(record) = Unit();
      return 1;
    case 5: {
      // Without an averaging target (no parameter file read yet) there is no progress.
      std::uint32_t target = TargetSweeps();
      if (value) *value = target ? static_cast<int>(std::uint64_t(SweepCount) * 100 / target) : 0;
      return 1;
    }
    case 8:
      if (value && record) {
        const auto& set = *static_cast<const TParametersMF*>(record);
        *value = static_cast<int>(EstimateTime(set) * 1000);
      }
      return 1;
    case 9:
      return 1;
    case 15:
      if (value && record) *value = ChunksForTime(*static_cast<const TParametersMF*>(record), *value);
      return 1;
    case 18:
      if (value) NextAssemblyFlag = static_cast<std::uint8_t>(*value);
      return 1;
    default:
      return 0;
  }
}

// ---- preparing a measurement ----

int TMeasureDevice::InitMeasure(TSorData* trace, char averaged) {
  Averaged = static_cast<std::uint8_t>(averaged);
  StepState = kStart;
  StopFlag = kRunning;
  LoadMeasParams(trace, averaged == 0);
  return ErrorByte();
}

void TMeasureDevice::LoadMeasParams(TSorData* trace, bool fast) {
  delete Params;
  Params = new TParametersMF;
  // A file that cannot be read leaves the set at its initial values and no error.
  if (Params->ReadFile(MeasFilePath()) != 0) return;
  TUnitOTDR* unit = Unit();
  if (Params->Model != DeviceType() || !unit || std::strcmp(Params->Unit.c_str(), unit->ID.c_str()) != 0) {
    error = measure_error::kParameterFile;
    return;
  }
  Params->Fast = fast ? 1 : 0;
  ApplyMeasParams(trace, fast);
}

void TMeasureDevice::ApplyMeasParams(TSorData*, bool) {}

void TMeasureDevice::FillRangeView(TRangeView& view) const {
  view.Limit = Params->LmaxNs * 0.9;
  view.WholeStart = Params->L1;
  view.WholeEnd = Params->L2;
  switch (view.Mode) {
    case TRangeView::kNone:
      view.PointCount = 0;
      break;
    case TRangeView::kPercent:
    case TRangeView::kWhole:
      view.ViewStart = view.WholeStart;
      view.ViewEnd = view.WholeEnd;
      break;
    case TRangeView::kFull:
    case TRangeView::kExtra:
      view.ViewStart = view.WholeStart;
      view.ViewEnd = view.WholeEnd;
      view.PointCount = TraceCapacity();
      break;
    default:  // the caller's window stays as it was set
      break;
  }
}

// ---- the step protocol ----

int TMeasureDevice::MeasStep(TSorData* trace, TRangeView* view, int* state) {
  if (!state) return ErrorByte();
  int request = *state;
  if (StepState != kDecide) {
    if (request == kStopRequest) StopFlag = kStopAfterRead;
    if (request == kAbortRequest) StopFlag = kAbort;
  }
  switch (StepState) {
    case kStart:
      StartMeasure(trace);
      *state = kWait;
      break;
    case kWait:
      if (!WaitStep()) error = measure_error::kWait;
      *state = kRead;
      break;
    case kRead:
      if (!trace || !view) {
        error = measure_error::kNoViewOrTrace;
      } else {
        ReadData(*trace, *view);
        if (Averaged && SweepCount >= TargetSweeps()) StopFlag = kStopAfterRead;
      }
      *state = kDecide;
      break;
    case kDecide:
      Decide(*state);
      break;
    default:  // done, or a state the protocol does not know: nothing to do
      break;
  }
  StepState = static_cast<std::uint8_t>(*state & 0xFF);
  return ErrorByte();
}

void TMeasureDevice::Decide(int& state) {
  if (state == kStopRequest && StopFlag != kStopAfterRead) {
    StopFlag = kStopAfterRead;
    state = kRead;  // one more read delivers the final data
  } else if (StopFlag != kRunning || state == kAbortRequest) {
    // A unit that switched wavelengths for this measurement goes back to its first one.
    TUnitOTDR* unit = Unit();
    const TUnitModule* module = unit ? unit->CurrentModule() : nullptr;
    if (module && module->FPl != 0) {
      unit->CurModule = 0;
      SelectWavelength();
    }
    state = kDone;
  } else if (!Averaged && SweepCount >= TargetSweeps()) {
    StartMeasure(nullptr);  // a fast measurement runs until the host stops it
    state = kWait;
  } else {
    StartPulses();
    state = kWait;
  }
}

int TMeasureDevice::MeasFull(TSorData*, char) { return ErrorByte(); }

int TMeasureDevice::MeasureWhole(TSorData* trace, char averaged) {
  InitMeasure(trace, averaged);
  TRangeView view;
  view.Mode = TRangeView::kNone;
  FillRangeView(view);
  int state = kStart;
  while (state != kDone && error == 0) MeasStep(trace, &view, &state);
  return ErrorByte();
}
