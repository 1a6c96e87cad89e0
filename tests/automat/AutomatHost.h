#pragma once
// Test stand-in for the program's side of the analysis module: loads automat.so from a folder
// by file name, binds its exports by name and calls its services with an analysis request.
// Also a scratch program folder: a copy of the module beside a ThresH.ini of the test's own.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/system/TLogFile.h"
#include "core/sor/TSorData.h"
#include "core/config/TTH.h"
#include "plugin/TAutoData.h"
#include "platform/DynamicLibrary.h"
#include "sim/FibreModel.h"

namespace automat_test {

class AutomatHost {
public:
  using DllInitFn = TLogFile* (*)(TLogFile*);
  using GetModuleVersionFn = int32_t (*)(char*, int32_t);
  using ServiceFunctionFn = int (*)(unsigned char, short*, TAutoData*);

  // Loads folder/automat.so and binds the three exports; false (see error) when the file
  // does not load or an export is missing.
  bool Load(const std::string& folder = QV_BIN_DIR) {
    Unload();
    if (!library.Open(folder + "/automat.so")) {
      error = library.Error();
      return false;
    }
    DllInit = reinterpret_cast<DllInitFn>(library.Symbol("_DllInit"));
    GetModuleVersion = reinterpret_cast<GetModuleVersionFn>(library.Symbol("_GetModuleVersion"));
    ServiceFunction = reinterpret_cast<ServiceFunctionFn>(library.Symbol("_ServiceFunction"));
    if (!DllInit || !GetModuleVersion || !ServiceFunction) {
      error = "missing export";
      return false;
    }
    DllInit(nullptr);
    std::setlocale(LC_NUMERIC, "C");  // as after every module load
    return true;
  }
  void Unload() {
    library.Close();
    DllInit = nullptr;
    GetModuleVersion = nullptr;
    ServiceFunction = nullptr;
  }

  // One service on the trace, the argument passed by address as the program does.
  int Service(int code, TSorData* trace, short argument = 0, TTH* th = nullptr) {
    TAutoData request;
    request.trace = trace;
    request.th = th;
    return ServiceFunction(static_cast<unsigned char>(code), &argument, &request);
  }

  DynamicLibrary library;
  std::string error;
  DllInitFn DllInit = nullptr;
  GetModuleVersionFn GetModuleVersion = nullptr;
  ServiceFunctionFn ServiceFunction = nullptr;
};

// A scratch program folder holding a copy of automat.so; removed with the object.
class ProgramFolder {
public:
  ProgramFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "automat-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data())) path = name.data();
    std::filesystem::copy_file(std::string(QV_BIN_DIR) + "/automat.so", path + "/automat.so");
  }
  ~ProgramFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  ProgramFolder(const ProgramFolder&) = delete;
  ProgramFolder& operator=(const ProgramFolder&) = delete;

  void WriteThresholds(const std::string& text) const { std::ofstream(path + "/ThresH.ini") << text; }

  std::string path;
};

// The whole SOR image of a trace: two traces with equal images hold the same.
inline std::vector<uint8_t> Image(TSorData& t) {
  TSorFile m(nullptr, "m");
  t.Write(m);
  return {m.Buffer(), m.Buffer() + m.BufferSize()};
}

// The link most tests analyse: 10 km at 0.2 dB/km, 100 ns pulses, 2 m points, a 0.3 dB splice
// at 3 km, a 0.5 dB connector of -45 dB reflectance at 6 km, the end into noise at 10 km.
inline TFibreDescription StandardLink() {
  TFibreDescription d;
  d.length = 10;
  d.attenuation = 0.2;
  d.pulseWidth = 100;
  d.spacingKm = 0.002;
  d.launchLevel = -15;
  d.noiseFloor = -35;
  d.events.push_back({3.0, 0.3, 0});
  d.events.push_back({6.0, 0.5, -45});
  return d;
}

// The trace of a description as the program hands it to the analysis: the receiver's
// recovery in the acquisition record, the thresholds of the program (loss 0.2 dB, reflection
// -60 dB, end 6 dB, fibre 0.25 dB/km) in the trace, an optical module name.
inline std::unique_ptr<TSorData> FibreTrace(const TFibreDescription& d, TFibreLevels* levels = nullptr) {
  auto t = std::make_unique<TSorData>();
  TFibreLevels l = BuildFibreTrace(d, *t);
  t->XKMParams->modes[0].BWU1 = 2000;
  t->FxdParams->SetLossThreshold(0.2);
  t->FxdParams->SetReflectionThreshold(-60);
  t->FxdParams->SetEndThreshold(6);
  t->XKMParams->SetCT(0.25);
  t->SupParams->OMID = "SM-1550";
  if (levels) *levels = l;
  return t;
}

inline std::string Code(const TSorBlockKeyEvents1E* e) { return e->EC.c_str(); }

}  // namespace automat_test
