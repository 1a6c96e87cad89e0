/*
 * Generates the C entry points of a measurement module as forwards to one TMeasureFrame, which
 * makes devices of the class named in the macro through a factory lambda. The plain measuring
 * functions work on the frame's default device, while the _MD_ ones look up the device behind a
 * handle from _MD_AddDevice and answer -1 when there is none. A caller attaches a port and a
 * device record first, then sets up and runs a measurement in full or step by step. Both sets
 * share the frame and the log pointer g_Log that _DllInit stores.
 */
#pragma once
// The export table of a measurement module. A family's module source names its device
// class once:
//   QV_MEASURE_MODULE_EXPORTS(TMyDevice)
// and gets the frame (a module global, so made at load and gone at unload) and the
// exports, each with the C calling convention and an undecorated name.
#include "core/system/TLogFile.h"
#include "modules/measure/common/TMeasureFrame.h"
#include "platform/ModuleExport.h"

// The forwards only hand pointers on, so declarations are enough here. _InitDevice and
// _MD_InitDevice take the port before the record, while Attach takes the record before the port:
// the macros swap the two, and both orders must be kept, because a caller that finds an export by
// its undecorated name gets no check of argument types.
class TPort;
// Taken by the step exports alone. They pass the view and the trace on as they come, so a null
// reaches the device's MeasStep; measure_error has kNoViewOrTrace for that case.
class TRangeView;
// The exports neither create nor free a trace; they lend the caller's pointer to the device for
// the call.
class TSorData;
// A handle that resolves to no device gives -1, which lies outside the unsigned char numbers of
// measure_error and so can't be mistaken for one of them. The full macro already expands the plain
// one, so a module source uses one or the other, once: a second use would define g_MeasureFrame
// and the exports again.
class TXKMDevInfo;

// The plain export table alone (no version text, no device list): for the modules whose
// instrument is addressed only through the default device.
//   QV_MEASURE_PLAIN_EXPORTS(TMyDevice)
#define QV_MEASURE_PLAIN_EXPORTS(DeviceClass)                                                                   \
  namespace {                                                                                                   \
  TMeasureFrame g_MeasureFrame([]() -> TMeasureDevice* { return new DeviceClass; });                            \
  }                                                                                                             \
  QV_EXPORT TLogFile* _DllInit(TLogFile* log) { return g_Log = log; }                                           \
  QV_EXPORT int _ServiceFunction(unsigned char code, int* value, void* record) {                               \
    return g_MeasureFrame.Default().ServiceFunction(code, value, record);                                      \
  }                                                                                                             \
  QV_EXPORT int _InitDevice(TPort* port, TXKMDevInfo* info) { return g_MeasureFrame.Default().Attach(info, port); } \
  QV_EXPORT int _InitMeasure(TSorData* trace, char averaged) {                                                 \
    return g_MeasureFrame.Default().InitMeasure(trace, averaged);                                              \
  }                                                                                                             \
  QV_EXPORT int _MeasStep(TSorData* trace, TRangeView* view, int* state) {                                     \
    return g_MeasureFrame.Default().MeasStep(trace, view, state);                                              \
  }                                                                                                             \
  QV_EXPORT int _MeasFull(TSorData* trace, char averaged) { return g_MeasureFrame.Default().MeasFull(trace, averaged); }

// The whole table: the plain one, the module's version text and the device list (the
// _MD_ exports, a device per handle).
#define QV_MEASURE_MODULE_EXPORTS(DeviceClass)                                                                  \
  QV_MEASURE_PLAIN_EXPORTS(DeviceClass)                                                                         \
  QV_EXPORT int _GetModuleVersion(char* buffer, int size) { return g_MeasureFrame.GetModuleVersion(buffer, size); } \
  QV_EXPORT void* _MD_AddDevice() { return g_MeasureFrame.AddDevice(); }                                       \
  QV_EXPORT void _MD_DeleteDevice(void* handle) { g_MeasureFrame.DeleteDevice(handle); }                       \
  QV_EXPORT int _MD_ServiceFunction(void* handle, unsigned char code, int* value, void* record) {              \
    TMeasureDevice* d = g_MeasureFrame.Resolve(handle);                                                         \
    return d ? d->ServiceFunction(code, value, record) : -1;                                                    \
  }                                                                                                             \
  QV_EXPORT int _MD_InitDevice(void* handle, TPort* port, TXKMDevInfo* info) {                                 \
    TMeasureDevice* d = g_MeasureFrame.Resolve(handle);                                                         \
    return d ? d->Attach(info, port) : -1;                                                                      \
  }                                                                                                             \
  QV_EXPORT int _MD_InitMeasure(void* handle, TSorData* trace, char averaged) {                                \
    TMeasureDevice* d = g_MeasureFrame.Resolve(handle);                                                         \
    return d ? d->InitMeasure(trace, averaged) : -1;                                                            \
  }                                                                                                             \
  QV_EXPORT int _MD_MeasFull(void* handle, TSorData* trace, char averaged) {                                   \
    TMeasureDevice* d = g_MeasureFrame.Resolve(handle);                                                         \
    return d ? d->MeasFull(trace, averaged) : -1;                                                               \
  }                                                                                                             \
  QV_EXPORT int _MD_MeasStep(void* handle, TSorData* trace, TRangeView* view, int* state) {                    \
    TMeasureDevice* d = g_MeasureFrame.Resolve(handle);                                                         \
    return d ? d->MeasStep(trace, view, state) : -1;                                                            \
  }
