// A scripted measurement module (tests only), with the export names of a measurement
// module. What it answers comes from its script:
//   initdevice.result, initmeasure.result
//   svc1, svc2, svc3 (answered unless 0), name, serialtext (texts of services 1 and 2)
//   unit.id, unit.omsn (texts), unit.wl1, unit.wl2 (the unit of service 3, made at its first
//   call; wl2 0: one module)
//   steps (text "state:result,..." consumed one pair per _MeasStep; then 7:0)
//   svc8, svc8.ms; svc14, svc14.value; svc15, svc15.count (estimates and power, for the
//   measurement set-up and the power monitor)
// Recorded: initdevice.calls, initdevice.measfile, initdevice.dspfile, initdevice.filetype
//   (texts), initdevice.port, initmeasure.calls, initmeasure.averaged, step.calls, step.in,
//   svc17.calls, svc17.file (text), svc15.in; at each _InitMeasure the current module of the
//   unit of service 3 and the NumLaser of the measurement parameter file, as the texts
//   initmeasure.modules and initmeasure.lasers (comma-separated; -1 without a unit or file)
// Measurement thread scripts: a step pair "T" throws; step.throwall 1 makes every step throw;
//   step.hold 1 makes step n wait (at most 20 s) until step.release is at least n;
//   step.endless 1 answers state 4 until it is handed 5 or 6, then 7; a step that
//   answers state 3 fills the trace when data.km is set: a synthetic fibre of that length,
//   NAV data.nav (default 1000), live state data.live, and the supplier texts data.otdr,
//   data.omid, data.omsn when given. Recorded: step.modes (text: the view mode of each step,
//   comma-separated), view.start, view.end (the last request, ns x 1000, truncated),
//   svc14.calls; overlap (1 once two calls of the module ran at the same time); svc.sleepus
//   makes services 8, 14 and 15 take that long; port.reads n makes each of the next n steps
//   read one byte from the port handed to _InitDevice (recorded: port.readcalls, port.read
//   the last answer).
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <memory>
#include <string>

#include "FakeScript.h"
#include "core/sor/TSorData.h"
#include "core/text/TString.h"
#include "instrument/TParametersMF.h"
#include "instrument/TPort.h"
#include "instrument/TRangeView.h"
#include "instrument/TUnitOTDR.h"
#include "instrument/TXKMDevInfo.h"
#include "sim/FibreModel.h"

class TLogFile;

namespace {
// Objects the program borrows: they live as long as the module.
TString g_name;
TString g_serial;
std::unique_ptr<TUnitOTDR> g_unit;
TPort* g_port = nullptr;  // the port of the last _InitDevice (the program's, borrowed)
}  // namespace

QV_EXPORT void _DllInit(TLogFile* log) {
  if (log) Script().Add("init.calls", 1);
}

QV_EXPORT int _InitDevice(TPort* port, TXKMDevInfo* info) {
  FakeScript& s = Script();
  s.Add("initdevice.calls", 1);
  s.Set("initdevice.port", port != nullptr);
  g_port = port;
  if (info) {
    s.SetText("initdevice.measfile", info->MeasFile);
    s.SetText("initdevice.dspfile", info->DspFile);
    s.SetText("initdevice.filetype", info->FileType);
  }
  return static_cast<int>(s.Get("initdevice.result", 0));
}

namespace {
void Append(FakeScript& s, const char* key, int value) {
  const std::string list = s.Text(key, "");
  s.SetText(key, list + (list.empty() ? "" : ",") + std::to_string(value));
}
}  // namespace

QV_EXPORT int _InitMeasure(TSorData*, char averaged) {
  FakeScript& s = Script();
  s.Add("initmeasure.calls", 1);
  s.Set("initmeasure.averaged", averaged);
  // The wavelength a driver would measure at: its unit's module, or the file's laser.
  Append(s, "initmeasure.modules", g_unit ? g_unit->CurModule : -1);
  TParametersMF set;
  const std::string file = s.Text("initdevice.measfile", "");
  Append(s, "initmeasure.lasers", !file.empty() && set.ReadFile(file.c_str()) == 0 ? set.NumLaser : -1);
  return static_cast<int>(Script().Get("initmeasure.result", 0));
}

QV_EXPORT int _MeasFull(TSorData*, char) { return 0; }

namespace {
// Notes calls of the module that run at the same time (the program must not overlap them).
class TBusy {
public:
  explicit TBusy(FakeScript& s) : s(s) {
    std::lock_guard<std::mutex> hold(s.lock);
    if (++s.values["busy"] > 1) s.values["overlap"] = 1;
  }
  ~TBusy() {
    std::lock_guard<std::mutex> hold(s.lock);
    --s.values["busy"];
  }

private:
  FakeScript& s;
};

// New data of a step: a synthetic fibre in the trace, as a measurement module leaves it.
void FillTrace(FakeScript& s, TSorData* trace) {
  long km = s.Get("data.km", 0);
  if (!trace || km <= 0) return;
  TFibreDescription fibre;
  fibre.length = static_cast<double>(km);
  fibre.noise = false;
  BuildFibreTrace(fibre, *trace);
  trace->FxdParams->NAV = static_cast<int32_t>(s.Get("data.nav", 1000));
  trace->live.state = static_cast<int32_t>(s.Get("data.live", 0));
  trace->live.averages = static_cast<int32_t>(s.Get("data.target", 0));
  std::string text = s.Text("data.otdr", "\x01");
  if (text != "\x01") trace->SupParams->OTDR = text.c_str();
  text = s.Text("data.omid", "\x01");
  if (text != "\x01") trace->SupParams->OMID = text.c_str();
  text = s.Text("data.omsn", "\x01");
  if (text != "\x01") trace->SupParams->OMSN = text.c_str();
}
}  // namespace

