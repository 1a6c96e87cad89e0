#pragma once
// The connected instrument as the program sees it: the seven entry points of its two modules
// (identification: _Connect, _GetDevInfo; measurement: _InitDevice, _InitMeasure, _MeasFull,
// _MeasStep, _ServiceFunction), the names of its files from Model.ini, the port, the device
// record, the view request, the acquisition trace, the optical unit, and the state and
// outcome texts of the connection, which runs in a worker thread (otdr_DevConnThread.h)
// while the connection window polls GetConnectionState.
//
// The window owns one object at a time and replaces it for every connection attempt.
// Hand-over between the threads: the worker writes the texts and every other field before
// it stores the connection state (release); the window reads the state (acquire) and only
// then the texts. Nothing is written after the state.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "plugin/TModuleExports.h"
#include "core/text/TString.h"

class TDeviceConnectionThread;
class TInstrumentModules;
class TModuleDll;
class TPort;
class TRangeView;
class TSorData;
class TTH;
class TUnitOTDR;
class TXKMDevInfo;

class TOTDR {
public:
  // Error byte values the program itself sets (the others are the measurement module's).
  enum : std::int8_t { kErrModelIniSave = 9, kErrModule = 24 };
  // Connection results.
  enum { kConnected = 0, kNoHardware = 1, kNoModule = 2, kNoPort = 3, kInitFailed = 6, kNoAnswer = 7 };
  // The Bridges of the system's own instruments carry this location.
  static constexpr const char* kBridgeLocation = "XKM ZD-5-6";
  // Room of the device record's texts: longer names are refused, never cut.
  static constexpr std::size_t kMaxPath = 259;
  static constexpr std::size_t kMaxFileType = 3;

  // The program folder; tests give a fixture folder. modules: the program's module manager,
  // which must outlive the object; null for none (no module loads).
  TOTDR();
  explicit TOTDR(const std::string& baseDir, TInstrumentModules* modules = nullptr);
  // Frees what it owns (the port through its virtual destructor, while the identification
  // module that made it is still loaded) and a finished connection thread; a running one is
  // stopped first. Clears the utility modules' context when it is this object's.
  ~TOTDR();
  TOTDR(const TOTDR&) = delete;
  TOTDR& operator=(const TOTDR&) = delete;

  bool ReadModelIni(const char* path);
  bool WriteActualModel(const char* path, int model);
  int Connect(const char* portName, int rate, int timeOutMs);
  int GetDevInfo();
  bool InitDevice();
  bool LoadMeasurementModule();
  bool InitMeasure();
  int MeasStep(int* state);
  int ServiceFunction(std::uint8_t code, void* a, void* b);
  TUnitOTDR* GetModuleUnit();
  // Makes the named optical module the current one of the own unit, which the parameter
  // tables, the thresholds of a pass and the fibre type go by, and of the measurement
  // module's unit when there is one: a driver that takes the wavelength from its unit rather
  // than from the parameter file then measures at the one chosen. An unknown name changes
  // neither.
  void SelectUnitModule(const char* name);
  void ClosePort();
  bool IsFastMode() const { return Averaging == 0; }
  void StartConnection();
  void StopConnection();
  int GetConnectionState() const { return ConnectionState.load(std::memory_order_acquire); }
  void SetConnectionResult(int result);

  // The loader the instrument's modules go through: the module manager's unless a test sets
  // its own.
  TModuleDll* Loader() const;

  // Fields in their shared order.
  TDeviceEntries Entries;      // the seven entry points; null when not bound
  TString SoftwareRevision;    // stays empty
  TString ModelIniPath;
  TString UnitIniPath;
  TString ModelFile;           // FILE
  TString DeviceFile;          // FINILAS
  TString MeasFile;            // FMEAS
  TString AutoMeasFile;        // FAUMEAS
  TString DspFile;             // FDSP
  TString FileType;            // FTYP, as written
  TString DllFile;             // FDLL, full path
  std::int32_t Model = 500;
  std::atomic<std::uint8_t> StopRequest{0};  // 0 none, 1 stop, 3 quick stop
  std::int32_t DeviceKind = -1;
  std::int8_t ErrorByte = 0;
  TString StatusText;
  TString* DeviceName = nullptr;  // the measurement module's text (service 1)
  TString* SerialText = nullptr;  // the measurement module's text (service 2)
  TString Description;
  std::uint8_t Averaging = 0;     // 1 averaged, 0 fast
  TPort* Port = nullptr;          // owned; made by _Connect
  TSorData* Trace = nullptr;      // owned
  TRangeView* View = nullptr;     // owned
  TXKMDevInfo* DevInfo = nullptr; // owned
  TTH* Thresholds = nullptr;      // borrowed from the main window
  TUnitOTDR* OwnUnit = nullptr;   // owned; what unit.ini holds
  TUnitOTDR* ModuleUnit = nullptr;  // borrowed from the measurement module (service 3)
  std::atomic<std::int32_t> ConnectionState{0};  // 0 running, 1 connected, 2 failed
  TDeviceConnectionThread* ConnectionThread = nullptr;

  // Our own additions.
  std::string FBaseDir;           // the program folder with its trailing '/'
  TString DllName;                // FDLL as written: the loader takes plain file names only
  // The answer of the last _InitMeasure (11: the parameter file does not match the
  // instrument), so that the start of a measurement can open the set-up instead; 0 after a
  // successful one.
  std::int8_t InitMeasureError = 0;
  TModuleDll* LoaderOverride = nullptr;  // tests: a loader of their own
  TInstrumentModules* Modules = nullptr;  // borrowed: the program's module manager, or null
  // Held around every call into the measurement module (_InitDevice, _InitMeasure, _MeasStep,
  // _ServiceFunction): the module serves one caller at a time, and the power monitor's
  // thread asks it for readings while a set-up window asks it for estimates.
  std::mutex ModuleLock;

private:
  bool CopyFileNames();
  TString BuildDescription();
};
