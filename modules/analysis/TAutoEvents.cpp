// The event table an analysis writes: from the segment list of the search to the KeyEvents
// block of the working trace (events, end-to-end loss, optical return loss), and the two
// passes that bring the caller's trace in step after the table was copied into it.
#include <cstdint>

#include "core/sor/TSorData.h"
#include "modules/analysis/TAuto.h"
#include "trace/TrcCalc.h"

namespace {

// A value going into a 16-bit field of an event, truncated toward zero and held to the
// field's range: a steep stretch or a deep end must not come out with the opposite sign.
int16_t TruncTo16(double x) {
  int32_t v = SorTrunc(x);
  if (v > INT16_MAX) return INT16_MAX;
  if (v < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(v);
}

// Events both counted by TNKE and held by the list.
int32_t HeldEvents(const TSorBlockKeyEvents* k) {
  int32_t n = k->TNKE > 0 ? k->TNKE : 0;
  return n < k->events.Count() ? n : k->events.Count();
}

// Whether RecalculateKeyEvents meets an end event (it recalculates every event but the first),
// whose recalculation updates the optical return loss.
bool RecalculatesAnEnd(const TSorBlockKeyEvents* k) {
  for (int32_t i = 1, n = HeldEvents(k); i < n; ++i)
    if (k->events.Get(i)->IsEndCode()) return true;
  return false;
}

}  // namespace

void TAuto::SetReflectance(TSorBlockKeyEvents1E* e, double peak, double base, TSorData* t) {
  if (!t) t = trace;
  if (!e || !t) return;
  double r = EventReflectance(t, e->EPT, peak - base);
  e->ER = SorTrunc(r * 1000);
  const char* type = "0";
  if (r >= th.THRef) type = peak >= th.RefSat ? "2" : "1";
  e->EC = type;
}

void TAuto::BuildEventTable(int launch) {
  if (!trace || !lines || lines->Count() == 0) return;
  TSorData* t = trace;
  TSorBlockKeyEvents* table = t->KeyEvents;
  const int32_t n = lines->Count();
  const TEventLine* first = lines->Get(0);

  int32_t k;
  if (launch) {
    table->events.Clear();
    table->TNKE = 0;
    auto* e = new TSorBlockKeyEvents1E();
    e->EN = 1;
    int32_t start = SorTrunc(t->GetStartTime());
    e->EPT = start > 0 ? start : 0;
    e->ML[2] = SorTrunc(t->DistanceToTime(first->start));
    e->ML[3] = SorTrunc(t->DistanceToTime(first->end));
    e->ML[4] = SorTrunc(launchPeakPosition);
    // The launch level carried one pulse length along the first stretch: the base the
    // launch reflection stands on.
    double d = t->TimeToDistance(NsToTime(t->FxdParams->GetPulseWidthAtTime(0)));
    SetReflectance(e, launchPeakLevel, launchLevel - first->Slope() * d);
    e->EC += "F9999";
    e->LMT = "LS";
    e->CMT = comment;
    table->events.Add(e);
    table->TNKE = 1;
    k = 1;
  } else {
    k = HeldEvents(table);
    // The count and the list agree from here on.
    table->events.Resize(k);
    table->TNKE = static_cast<int16_t>(k);
  }

  for (int32_t i = 0; i < n; ++i) {
    if (table->TNKE >= INT16_MAX) break;  // TNKE could not count another event
    const TEventLine* s = lines->Get(i);
    const bool last = i == n - 1;
    auto* e = new TSorBlockKeyEvents1E();
    e->EN = static_cast<int16_t>(k + i + 1);
    e->ML[0] = SorTrunc(t->DistanceToTime(s->start));
    e->ML[1] = SorTrunc(t->DistanceToTime(s->end));
    e->ML[4] = SorTrunc(t->DistanceToTime(s->peakDistance));
    e->EPT = e->ML[1];
    e->ACI = TruncTo16(s->Slope() * 1000);
    e->EL = TruncTo16(s->loss * 1000);
    if (!last) {
      const TEventLine* next = lines->Get(i + 1);
      e->ML[2] = SorTrunc(t->DistanceToTime(next->start));
      e->ML[3] = SorTrunc(t->DistanceToTime(next->end));
      SetReflectance(e, s->peakLevel, s->endLevel);
      e->EC += "F";
    } else {
      // Past the end there is no next stretch: the markers of the line after the event
      // stand one and two pulse lengths beyond it.
      double pulse = NsToTime(t->FxdParams->GetPulseWidthAtTime(t->TraceToFixedTime(e->EPT)));
      e->ML[2] = SorTrunc(e->EPT + pulse);
      e->ML[3] = SorTrunc(e->ML[2] + pulse);
      SetReflectance(e, endPeakLevel, endLevel);
      e->EC += s->loss >= th.THEnd ? "E" : "O";
    }
    e->EC += "9999";
    e->LMT = "LS";
    e->CMT = comment;
    // Into a table the caller already had, in position order (after the events at the same
    // place), so that the list stays ordered by position.
    int32_t at = table->events.Count();
    if (!launch)
      while (at > 0 && table->events.Get(at - 1)->EPT > e->EPT) --at;
    table->events.Insert(e, at);
    table->TNKE = static_cast<int16_t>(table->TNKE + 1);
  }
  if (!launch) table->Renumber();

  table->EEL = SorTrunc(totalLoss * 1000);
  table->ELMP1 = SorTrunc(t->PointToTime(0));
  table->ELMP2 = SorTrunc(t->DistanceToTime(searchEnd));
  // A pass over the whole trace: not made here when the recalculation of the caller's copy
  // makes it again (at its end event) and replaces what it would give.
  if (!orlAfterRecalculation || !RecalculatesAnEnd(table)) UpdateOrl(t);

  t->FxdParams->SetLossThreshold(th.THLoss);
  t->FxdParams->SetReflectionThreshold(th.THRef);
  t->FxdParams->SetEndThreshold(th.THEnd);
  t->XKMParams->SetCT(th.dBkm);
}

void TAuto::RebuildEventLinks(TSorData* t) {
  if (!t) return;
  t->RFTSParams->OnEventsCleared();
  t->RFTSEvents->OnKeyEventsCleared();
  t->LnkParams->ClearEventLinks();
  for (int32_t i = 0, n = HeldEvents(t->KeyEvents); i < n; ++i) {
    t->KeyEvents->Renumber();
    t->RFTSParams->OnEventInserted(i);
    t->RFTSEvents->OnKeyEventInserted(i);
    t->LnkParams->OnEventInserted(i);
  }
}

void TAuto::RecalculateKeyEvents(TSorData* t) {
  if (!t) return;
  for (int32_t i = 1, n = HeldEvents(t->KeyEvents); i < n; ++i) RecalcEvent(t, t->KeyEvents->events.Get(i));
}