QV_EXPORT int _MeasStep(TSorData* trace, TRangeView* view, int* state) {
  FakeScript& s = Script();
  TBusy busy(s);
  s.Add("step.calls", 1);
  if (!state) return 2;
  s.Set("step.in", *state);
  if (view) {
    std::string modes = s.Text("step.modes", "");
    s.SetText("step.modes", modes + (modes.empty() ? "" : ",") + std::to_string(static_cast<int>(view->Mode)));
    s.Set("view.start", static_cast<long>(view->ViewStart * 1000));
    s.Set("view.end", static_cast<long>(view->ViewEnd * 1000));
  }
  if (s.Get("step.hold", 0)) {
    const long n = s.Get("step.calls", 0);
    std::unique_lock<std::mutex> hold(s.lock);
    s.changed.wait_for(hold, std::chrono::seconds(20), [&] { return s.values["step.release"] >= n; });
  }
  if (s.Get("port.reads", 0) > 0 && g_port) {
    s.Add("port.reads", -1);
    std::uint8_t byte = 0;
    s.Set("port.read", g_port->Read(&byte, 1));
    s.Add("port.readcalls", 1);
  }
  if (s.Get("step.throwall", 0)) throw std::runtime_error("step failed");
  if (s.Get("step.endless", 0)) {
    *state = *state == 5 || *state == 6 ? 7 : 4;
    return 0;
  }
  std::string steps = s.Text("steps", "");
  if (steps.empty()) {
    *state = 7;
    return 0;
  }
  std::string::size_type comma = steps.find(',');
  std::string pair = steps.substr(0, comma);
  s.SetText("steps", comma == std::string::npos ? "" : steps.substr(comma + 1));
  if (pair == "T") throw std::runtime_error("step failed");
  std::string::size_type colon = pair.find(':');
  *state = std::atoi(pair.c_str());
  if (*state == 3) FillTrace(s, trace);
  return colon == std::string::npos ? 0 : std::atoi(pair.c_str() + colon + 1);
}

QV_EXPORT int _ServiceFunction(unsigned char code, int* a, void* b) {
  FakeScript& s = Script();
  TBusy busy(s);
  if (code == 8 || code == 14 || code == 15)
    if (long us = s.Get("svc.sleepus", 0)) std::this_thread::sleep_for(std::chrono::microseconds(us));
  switch (code) {
    case 1:
      if (!s.Get("svc1", 1) || !b) return 0;
      g_name = s.Text("name", "A").c_str();
      *static_cast<TString**>(b) = &g_name;
      return 1;
    case 2:
      if (!s.Get("svc2", 1) || !b) return 0;
      g_serial = s.Text("serialtext", "7").c_str();
      *static_cast<TString**>(b) = &g_serial;
      return 1;
    case 3: {
      if (!s.Get("svc3", 1) || !b) return 0;
      // One unit object for the module's life, as a real module keeps its device's.
      if (!g_unit) {
        std::string id = s.Text("unit.id", "SM/1.55");
        int wl1 = static_cast<int>(s.Get("unit.wl1", 1550));
        int wl2 = static_cast<int>(s.Get("unit.wl2", 0));
        g_unit = wl2 ? std::make_unique<TUnitOTDR>(id.c_str(), wl1, wl2) : std::make_unique<TUnitOTDR>(id.c_str(), wl1);
        g_unit->OMSN = s.Text("unit.omsn", "<OMSN>").c_str();
      }
      *static_cast<TUnitOTDR**>(b) = g_unit.get();
      return 1;
    }
    case 8:
      if (a) *a = static_cast<int>(s.Get("svc8.ms", 0));
      return static_cast<int>(s.Get("svc8", 0));
    case 11:
      return static_cast<int>(s.Get("svc11", 0));  // the count of transmission errors
    case 14:
      s.Add("svc14.calls", 1);
      if (a) *a = static_cast<int>(s.Get("svc14.value", 0));
      return static_cast<int>(s.Get("svc14", 0));
    case 15:
      if (a) {
        s.Set("svc15.in", *a);
        *a = static_cast<int>(s.Get("svc15.count", 0));
      }
      return static_cast<int>(s.Get("svc15", 0));
    case 17:
      s.Add("svc17.calls", 1);
      if (b && *static_cast<TString**>(b)) s.SetText("svc17.file", (*static_cast<TString**>(b))->c_str());
      return 1;
    default:
      return 0;
  }
}
