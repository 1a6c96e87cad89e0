// scripted_measure.so: a measurement module on the shared frame whose device only keeps
// count. Each chunk adds ScaleAVR sweeps; every step the frame asks for is noted in a
// script the tests read back through _ScriptEvents, so the order of the step protocol can
// be checked through the real export table.
#include <algorithm>
#include <cstring>
#include <string>

#include "instrument/TRangeView.h"
#include "instrument/TUnitOTDR.h"
#include "instrument/TXKMDevInfo.h"
#include "modules/measure/common/MeasureErrors.h"
#include "modules/measure/common/MeasureExports.h"

namespace {

std::string g_Events;     // one letter per step of every device, in order
int g_FailWaitAt = -1;    // number of the wait that fails (from 0), -1: none
int g_Waits = 0;

class TScriptedDevice : public TMeasureDevice {
public:
  TScriptedDevice() : unit("SCRIPT", 1310, 1550), name("Scripted"), serial("007") {}

  int Attach(TXKMDevInfo* info, TPort* port) override {
    error = 0;
    if (!info || !port) {
      error = measure_error::kPortOrPing;
      return ErrorByte();
    }
    record = *info;
    g_Events += 'A';
    return ErrorByte();
  }

  int MeasFull(TSorData* trace, char averaged) override { return MeasureWhole(trace, averaged); }

protected:
  void StartMeasure(TSorData* trace) override {
    SweepCount = 0;
    g_Events += trace ? 'S' : 'R';
  }
  bool WaitStep() override {
    g_Events += 'W';
    if (g_Waits++ == g_FailWaitAt) return false;
    SweepCount += Params->ScaleAVR;
    return true;
  }
  void ReadData(TSorData&, TRangeView& view) override {
    g_Events += 'D';
    FillRangeView(view);
  }
  void StartPulses() override { g_Events += 'P'; }
  void SelectWavelength() override { g_Events += 'L'; }
  int OwnService(unsigned char code, int*, void*) override {
    if (code != 17) return 0;
    g_Events += 'I';
    return 1;
  }
  void ApplyMeasParams(TSorData*, bool fast) override {
    if (!fast) return;
    // One sweep lasts the range's two-way time.
    Params->ScaleAVR = FastSweepCount(Params->FastMs, Params->LmaxNs * 1e-9 * Params->Serial, 1);
    Params->AVR = 1;
  }
  const char* MeasFilePath() const override { return record.MeasFile; }
  std::uint16_t DeviceType() const override { return record.DevType; }
  TUnitOTDR* Unit() override { return &unit; }
  TString* NameText() override { return &name; }
  TString* SerialText() override { return &serial; }
  int TraceCapacity() const override { return 16000; }

private:
  TXKMDevInfo record;
  TUnitOTDR unit;
  TString name;
  TString serial;
};

}  // namespace

QV_MEASURE_MODULE_EXPORTS(TScriptedDevice)

// Test controls: the script so far (copied like a version text), cleared by each call;
// the wait that fails.
QV_EXPORT int _ScriptEvents(char* buffer, int size) {
  int n = std::min<int>(size - 1, static_cast<int>(g_Events.size()));
  if (!buffer || n < 0) return -1;
  std::memcpy(buffer, g_Events.data(), static_cast<std::size_t>(n));
  buffer[n] = 0;
  g_Events.clear();
  return n;
}
QV_EXPORT void _ScriptFailWait(int index) {
  g_FailWaitAt = index;
  g_Waits = 0;
}
