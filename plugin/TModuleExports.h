#pragma once
// The exports of the modules as the program calls them: plain C functions looked up by
// name. Each module type below is the one its module defines (same compiler, same headers
// on both sides). No toolkit: the modules include this too.
#include <cstdint>

class TLogFile;
class TPort;
class TRangeView;
class TSorData;
class TTrc;
class TXKMDevInfo;
struct TAutoData;
struct TUtilModuleArgs;

// Every module. Some return the log they were given; the program ignores the answer.
using TDllInitFn = void (*)(TLogFile* log);
// A module's version text: null buffer gives the length + 1, else copies at most size bytes.
using TGetModuleVersionFn = int32_t (*)(char* buffer, int32_t size);

// The analysis module: the low byte of the code, the event index of service 6 as a short.
using TAutoServiceFn = int (*)(unsigned char code, short* value, TAutoData* request);
// The information module: 1 editable, 2 read-only; the document is the program's copy.
using TInfoServiceFn = int (*)(int code, int* value, TTrc* document);
// A file-format module: the format's read or write code, its table index, the document.
using TFormatServiceFn = int (*)(int code, int* index, TTrc* document);
// A utility module: code 1 with a value of 1 and the utility request.
using TUtilServiceFn = int (*)(int code, int* value, TUtilModuleArgs* request);

// The identification module.
using TConnectFn = int (*)(TPort** port, const char* name, int rate, int timeOutMs);
using TGetDevInfoFn = int (*)(TPort* port, TXKMDevInfo* info);
// The measurement module.
using TInitDeviceFn = int (*)(TPort* port, TXKMDevInfo* info);
using TInitMeasureFn = int (*)(TSorData* trace, char averaged);
using TMeasFullFn = int (*)(TSorData* trace, char averaged);
using TMeasStepFn = int (*)(TSorData* trace, TRangeView* view, int* state);
using TDeviceServiceFn = int (*)(unsigned char code, int* value, void* record);

// The seven entry points of the instrument's two modules, kept by the instrument object and
// filled by TModuleDll::LoadIdentModule and LoadMeasureModule; null when not bound.
struct TDeviceEntries {
  TConnectFn Connect = nullptr;
  TGetDevInfoFn GetDevInfo = nullptr;
  TInitDeviceFn InitDevice = nullptr;
  TInitMeasureFn InitMeasure = nullptr;
  TMeasFullFn MeasFull = nullptr;
  TMeasStepFn MeasStep = nullptr;
  TDeviceServiceFn ServiceFunction = nullptr;
};
