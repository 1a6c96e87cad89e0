#include "instrument/otdr/TOTDR.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "plugin/TInstrumentModules.h"
#include "plugin/TModuleDll.h"
#include "core/config/TIni.h"
#include "core/text/TLanguageFormat.h"
#include "core/system/TLogFile.h"
#include "core/sor/TSorBlockGeneralParameters.h"
#include "core/sor/TSorBlockSupplierParameters.h"
#include "core/sor/TSorData.h"
#include "core/text/TStringResource.h"
#include "instrument/TPort.h"
#include "instrument/TRangeView.h"
#include "instrument/TUnitOTDR.h"
#include "instrument/TXKMDevInfo.h"
#include "instrument/otdr/otdr_DevConnThread.h"
#include "platform/ProgramFolder.h"

namespace {

// A language text that is shown as it stands (no conversions): the table's text, else the
// built-in one.
TString PlainText(int32_t id, const char* builtIn) {
  if (g_StringResource) {
    TString text = g_StringResource->GetString(id);
    if (text.Length() > 0) return text;
  }
  return TString(builtIn);
}

// The longest text Format gives: far beyond any device description or status line, and a
// bound on what a text from outside can make it allocate.
constexpr size_t kMaxFormatted = 64 * 1024;

// printf into a text of the size it needs, up to kMaxFormatted characters (the rest is cut).
// The format is a built-in text or a language text whose conversions match the built-in
// one's (LanguageFormat), so the arguments fit it.
TString Format(const TString& format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, format.c_str(), args);
  va_end(args);
  std::string text;
  if (n > 0) {
    const size_t size = std::min(static_cast<size_t>(n), kMaxFormatted);
    text.resize(size + 1);
    std::vsnprintf(text.data(), text.size(), format.c_str(), again);
    text.resize(size);
  }
  va_end(again);
  return TString(text.c_str(), static_cast<int32_t>(text.size()));
}

bool Contains(const TString& text, const char* part) { return std::strstr(text.c_str(), part) != nullptr; }

// Reading Model.ini adds nothing to the document.
TString Value(const TIniSection* section, const char* key) {
  const TIniKey* found = section ? section->FindKey(key) : nullptr;
  return found ? found->GetValue("") : TString();
}

void LogError(const char* text, const char* argument) {
  if (g_Log) g_Log->Error('O', text, argument);
}

}  // namespace

TOTDR::TOTDR() : TOTDR(ProgramFolder()) {}

TOTDR::TOTDR(const std::string& baseDir, TInstrumentModules* modules) : FBaseDir(baseDir), Modules(modules) {
  if (FBaseDir.empty() || FBaseDir.back() != '/') FBaseDir += '/';
  ModelIniPath = FolderFile(FBaseDir, "Model.ini").c_str();
  UnitIniPath = FolderFile(FBaseDir, "unit.ini").c_str();
  // Without the file every name stays empty and the model number 500: the paths are the
  // program folder itself.
  DllFile = DspFile = ModelFile = DeviceFile = MeasFile = AutoMeasFile = FBaseDir.c_str();
  ReadModelIni(ModelIniPath.c_str());
  Trace = new TSorData;
  DevInfo = new TXKMDevInfo;
  View = new TRangeView;
  OwnUnit = new TUnitOTDR;
  OwnUnit->Load(UnitIniPath.c_str());
}

TOTDR::~TOTDR() {
  StopConnection();
  if (Modules && Modules->UtilityDevice() == this) Modules->SetUtilityDevice(nullptr, nullptr, nullptr);
  delete OwnUnit;
  delete DevInfo;
  delete Trace;
  delete View;
  delete Port;  // code of the identification module, which stays mapped once loaded
}

TModuleDll* TOTDR::Loader() const {
  if (LoaderOverride) return LoaderOverride;
  return Modules ? Modules->Loader() : nullptr;
}

