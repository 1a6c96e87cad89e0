// One analysis run on a working copy of the caller's trace, what of it reaches the caller,
// and the services of the analysis module built on it.
#include <cstdint>
#include <cstring>

#include "core/sor/TSorData.h"
#include "modules/analysis/TAuto.h"

namespace {

// The mark every analysed trace carries at the end of its supplier revision text.
const char kAnalysisTag[] = " VA=070920";
const int kAnalysisTagLength = 10;

// The trace's own thresholds, as the trace stores them (thousandths; the reflection
// threshold stored positive).
void ThresholdsFromTrace(TTH& th, const TSorData* t) {
  th.THLoss = t->FxdParams->LT * 0.001;
  th.THRef = -(t->FxdParams->RT * 0.001);
  th.THEnd = t->FxdParams->ET * 0.001;
  th.dBkm = t->XKMParams->CT * 0.001;
}

void CopyThresholds(TTH& th, const TTH& source) {
  if (&th == &source) return;
  th.THLoss = source.THLoss;
  th.THRef = source.THRef;
  th.THEnd = source.THEnd;
  th.Spare1 = source.Spare1;
  th.Event = source.Event;
  th.dBkm = source.dBkm;
  th.Spare2 = source.Spare2;
  th.polar = source.polar;
  th.RefSat = source.RefSat;
  th.Spare3 = source.Spare3;
  th.MinPin = source.MinPin;
  th.MaxWindow = source.MaxWindow;
  th.NoiseOffset = source.NoiseOffset;
  th.FileName = source.FileName;
}

// A file name without a folder, taken in the given folder.
TString InFolder(const TString& folder, const TString& name) {
  if (folder.Length() == 0 || std::strchr(name.c_str(), '/') != nullptr) return name;
  TString path = folder;
  path += "/";
  path += name;
  return path;
}

}  // namespace

void TAuto::SetProgramFolder(const char* folder) {
  programFolder = folder ? folder : "";
  th.FileName = InFolder(programFolder, "ThresH.ini");
}

void TAuto::Run(TSorData* t, const TTH* source, int launch, int fromTrace) {
  if (!t) return;
  ++runs;
  if (fromTrace) ThresholdsFromTrace(th, t);
  else if (source) CopyThresholds(th, *source);

  // The search sees the points as measured: a trace shown smoothed keeps them in its
  // second DataPts block, which takes the place of the smoothed ones on the copy.
  TSorData work;
  work.Assign(*t);
  if (work.UnsmoothedPts) {
    work.DataPts->Assign(*work.UnsmoothedPts);
    delete work.UnsmoothedPts;
    work.UnsmoothedPts = nullptr;
  }
  work.XKMParams->SetFiltered(0);

  // The working trace is this object's only while the copy lives.
  struct Detach {
    TSorData*& trace;
    ~Detach() { trace = nullptr; }
  } detach{trace};
  trace = &work;
  // The levels the search decodes stay lent to the working copy while the table is built,
  // and to the caller's trace while its events are recalculated when it holds the same
  // points (it is not shown smoothed); taken back from both when the run ends.
  struct Levels {
    TAuto& owner;
    TSorData& work;
    TSorData* caller;
    ~Levels() {
      work.decoded = nullptr;
      work.decodedCount = 0;
      if (caller) {
        caller->decoded = nullptr;
        caller->decodedCount = 0;
      }
      owner.levelCache.clear();
      owner.keepLevels = false;
      owner.orlAfterRecalculation = false;
    }
  } levels{*this, work, nullptr};
  keepLevels = true;
  Analyse(&work, launch);  // a search that gives up still leaves its list to the table
  trace = &work;
  orlAfterRecalculation = true;
  BuildEventTable(launch);
  orlAfterRecalculation = false;

  if (!t->UnsmoothedPts && !t->decoded && !levelCache.empty() && work.decoded == levelCache.data()) {
    t->decoded = work.decoded;
    t->decodedCount = work.decodedCount;
    levels.caller = t;
  }
  t->KeyEvents->Assign(*work.KeyEvents);
  TString& sr = t->SupParams->SR;
  int at = sr.Find(" VA");
  if (at >= 0) sr.Delete(at, kAnalysisTagLength);
  sr += kAnalysisTag;
  RebuildEventLinks(t);
  t->KeyEvents->Renumber();
  RecalculateKeyEvents(t);
}

int TAuto::Service(int code, const int16_t* argument, TSorData* t, TTH* thresholds) {
  if (code < 1 || code > 6 || !t) return 0;
  const char* omid = t->SupParams->OMID.c_str();
  switch (code) {
    case 1:
      th.ReadWrite(omid, "r");
      Run(t, &th, 1, 0);
      return 1;
    case 2:
      Run(t, &th, 1, 1);
      return 1;
    case 3: {
      if (!thresholds) return 0;
      // The caller's file name, anchored in the program folder when it is a bare name; the
      // caller's object keeps the name it had.
      TString name = thresholds->FileName;
      thresholds->FileName = InFolder(programFolder, name);
      int read = thresholds->ReadWrite(omid, "r");
      thresholds->FileName = name;
      return read;
    }
    case 4:
      th.ReadWrite(omid, "r");
      Run(t, &th, 0, 1);
      return 1;
    case 5:
      CompleteEventTable(t);
      return 1;
    case 6:
      if (!argument) return 0;  // no event index to read
      CompleteEvent(t, *argument);
      return 1;
  }
  return 0;
}
