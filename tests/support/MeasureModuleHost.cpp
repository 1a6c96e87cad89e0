/*
 * Opens a measurement module, binds its exports and runs measurements through them. Load must
 * succeed before Attach, and Attach supplies the Unit, Name and Serial pointers that tests read.
 * Measure then passes one state variable from step to step and records each value. The port given
 * to Attach is not kept here, so closing it stays with the caller.
 */
#include "tests/support/MeasureModuleHost.h"

#include <clocale>

#include "core/text/TString.h"
#include "instrument/TParametersMF.h"
#include "instrument/TRangeView.h"
#include "instrument/TXKMDevInfo.h"

namespace {

template <class Fn>
bool Bind(DynamicLibrary& library, const char* name, Fn& fn, std::string& error) {
  fn = reinterpret_cast<Fn>(library.Symbol(name));
  // Only the first missing name is kept; later failures leave the text as it is.
  if (fn == nullptr && error.empty()) error = std::string("missing export ") + name;
  return fn != nullptr;
}

}  // namespace

bool MeasureModuleHost::Load(const std::string& folder, const std::string& name, TLogFile* log) {
  Unload();
  error.clear();
  if (!library.Open(folder + "/" + name)) {
    error = library.Error();
    return false;
  }
  bool ok = true;
  // With &= each lookup runs even after one has failed. If _InitDevice and _MeasStep are both
  // missing, the error still names _InitDevice.
  ok &= Bind(library, "_DllInit", DllInit, error);
  ok &= Bind(library, "_ServiceFunction", ServiceFunction, error);
  ok &= Bind(library, "_InitDevice", InitDevice, error);
  ok &= Bind(library, "_InitMeasure", InitMeasure, error);
  ok &= Bind(library, "_MeasStep", MeasStep, error);
  ok &= Bind(library, "_MeasFull", MeasFull, error);
  // The version text and the device list are offered by some modules only.
  std::string optional;
  if (RequireDeviceList) {
    ok &= Bind(library, "_GetModuleVersion", GetModuleVersion, error);
    ok &= Bind(library, "_MD_AddDevice", MDAddDevice, error);
    ok &= Bind(library, "_MD_DeleteDevice", MDDeleteDevice, error);
    ok &= Bind(library, "_MD_ServiceFunction", MDServiceFunction, error);
    ok &= Bind(library, "_MD_InitDevice", MDInitDevice, error);
    ok &= Bind(library, "_MD_InitMeasure", MDInitMeasure, error);
    ok &= Bind(library, "_MD_MeasFull", MDMeasFull, error);
    ok &= Bind(library, "_MD_MeasStep", MDMeasStep, error);
  } else {
    // Missing names go to a separate string and the results are ignored, so a module without these
    // exports loads with Error() empty.
    Bind(library, "_GetModuleVersion", GetModuleVersion, optional);
    Bind(library, "_MD_AddDevice", MDAddDevice, optional);
    Bind(library, "_MD_DeleteDevice", MDDeleteDevice, optional);
    Bind(library, "_MD_ServiceFunction", MDServiceFunction, optional);
    Bind(library, "_MD_InitDevice", MDInitDevice, optional);
    Bind(library, "_MD_InitMeasure", MDInitMeasure, optional);
    Bind(library, "_MD_MeasFull", MDMeasFull, optional);
    Bind(library, "_MD_MeasStep", MDMeasStep, optional);
  }
  if (!ok) {
    library.Close();
    return false;
  }
  DllInit(log);
  // As after every module load: numbers in settings are read and written in the C form.
  std::setlocale(LC_NUMERIC, "C");
  return true;
}

void MeasureModuleHost::Unload() {
  library.Close();
  // These pointers were filled in by the module's services, so they are dropped together with it.
  Unit = nullptr;
  Name = nullptr;
  Serial = nullptr;
}

int MeasureModuleHost::Attach(TPort* port, TXKMDevInfo* info) {
  int value = 0;
  TString model(ModelFile.c_str());
  TString* file = &model;
  ServiceFunction(17, &value, &file);
  int result = InitDevice(port, info);
  // The three services are asked whatever _InitDevice answered; its result is only passed back.
  ServiceFunction(3, nullptr, &Unit);
  ServiceFunction(1, nullptr, &Name);
  ServiceFunction(2, nullptr, &Serial);
  return result;
}

MeasureModuleHost::Pass MeasureModuleHost::Measure(const TParametersMF& set, const TXKMDevInfo& info, TSorData* trace,
                                                   TRangeView* view, bool averaged, Request request, int maxSteps) {
  Pass pass;
  set.WriteFile(info.MeasFile);
  pass.initResult = InitMeasure(trace, averaged ? 1 : 0);
  // After a failed start no step runs: states stays empty and result stays 0, so a caller has to
  // look at initResult.
  if (pass.initResult != 0) return pass;
  int state = 1;
  for (int step = 0; step < maxSteps && state != 7; ++step) {
    // The request is written once, over the state the previous step left. With value 5 and
    // beforeStep 3, steps 0 to 2 run undisturbed and the fourth call receives 5. A pass that ends
    // earlier never sees the request.
    if (request.value != 0 && step == request.beforeStep) state = request.value;
    pass.result = MeasStep(trace, view, &state);
    // Recorded before the error check, so the state left by a failing step is the last entry.
    pass.states.push_back(state);
    if (pass.result != 0) break;
  }
  return pass;
}