bool TOTDR::ReadModelIni(const char* path) {
  TIni ini(path ? path : "");
  if (ini.Load()) return false;
  const TIniSection* actual = ini.FindSection("ACTUAL");
  const TIniKey* model = actual ? actual->FindKey("MODEL") : nullptr;
  Model = model ? model->GetInteger(500) : 500;
  const TIniSection* section = ini.FindSection(std::to_string(Model).c_str());
  auto inFolder = [&](const char* key) { return TString(FBaseDir.c_str()) + Value(section, key); };
  DllName = Value(section, "FDLL");
  DllFile = inFolder("FDLL");
  DspFile = inFolder("FDSP");
  FileType = Value(section, "FTYP");
  ModelFile = inFolder("FILE");
  DeviceFile = inFolder("FINILAS");
  MeasFile = inFolder("FMEAS");
  AutoMeasFile = inFolder("FAUMEAS");
  return true;
}

bool TOTDR::WriteActualModel(const char* path, int model) {
  TIni ini(path ? path : "");
  if (ini.Load()) return false;
  ini.WriteInteger("ACTUAL", "MODEL", model);
  if (ini.Save() != 0) {
    ErrorByte = kErrModelIniSave;
    return false;
  }
  return ReadModelIni(path);
}

int TOTDR::Connect(const char* portName, int rate, int timeOutMs) {
  if (!Entries.Connect) return 4;
  return Entries.Connect(&Port, portName, rate, timeOutMs);
}

int TOTDR::GetDevInfo() {
  if (!Entries.GetDevInfo) return 24;
  return Entries.GetDevInfo(Port, DevInfo);
}

bool TOTDR::LoadMeasurementModule() {
  TModuleDll* loader = Loader();
  if (!loader) {
    LogError("error loading module:", DllFile.c_str());
    return false;
  }
  if (!loader->LoadMeasureModule(DllName.c_str(), Entries)) return false;
  if (Modules) Modules->SetUtilityDevice(Port, DevInfo, this);
  return true;
}

// The device record has fixed room for the three names: a longer one is refused (a cut
// path would make the module read another file).
bool TOTDR::CopyFileNames() {
  struct Name {
    const TString& text;
    std::size_t room;
    char* field;
    std::size_t size;
  };
  const Name names[] = {{MeasFile, kMaxPath, DevInfo->MeasFile, sizeof DevInfo->MeasFile},
                        {DspFile, kMaxPath, DevInfo->DspFile, sizeof DevInfo->DspFile},
                        {FileType, kMaxFileType, DevInfo->FileType, sizeof DevInfo->FileType}};
  for (const Name& n : names)
    if (static_cast<std::size_t>(n.text.Length()) > n.room) {
      LogError("file name too long for the device record:", n.text.c_str());
      return false;
    }
  for (const Name& n : names) {
    std::memset(n.field, 0, n.size);
    std::memcpy(n.field, n.text.c_str(), static_cast<std::size_t>(n.text.Length()));
  }
  return true;
}

bool TOTDR::InitDevice() {
  Model = DevInfo->DevType;
  WriteActualModel(ModelIniPath.c_str(), Model);
  if (!LoadMeasurementModule()) {
    ErrorByte = kErrModule;
    return false;
  }
  if (!CopyFileNames()) {
    ErrorByte = kErrModule;
    return false;
  }
  if (Entries.ServiceFunction) {
    int zero = 0;
    TString* file = &ModelFile;
    ServiceFunction(17, &zero, &file);
  }
  if (Entries.InitDevice) {
    std::lock_guard<std::mutex> hold(ModuleLock);
    ErrorByte = static_cast<std::int8_t>(Entries.InitDevice(Port, DevInfo));
  }
  delete OwnUnit;
  OwnUnit = nullptr;
  ModuleUnit = GetModuleUnit();
  if (ModuleUnit) ModuleUnit->Write(UnitIniPath.c_str());
  OwnUnit = new TUnitOTDR;
  OwnUnit->Load(UnitIniPath.c_str());
  return ErrorByte == 0;
}

bool TOTDR::InitMeasure() {
  if (ErrorByte != 0) return false;
  if (!Entries.InitMeasure) return false;
  {
    std::lock_guard<std::mutex> hold(ModuleLock);
    InitMeasureError = static_cast<std::int8_t>(Entries.InitMeasure(Trace, static_cast<char>(Averaging)));
  }
  if (InitMeasureError != 0) return false;
  StopRequest = 0;
  const TUnitModule* module = OwnUnit ? OwnUnit->CurrentModule() : nullptr;
  Trace->GenParams->FT = module && module->Code[0] == 'M' ? 651 : 652;
  Trace->SupParams->SR = SoftwareRevision;
  Trace->AfterLoad();
  Trace->SetShift(0);
  return true;
}

