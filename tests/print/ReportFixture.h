#pragma once
// A synthetic trace with known key events and loss sections for the report tests: a 10 km
// link with five key events (the start, a splice, two connectors, the end) and up to three
// loss sections, every text field filled. The program's language (the English texts of the
// data folder) and unit objects are installed while a ReportLanguage lives.
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "settings/ReportFields.h"
#include "core/config/TLenUnit.h"
#include "core/sor/TSorData.h"
#include "core/text/TStringResource.h"
#include "sim/FibreModel.h"
#include "trace/TTrc.h"

namespace report_test {

struct ReportLanguage {
  TStringResource strings;
  TLenUnit* const savedUnit = g_LenUnit;  // the test program's own, made at its start
  TLenUnit units;
  ReportLanguage() {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    g_StringResource = &strings;
    g_LenUnit = &units;
    strings.FileName = QV_DATA_DIR "/lang/english.txt";
    strings.LoadFromFile();
    strings.LoadFromArray(kLenUnitTexts, 9);
    strings.LoadFromArray(kReportFieldTexts, kReportFieldTextCount);
    units.LoadNames();
  }
  ~ReportLanguage() {
    g_LenUnit = savedUnit;
    g_StringResource = nullptr;
  }
};

struct Section {
  double begin, end;  // km
  int16_t loss;       // 0.001 dB
  const char* method;
};

// events: how many of the five key events to keep (10 repeats the pattern out to 10 events).
inline std::unique_ptr<TTrc> FixtureTrace(const char* name = "/traces/north/cable1.sor", int events = 5,
                                          std::initializer_list<Section> sections = {
                                              {2.0, 4.0, 500, "LS"}, {4.0, 6.5, 800, "2P"}, {7.0, 7.0, 100, "2P"}}) {
  TFibreDescription d;
  d.length = 10;
  d.groupIndex = 1.49896;
  d.spacingTime = 200;
  d.rangeKm = 12;
  d.pulseWidth = 100;
  d.events = {{2.5, 0.12, 0}, {5, 0.5, -52}, {7.5, -0.05, -14}};
  d.endReflective = true;
  d.endReflectance = -20;
  d.noise = false;
  auto trc = std::make_unique<TTrc>(name);
  TSorData& t = *trc->Data;
  BuildFibreTrace(d, t);
  t.FxdParams->NAV = 4096;
  t.FxdParams->DTS = 365 * 86400;
  t.GenParams->CID = "CAB-7";
  t.GenParams->FID = "F03";
  t.GenParams->FT = 652;
  t.GenParams->NW = 1550;
  t.GenParams->OL = "Depot";
  t.GenParams->TL = "Hill";
  t.GenParams->OP = "ivan";
  t.GenParams->CMT = "\xEC\xF3\xF4\xF2\xE0";  // "муфта" in code page 1251
  t.SupParams->MFID = "QX-100";
  t.SupParams->OTDR = "SN123";
  t.KeyEvents->EEL = 3456;
  t.KeyEvents->ORL = 32100;
  t.KeyEvents->events.Clear();
  struct Event {
    double km;
    const char* code;
    int16_t aci, el;
    int32_t er;
  };
  const Event pattern[] = {
      {0, "1F9999", 0, 0, -45000},       {2.5, "0F9999", 210, 120, 0}, {5, "1F9999", 350, 500, -52000},
      {7.5, "2F9999", 200, -50, -14000}, {10, "1E9999", 200, 9999, -20000},
  };
  for (int i = 0; i < events; ++i) {
    Event e = pattern[i < 5 ? i : 1];
    if (events > 5) {  // evenly spread splices with the end last
      e = i == 0 ? pattern[0] : i == events - 1 ? pattern[4] : pattern[1 + (i % 3)];
      e.km = 10.0 * i / (events - 1);
    }
    auto* k = new TSorBlockKeyEvents1E();
    k->EPT = static_cast<int32_t>(t.DistanceToTime(e.km) + 0.5);
    k->EC = e.code;
    k->ACI = e.aci;
    k->EL = e.el;
    k->ER = e.er;
    t.KeyEvents->events.Add(k);
  }
  t.KeyEvents->TNKE = static_cast<int16_t>(events);
  t.KeyEvents->Renumber();
  for (const Section& s : sections) {
    auto* x = new TSorBlockXKMEvents1E();
    x->ML[0] = static_cast<int32_t>(t.DistanceToTime(s.begin) + 0.5);
    x->ML[1] = static_cast<int32_t>(t.DistanceToTime(s.end) + 0.5);
    x->EL = s.loss;
    x->LMT = s.method;
    t.XKMEvents->events.Add(x);
  }
  t.XKMEvents->TNE = static_cast<int16_t>(t.XKMEvents->events.Count());
  return trc;
}

}  // namespace report_test
