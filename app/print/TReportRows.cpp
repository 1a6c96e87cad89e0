/*
 * Produces the cell texts of the event and section tables one row at a time from a trace's data.
 * Start resets the state, NeedMaster tells which captions apply, and each NextRow fills Event and
 * Section for the current Row and then moves on. Landscape fills both tables from the same Row;
 * portrait runs through the events first, then sets Row back to 0 for the sections. The running
 * loss total lives between calls, so rows have to be fetched in order, once each.
 */
#include "app/print/TReportRows.h"

#include "core/config/TLenUnit.h"
#include "core/sor/TSorData.h"

namespace {

TLenUnit& Units() { return ProgramLenUnit(); }

std::string DistanceText(double km) {
  char buffer[400];
  Units().FormatCurrent(buffer, sizeof buffer, km, 0);
  return buffer;
}

std::string DbText(double x) {
  char buffer[400];
  Units().FormatDb(buffer, sizeof buffer, x, 0);
  return buffer;
}

char CodeChar(const TString& code, int i) { return code.Length() > i ? code.c_str()[i] : '\0'; }

}  // namespace

void TReportRows::Start(const TSorData* data, bool portrait) {
  Data = data;
  Portrait = portrait;
  FirstPass = true;
  Row = 0;
  CumulativeLoss = 0;
  Event = {};
  Section = {};
}

int TReportRows::EventCount() const { return Data && Data->KeyEvents ? Data->KeyEvents->events.Count() : 0; }
int TReportRows::SectionCount() const { return Data && Data->XKMEvents ? Data->XKMEvents->events.Count() : 0; }

// The end of the tables shows in Row: with 3 events and 2 sections in landscape, the failing
// fourth NextRow leaves Row at 4, past both counts, and no further master record follows.
bool TReportRows::NeedMaster(bool& eventCaptions, bool& sectionCaptions) const {
  int n = EventCount(), s = SectionCount();
  eventCaptions = (!Portrait || FirstPass) && Row < n && EventTable;
  sectionCaptions = (!Portrait || !FirstPass) && Row < s && SectionTable;
  return Row <= n && Row <= s;
}

bool TReportRows::FillEventRow(bool more) {
  // The counts are 0 when the data or its block is missing, so passing this test also means the
  // pointers used below are not null.
  if (more) more = Row < EventCount() && EventTable;
  if (!more) {
    Event = {};
    return false;
  }
  const auto& events = Data->KeyEvents->events;
  const TSorBlockKeyEvents1E& e = *events.Get(Row);
  double km = Data->TimeToDistance(e.EPT);
  Event.No = std::to_string(Row);
  Event.Location = DistanceText(km);
  char kind = CodeChar(e.EC, 0), cls = CodeChar(e.EC, 1);
  if (kind == '0') {
    Event.Kind = "S";
    Event.Reflectance.clear();
  } else {
    Event.Kind = "R";
    Event.Reflectance = (kind == '2' ? ">" : "") + DbText(e.ER * 0.001);
  }
  double threshold = Data->FxdParams ? Data->FxdParams->ET * 0.001 : 0;
  // Classes 'E' and 'D' print the threshold as a lower bound instead of a measured loss.
  Event.Loss = (cls == 'E' || cls == 'D') ? ">" + DbText(threshold) : DbText(e.EL * 0.001);
  if (Row == 0) {
    Event.Loss.clear();
    Event.Attenuation.clear();
    Event.CumulativeLoss.clear();
  } else {
    double attenuation = e.ACI * 0.001;
    bool above = Data->XKMParams && attenuation > Data->XKMParams->GetCT();
    Event.Attenuation = (above ? "*" : "") + DbText(attenuation);
    double previous = Data->TimeToDistance(events.Get(Row - 1)->EPT);
    // The fibre loss since the previous event is added before the text is made, the event's own
    // loss after it. With 0.2 per km over 5 km the row shows 1.0; an own loss of 0.05 first
    // appears in the next row's total.
    CumulativeLoss += attenuation * (km - previous);
    Event.CumulativeLoss = DbText(CumulativeLoss);
    CumulativeLoss += e.EL * 0.001;
  }
  unsigned char id = static_cast<unsigned char>(cls);
  Event.ClassId = id < 128 ? id : 0;
  return true;
}

bool TReportRows::FillSectionRow(bool more) {
  if (more) more = Row < SectionCount() && SectionTable;
  if (!more) {
    Section = {};
    return false;
  }
  const TSorBlockXKMEvents1E& x = *Data->XKMEvents->events.Get(Row);
  double begin = Data->TimeToDistance(x.ML[0]), end = Data->TimeToDistance(x.ML[1]);
  Section.No = std::to_string(Row + 1);
  Section.Method = std::string(x.LMT.c_str(), static_cast<size_t>(x.LMT.Length()));
  Section.Begin = DistanceText(begin);
  Section.End = DistanceText(end);
  double loss = x.EL * 0.001;
  Section.Loss = DbText(loss);
  double length = end - begin;
  // Guards the division: a section of zero or negative length shows "?" instead.
  if (length > 0) {
    double attenuation = loss / length;
    bool above = Data->XKMParams && Data->XKMParams->GetCT() < attenuation;
    Section.Attenuation = (above ? "*" : "") + DbText(attenuation);
  } else {
    Section.Attenuation = "?";
  }
  return true;
}

bool TReportRows::NextRow() {
  int n = EventCount(), s = SectionCount();
  if (!Portrait) {
    FillEventRow(true);
    FillSectionRow(true);
    bool more = (Row < n && EventTable) || (Row < s && SectionTable);
    ++Row;
    return more;
  }
  if (FirstPass) {
    FillSectionRow(false);
    bool more = FillEventRow(true);
    // The events are used up: returning false closes this table, and Row 0 lets NeedMaster grant a
    // second master record with the section captions.
    if (!more && s != 0 && SectionTable) {
      FirstPass = false;
      Row = 0;
      return false;
    }
    ++Row;
    return more;
  }
  FillEventRow(false);
  bool more = FillSectionRow(true);
  ++Row;
  return more;
}
