// Completion of an event table the caller already has: events without markers take them
// from the matching event of an automatic analysis of a copy of the trace, and a table
// without an end event is first analysed itself; a missing launch event is put in front.
#include <cstdint>

#include "core/sor/TSorData.h"
#include "modules/analysis/AutoCalc.h"
#include "modules/analysis/TAuto.h"
#include "trace/TrcCalc.h"

namespace {

int32_t HeldEvents(const TSorBlockKeyEvents* k) {
  int32_t n = k->TNKE > 0 ? k->TNKE : 0;
  return n < k->events.Count() ? n : k->events.Count();
}

// A copy of t analysed as service 1 does it: the thresholds file's section for the trace's
// optical module, the launch event, the copy's own KeyEvents becoming the result.
TSorData* AnalysedCopy(TAuto& a, const TSorData* t) {
  auto* c = new TSorData();
  try {
    c->Assign(*t);
    a.th.ReadWrite(c->SupParams->OMID.c_str(), "r");
    a.Run(c, &a.th, 1, 0);
  } catch (...) {
    delete c;
    throw;
  }
  return c;
}

}  // namespace

int TAuto::CompleteEventAt(TSorData* t, int32_t k) {
  if (!t) return 0;
  if (k < 0) {
    for (int32_t i = 0, n = HeldEvents(t->KeyEvents); i < n; ++i) CompleteEventAt(t, i);
    return 1;
  }
  if (k >= HeldEvents(t->KeyEvents)) return 0;
  TSorBlockKeyEvents1E* e = t->KeyEvents->events.Get(k);
  if (e->ML[1] > 0 || e->ML[3] > 0) return -1;

  if (!analysed) analysed = AnalysedCopy(*this, t);
  TSorData* c = analysed;
  const TSorBlockKeyEvents* found = c->KeyEvents;
  const int32_t n = HeldEvents(found);
  if (n < 2) return 0;
  const double p = NsToTime(c->FxdParams->GetPulseWidthAtTime(c->TraceToFixedTime(e->EPT)));

  // The same event: less than a pulse length from an event found, whichever side, the last
  // one included. Looked for before the gaps between events, so that an event just before
  // one found does not get a line after it that ends before it begins.
  for (int32_t i = 0; i < n; ++i) {
    const TSorBlockKeyEvents1E* a = found->events.Get(i);
    if (a->EPT - p < e->EPT && e->EPT < a->EPT + p) {
      for (int m = 0; m < 5; ++m) e->ML[m] = a->ML[m];
      if (e->ACI == 0) e->ACI = a->ACI;
      return 1;
    }
  }
  for (int32_t i = 0; i + 1 < n; ++i) {
    const TSorBlockKeyEvents1E* a = found->events.Get(i);
    const TSorBlockKeyEvents1E* b = found->events.Get(i + 1);
    if (a->EPT <= e->EPT && e->EPT < b->EPT) {
      // An event the analysis did not report: the line before it from where the analysis's
      // previous stretch began, the line after it up to the next event found.
      e->ML[0] = a->ML[2];
      e->ML[1] = e->EPT;
      e->ML[2] = SorTrunc(e->EPT + p);
      e->ML[3] = b->EPT;
      if (e->ACI == 0) {
        double l0 = 0, l1 = 0;
        LineEndLevels(c, e->ML[0], e->ML[1], l0, l1);
        double km = c->TimeToDistance(e->ML[1]) - c->TimeToDistance(e->ML[0]);
        // No stretch before the event: no attenuation to give (it stays 0).
        if (km != 0) {
          int32_t aci = SorTrunc((l0 - l1) / km * 1000);
          e->ACI = static_cast<int16_t>(aci > INT16_MAX ? INT16_MAX : aci < INT16_MIN ? INT16_MIN : aci);
        }
      }
      return 1;
    }
  }
  return 0;
}

int TAuto::CompleteEvent(TSorData* t, int32_t k) {
  // The analysed copy lives for this call only, also when the analysis throws.
  struct Release {
    TSorData*& copy;
    ~Release() {
      delete copy;
      copy = nullptr;
    }
  };
  delete analysed;
  analysed = nullptr;
  Release release{analysed};
  return CompleteEventAt(t, k);
}

int TAuto::CompleteEventTable(TSorData* t) {
  if (!t) return 0;
  const int32_t runsBefore = runs;
  bool ended = false;
  for (int32_t i = 0, n = HeldEvents(t->KeyEvents); i < n; ++i)
    if (t->KeyEvents->events.Get(i)->IsEndCode()) ended = true;
  if (!ended) {
    // As service 4: the file's thresholds with the trace's own loss, reflection, end and
    // fibre thresholds; no launch event (it is added below when missing).
    th.ReadWrite(t->SupParams->OMID.c_str(), "r");
    Run(t, &th, 0, 1);
  }
  CompleteEvent(t, -1);

  if (HeldEvents(t->KeyEvents) == 0) return 1;  // nothing found: no launch event to add
  const TSorBlockKeyEvents1E* f = t->KeyEvents->events.Get(0);
  double t10 = t->PointToTime(10);
  if (t10 < 0) t10 = 0;
  if (f->EPT > t10) {
    // The launch values come from the last analysis of this call. When none ran (the table
    // had its end and every event its markers) a copy is analysed for them.
    if (runs == runsBefore) delete AnalysedCopy(*this, t);
    auto* l = new TSorBlockKeyEvents1E();
    int32_t start = SorTrunc(t->GetStartTime());
    l->EPT = start > 0 ? start : 0;
    l->ML[2] = f->ML[0];
    l->ML[3] = f->ML[1];
    SetReflectance(l, launchPeakLevel, launchLevel, t);
    l->EC += "F9999";
    l->CMT = comment;
    if (InsertKeyEvent(t, l, 0) != 0) delete l;  // refused: outside the trace
  }
  return 1;
}
