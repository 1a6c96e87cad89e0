#pragma once
// The plug-in manager: the one owner of the program's modules. It holds the module loader
// (analysis, information, identification and measurement modules), the utility menu and the
// state of the automatic measurement set-up, calls the analysis and information modules with
// the program's answers when they are missing or fail, and writes the desktop's file-type
// registration and shortcut.
//
// Order at the end of the program: free the plug-in manager (it unloads the modules) before
// the log it handed them; a released module is handed a null log first in any case.
#include <memory>
#include <string>

#include "plugin/TInstrumentModules.h"
#include "plugin/TModuleDll.h"
#include "app/modules/TModuleUtil.h"
#include "instrument/TParametersMF.h"

class TModuleFiles;
class TOTDR;
class TSorData;
class TTrc;
struct TAutoData;

class TModules final : public TInstrumentModules {
public:
  // baseDir: the program folder (tests give a fixture folder).
  TModules();
  explicit TModules(const std::string& baseDir);
  // Frees the file-format manager and the utility menu (their modules), then the loader (its
  // four modules).
  ~TModules();
  TModules(const TModules&) = delete;
  TModules& operator=(const TModules&) = delete;

  // The analysis module's service: the code, the value by address (a short: the event index
  // of service 6) and the request; the module's answer, or 0 when no analysis module is
  // bound or the call throws (logged "error doing auto."). Shows the busy cursor meanwhile.
  int CallAuto(int code, TAutoData* record, int value);
  // The information module on a copy of the document (1 editable, 2 read-only): when it
  // reports an edit, only the identification fields and the optical module serial number
  // come back into the document. 1 when an edit came back, else 0 (an exception is logged
  // "error doing info.").
  int CallInfo(TTrc* trace, int readOnly);

  // The desktop's file types: ".sor" and ".trc" opened by the program, the information
  // launcher as the ".sor" "info" command (under the user's data folder). The two numbers
  // change nothing. A failure is logged "error registering extensions.".
  void RegisterFileTypes(int = 0, int = 0);
  // A launcher of the program on the user's desktop. An empty link file gives the desktop
  // folder + the program's base name + ".desktop"; an empty description the base name.
  int CreateDesktopShortcut(const std::string& linkFile, const std::string& description,
                            const std::string& arguments);
  // A launcher file for target; 0 or an errno value.
  int CreateShellLink(const std::string& target, const std::string& linkFile, const std::string& workingFolder,
                      const std::string& arguments, const std::string& description);
  // After a language change: the utility menu's captions.
  void UpdateCaptions();

  TModuleDll* Dll() const { return FDll.get(); }
  TModuleUtil* Util() const { return FUtil.get(); }

  // What an instrument object is given: the loader and the utility menu's instrument.
  TModuleDll* Loader() override { return FDll.get(); }
  void SetUtilityDevice(TPort* port, TXKMDevInfo* devInfo, TOTDR* device) override {
    if (FUtil) FUtil->SetContext(port, devInfo, device);
  }
  const TOTDR* UtilityDevice() const override { return FUtil ? FUtil->Args().Device : nullptr; }
  // The file-format manager: every trace file is read and written through it.
  TModuleFiles* Files() const { return FFiles.get(); }

  // The program's own path and its folder (with '/'), where the launchers point.
  std::string programPath;
  std::string programFolder;

  std::unique_ptr<TModuleDll> FDll;
  std::unique_ptr<TModuleUtil> FUtil;
  std::unique_ptr<TModuleFiles> FFiles;

  // The automatic measurement set-up's state: which probe comes next, the instrument of the
  // current set-up (not owned), and the chosen range (km), pulse (ns), cycle index,
  // averaging count (-1 none, -5 a failed level check) and the tables' IniFlag.
  int FAutoStep = 0;
  TOTDR* FAutoDevice = nullptr;
  double FAutoRange = 0;
  double FAutoPulse = 0;
  double FAutoCikl = 0;
  int FAutoAverages = 0;
  int FAutoIniFlag = 0;
  TParametersMF FAutoSet;

  // The automatic measurement set-up, driven by the measurement commands (instrument object:
  // mode 1 begin with the first probe's parameters, 5 forget the choice, 3 re-apply it to a
  // series pass, 6 fall back to fixed parameters) and by the end of each probe pass (probe
  // trace: mode 0 analyse and decide, 1 = another probe follows, 0 = the choice is written).
  // Every decision is written to the FMEAS file of the device record.
  int AutoSetup(TOTDR* device, int mode);
  int AutoSetup(TSorData* probe, int mode);
  // Whether a 300 ns probe reaches the level its module's calibration promises: 0 (and the
  // averages marked -5) when it is more than 0.85 dB below, else 1.
  int CheckSetupLevel(TSorData* probe);
  // The folder the probe traces auto0.sor and auto1.sor go to.
  std::string ProbeFolder() const;
  // The range (km) and averages, then the pulse (ns), for the end at L km x 1.6 that the
  // first or the second probe found.
  void ChooseFromFirstProbe(double L, bool multimode);
  void ChooseFromSecondProbe(double L, bool multimode);

private:
  int AutoSetupApply();
  void AutoSetupTake();
  int AutoSetupProbe(const char* suffix, bool at1550);

public:
};

// The program's plug-in manager: made by the main window, null before and after.
extern TModules* g_Modules;
