#pragma once
// Test stand-in for the program's side of a measurement module: loads the module from a
// folder by file name, looks its exports up by name and calls them in the program's
// order: _DllInit at load; service 17, _InitDevice and services 3, 1, 2 when the
// instrument is attached; for each pass the parameter file written, _InitMeasure, then
// _MeasStep until the state is 7 or a step answers an error, with a stop (5) or abort (6)
// request written into the state before a chosen step.
#include <string>
#include <vector>

#include "platform/DynamicLibrary.h"

class TLogFile;
class TParametersMF;
class TPort;
class TRangeView;
class TSorData;
class TString;
class TUnitOTDR;
class TXKMDevInfo;

// A stop (5) or abort (6) the host writes into the state before a step (counted from 0).
struct MeasureRequest {
  int value = 0;  // 0: none
  int beforeStep = 0;
};

class MeasureModuleHost {
public:
  using DllInitFn = TLogFile* (*)(TLogFile*);
  using ServiceFunctionFn = int (*)(unsigned char, int*, void*);
  using InitDeviceFn = int (*)(TPort*, TXKMDevInfo*);
  using InitMeasureFn = int (*)(TSorData*, char);
  using MeasStepFn = int (*)(TSorData*, TRangeView*, int*);
  using MeasFullFn = int (*)(TSorData*, char);
  using GetModuleVersionFn = int (*)(char*, int);
  using AddDeviceFn = void* (*)();
  using DeleteDeviceFn = void (*)(void*);
  using MDServiceFunctionFn = int (*)(void*, unsigned char, int*, void*);
  using MDInitDeviceFn = int (*)(void*, TPort*, TXKMDevInfo*);
  using MDInitMeasureFn = int (*)(void*, TSorData*, char);
  using MDMeasFullFn = int (*)(void*, TSorData*, char);
  using MDMeasStepFn = int (*)(void*, TSorData*, TRangeView*, int*);

  MeasureModuleHost() = default;
  ~MeasureModuleHost() { Unload(); }
  MeasureModuleHost(const MeasureModuleHost&) = delete;
  MeasureModuleHost& operator=(const MeasureModuleHost&) = delete;

  // Loads folder/name, binds every export and hands the module the log. False when the
  // file does not load or an export is missing (see Error).
  bool Load(const std::string& folder, const std::string& name, TLogFile* log = nullptr);
  void Unload();
  const std::string& Error() const { return error; }
  DynamicLibrary& Library() { return library; }

  // Service 17, _InitDevice, then services 3, 1 and 2 (their objects kept below).
  // Returns _InitDevice's result.
  int Attach(TPort* port, TXKMDevInfo* info);
  // False: a module without _GetModuleVersion and the _MD_ exports loads too (those
  // pointers stay null).
  bool RequireDeviceList = true;

  using Request = MeasureRequest;
  struct Pass {
    int initResult = 0;
    int result = 0;            // of the last step
    std::vector<int> states;   // the state after each step
  };
  // Writes the set to the record's parameter file, then _InitMeasure and the steps. Stops
  // after maxSteps steps (a fast measurement does not end by itself).
  Pass Measure(const TParametersMF& set, const TXKMDevInfo& info, TSorData* trace, TRangeView* view, bool averaged,
               Request request = {}, int maxSteps = 1000);

  // The model settings file handed to service 17 as the program hands it (a TString**).
  std::string ModelFile;
  TUnitOTDR* Unit = nullptr;
  TString* Name = nullptr;
  TString* Serial = nullptr;

  DllInitFn DllInit = nullptr;
  ServiceFunctionFn ServiceFunction = nullptr;
  InitDeviceFn InitDevice = nullptr;
  InitMeasureFn InitMeasure = nullptr;
  MeasStepFn MeasStep = nullptr;
  MeasFullFn MeasFull = nullptr;
  GetModuleVersionFn GetModuleVersion = nullptr;
  AddDeviceFn MDAddDevice = nullptr;
  DeleteDeviceFn MDDeleteDevice = nullptr;
  MDServiceFunctionFn MDServiceFunction = nullptr;
  MDInitDeviceFn MDInitDevice = nullptr;
  MDInitMeasureFn MDInitMeasure = nullptr;
  MDMeasFullFn MDMeasFull = nullptr;
  MDMeasStepFn MDMeasStep = nullptr;

private:
  DynamicLibrary library;
  std::string error;
};
