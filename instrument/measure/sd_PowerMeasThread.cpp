/*
 * Polls the instrument's power service on its own thread and passes each reading to the window
 * thread, which decides whether the fibre is free and what to show. StartPowerMeasure tries the
 * service once before creating the thread, and StopPowerMeasure ends and deletes it. Execute fills
 * Reading, Index and FCalibrated before each hand-over, and ShowReading uses them while Execute
 * waits. A service result of 0 ends the loop.
 */
#include "instrument/measure/sd_PowerMeasThread.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "core/config/TIni.h"
#include "instrument/TUnitOTDR.h"
#include "instrument/measure/TMeasureHost.h"
#include "instrument/measure/sd_PowerM.h"
#include "instrument/otdr/TOTDR.h"
#include "platform/ProgramFolder.h"

namespace {

constexpr std::uint8_t kPowerService = 14;

// The photodiode entries in use, held to the table's room (the count comes from unit.ini).
int Entries(const TUnitOTDR* unit) {
  if (!unit || unit->TW <= 0) return 0;
  return unit->TW < TUnitOTDR::kPhotodiodeEntries ? unit->TW : TUnitOTDR::kPhotodiodeEntries;
}

}  // namespace

TPowerMeasure::TPowerMeasure(TfrmPowerMeas& window, TMeasureHost& main)
    : Device(main.Device()), Window(&window), MainForm(&main), FThresholdsFile(FolderFile(main.ProgramFolder(), "ThresH.ini")) {
  const TUnitOTDR* own = Device ? Device->OwnUnit : nullptr;
  ZeroKey = "oPW_";
  // The OMSN in the key lets one file hold a separate zero level for each unit.
  if (own) ZeroKey = (std::string("oPW_") + own->OMSN.c_str()).c_str();
  if (own && own->TW > 1)
    Window->SetWavelengthCaptions(*own);
  else
    Window->TwoWavelengths = 0;  // nothing sets it back
  TIni ini(FThresholdsFile.c_str());
  ini.Load();  // a file that does not load reads as empty
  if (Device && Device->ModuleUnit) {
    TUnitOTDR* unit = Device->ModuleUnit;
    // The present oPW is the default, and the inner cast drops the fraction: 12.7 becomes 12.
    unit->oPW = static_cast<std::int16_t>(static_cast<std::int32_t>(ini.ReadDouble("Power", ZeroKey.c_str(), unit->oPW)));
  }
}

TPowerMeasure::~TPowerMeasure() {
  if (isRunning()) {
    requestInterruption();
    // A plain wait could hang, since the thread may itself be waiting for this one to serve a
    // hand-over.
    THandOver::ServeWait(this);
  }
}

void TPowerMeasure::Execute() {
  Index = 0;
  while (!isInterruptionRequested()) {
    if (MainForm->Measuring) {
      // Only a measurement makes the monitor wait: at most 500 ms, and the first reading
      // comes as soon as the measurement ends.
      for (int slice = 0; slice < 50 && MainForm->Measuring && !isInterruptionRequested(); ++slice)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    if (Window->LinearMode) {
      Index = -1;
      if (Device->ServiceFunction(kPowerService, &Reading, &Index) == 0) break;
      FCalibrated = false;
      if (Window->CalibrationRequest) {
        StoreZeroLevel();
        FCalibrated = true;
      }
      THandOver::Call([this] { ShowReading(); });
    } else if (!MainForm->Measuring) {
      std::int32_t value = 0;
      // Set anew each round, because the loop below leaves its own counter in Index.
      Index = 1;
      if (Device->ServiceFunction(kPowerService, &value, &Index) == 0) break;
      const int count = Entries(Device->OwnUnit);
      FCalibrated = false;
      // One reading serves all entries, each display adding its own K; the test for 0 gives one
      // pass even when no entry is in use.
      for (int i = 0; i == 0 || i < count; ++i) {
        Reading = value;
        Index = i;
        THandOver::Call([this] { ShowReading(); });
      }
    }
  }
}

void TPowerMeasure::StoreZeroLevel() {
  if (!Device->ModuleUnit) return;
  // Thousandths become whole units, cut towards zero: 12900 gives 12. The unit takes the value
  // before the file is touched.
  const std::int16_t zero = static_cast<std::int16_t>(static_cast<std::int32_t>(Reading * 0.001));
  Device->ModuleUnit->oPW = zero;
  TIni ini(FThresholdsFile.c_str());
  // A file that is there but cannot be read is not written over with the zero level alone.
  if (!LoadForWriting(ini)) return;
  ini.WriteDouble("Power", ZeroKey.c_str(), zero);
  ini.Save();
}

void TPowerMeasure::ShowReading() {
  if (Reading == 0) return;
  const TUnitOTDR* own = Device->OwnUnit;
  if (Index != -1 && own) {
    const double alarm = own->ALV * 1000;
    // Both sides are thousandths, before K is added: with ALV -40, a reading of -45000 means a
    // free fibre. The window is hidden only on the change to free, so one opened later stays.
    if (Reading <= alarm) {
      if (MainForm->FibreFree == 0) {
        MainForm->FibreFree = 1;
        // Stops a countdown but also shows the window, hence the hide after it.
        Window->StartCloseTimer(0);
        Window->hide();
      }
    } else {
      Window->show();
      Window->ShowIndicators(false);
      if (MainForm->FibreFree == 1) {
        MainForm->FibreFree = 0;
        Window->ShowIndicators(false);
        Window->StartCloseTimer(0);
      }
    }
  }
  // A calibration asked for after this reading was taken waits for the next linear one.
  if (Window->CalibrationRequest && !FCalibrated) return;
  std::int32_t reading = Reading;
  bool over = false;
  // Entries gives 0 for a null unit, which keeps own from being used here.
  if (Index >= 0 && Index < Entries(own)) {
    const double k = own->PhD[Index].K;
    reading = static_cast<std::int32_t>(reading + k * 1000);
    // With K 2 and kPW -5, a reading of -5000 becomes -3000, and -3.0 exceeds -3.1: over.
    over = reading * 0.001 > own->kPW + k - 0.1;
  }
  Window->ShowPower(reading, Index, over);
}

TPowerMeasure* StartPowerMeasure(TfrmPowerMeas& window, TMeasureHost& main) {
  TOTDR* device = main.Device();
  if (!device) return nullptr;
  std::int32_t value = 0, index = 1;
  // A trial reading, so that no thread starts for an instrument without this service.
  if (device->ServiceFunction(kPowerService, &value, &index) == 0) return nullptr;
  auto* thread = new TPowerMeasure(window, main);
  thread->start(QThread::NormalPriority);
  return thread;
}

void StopPowerMeasure(TPowerMeasure*& thread) {
  if (!thread) return;
  // Execute sees this between readings, or within about 10 ms while it waits for a measurement.
  thread->requestInterruption();
  THandOver::ServeWait(thread);
  delete thread;
  thread = nullptr;
}