int TOTDR::MeasStep(int* state) {
  if (!Entries.MeasStep) return 24;
  std::lock_guard<std::mutex> hold(ModuleLock);
  return Entries.MeasStep(Trace, View, state);
}

int TOTDR::ServiceFunction(std::uint8_t code, void* a, void* b) {
  if (!Entries.ServiceFunction) return 0;
  std::lock_guard<std::mutex> hold(ModuleLock);
  return Entries.ServiceFunction(code, static_cast<int*>(a), b);
}

void TOTDR::SelectUnitModule(const char* name) {
  if (OwnUnit) OwnUnit->SelectModule(name);
  if (ModuleUnit) {
    // The module reads its unit during its calls (the power monitor's among them).
    std::lock_guard<std::mutex> hold(ModuleLock);
    ModuleUnit->SelectModule(name);
  }
}

TUnitOTDR* TOTDR::GetModuleUnit() {
  void* first = nullptr;
  TUnitOTDR* unit = nullptr;
  if (!ServiceFunction(3, &first, &unit)) return nullptr;
  return unit;
}

void TOTDR::ClosePort() {
  if (Port) Port->Close();
}

void TOTDR::StartConnection() {
  StopConnection();
  ConnectionThread = new TDeviceConnectionThread(this);
  ConnectionThread->start(QThread::NormalPriority);
}

void TOTDR::StopConnection() {
  if (!ConnectionThread) return;
  // The thread never waits for the window thread (its boxes are posted), so a plain wait
  // cannot deadlock; it ends when the module call it is in returns.
  ConnectionThread->requestInterruption();
  ConnectionThread->wait();
  // Qt's wait orders the thread's writes before what follows, but through locks a race
  // checker cannot see; the acquire of the thread's own end flag states the order to it too.
  (void)ConnectionThread->Ended();
  delete ConnectionThread;
  ConnectionThread = nullptr;
}

TString TOTDR::BuildDescription() {
  static const TString empty;
  const TString& n = DeviceName ? *DeviceName : empty;
  TString s = SerialText ? *SerialText : empty;
  const TString& id = OwnUnit ? OwnUnit->ID : empty;
  const TString& omsn = OwnUnit ? OwnUnit->OMSN : empty;
  if (Model <= 200) return Format(LanguageFormat(3605, "%s #%s (%s)"), n.c_str(), s.c_str(), id.c_str());
  int slash = omsn.Find("/");
  if (Contains(n, "WQF") && slash >= 0) {
    DeviceKind = 4;
    TString before = omsn.SubString(0, slash);
    TString after = omsn.SubString(slash + 1, omsn.Length() - slash - 1);
    return Format(LanguageFormat(3604, "%s (%s)  #%s"), before.c_str(), id.c_str(), after.c_str());
  }
  int number = s.ToInt();
  if (number > 0) {
    if (Contains(n, "RTU")) {
      s = Format(TString("%.*d"), 5, number);
      if (SerialText) *SerialText = s;  // the module's text object itself
    }
    return Format(LanguageFormat(3601, "%s #%s (%s #%s)"), n.c_str(), s.c_str(), id.c_str(), omsn.c_str());
  }
  return Format(LanguageFormat(3605, "%s #%s (%s)"), n.c_str(), omsn.c_str(), id.c_str());
}

void TOTDR::SetConnectionResult(int result) {
  switch (result) {
    case kConnected:
      Description = BuildDescription();
      StatusText = Format(LanguageFormat(3606, "%s has been initialized successfully!"), Description.c_str());
      break;
    case kNoHardware:
      StatusText = PlainText(3205, "Can't initialize hardware.");
      break;
    case kNoModule:
      StatusText = PlainText(3204, "Can't load file.\nSome features are disabled.");
      break;
    case kNoPort:
      StatusText = PlainText(3201, "Can't initialize this communication port.\nMay be in use by other application.");
      break;
    case kInitFailed:
      if (ErrorByte == kErrModule)
        StatusText = PlainText(3205, "Can't initialize hardware.");
      else
        StatusText = Format(LanguageFormat(3202, "Can't initialize hardware.\nError code: %d."),
                            static_cast<int>(ErrorByte));
      break;
    default:
      StatusText = PlainText(3001, "Error!");
      break;
  }
}
