/*
 * Turns the event lists of a trace into rows of cell strings, and converts 8-bit trace and
 * language texts to and from Qt strings. Each row builder walks its list in stored order and
 * formats values through DbText and DistanceText, and GridText flattens the finished rows. Nothing
 * is cached here, so rows built before a change of unit or language keep the old form until they
 * are built again.
 */
#include "view/events/EventsTexts.h"

#include <algorithm>

#include "core/config/TLenUnit.h"
#include "core/sor/TSorData.h"
#include "core/text/TStringResource.h"
#include "core/text/TextEncode.h"
#include "ui/TLanguageBox.h"
#include "ui/TLocalize.h"
#include "view/child/ChildTexts.h"
#include "ui/ProgramText.h"

namespace {

// The formatter receives a 64-byte buffer and its size. When it reports failure the buffer is not
// read, since it may never have been filled, and the cell stays empty.
template <typename F>
QString Formatted(F format) {
  char buffer[64];
  if (!format(buffer, sizeof buffer)) return {};
  return LanguageToQt(buffer);
}

// A code too short to have character i reads as a space, so the comparisons with '0', '2' and 'O'
// fail instead of reading past the end.
char CodeChar(const TString& code, int i) { return code.Length() > i ? code.c_str()[i] : ' '; }

}  // namespace

TLenUnit& DisplayUnits() { return ProgramLenUnit(); }

QString DbText(double x) {
  return Formatted([&](char* b, size_t n) { return DisplayUnits().FormatDb(b, n, x, 0); });
}

QString TextOf(const TString& s) { return TraceToQt(s); }

TString TextTo(const QString& s) {
  return TwString(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<int32_t>(s.size())).ToString();
}

QString CommentOf(const TString& s) { return LanguageToQt(s); }

bool CommentTo(const QString& s, TString& bytes) {
  // The character set LanguageToQt decodes by: the language's, code page 1251 without one.
  const int charset = g_StringResource ? TStringResource::CharsetNumber(g_StringResource->GetCharset()) : 204;
  const TwString wide(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<int32_t>(s.size()));
  return EncodeCharset(wide, charset, bytes);
}

std::vector<TGridRow> SorGridRows(const TSorData& d) {
  std::vector<TGridRow> rows;
  const TSorBlockKeyEvents& k = *d.KeyEvents;
  double cumulative = 0;
  double previousKm = 0;
  for (int i = 0; i < k.events.Count(); ++i) {
    const TSorBlockKeyEvents1E& e = *k.events.Get(i);
    const char kind = CodeChar(e.EC, 0), origin = CodeChar(e.EC, 1);
    const double km = d.TimeToDistance(e.EPT);
    TGridRow row(8);
    row[0] = QString::number(i);
    row[1] = kind == '0' ? "S" : "R";
    row[2] = DistanceText(km);
    if (kind != '0') row[3] = (kind == '2' ? ">" : "") + DbText(e.GetReflectance());
    // The first event has no section before it, so its loss cells stay empty. Its distance is
    // still kept as the start of the next section.
    if (i >= 1) {
      // An end event found by the analysis is at least as deep as the end threshold.
      row[4] = e.IsEndCode() && origin != 'O' ? ">" + DbText(d.FxdParams->GetEndThreshold()) : DbText(e.GetLoss());
      row[5] = (e.ACI > d.XKMParams->CT ? "*" : "") + DbText(e.GetAttenuation());
      cumulative += e.GetAttenuation() * (km - previousKm);
      row[6] = DbText(cumulative);
      // Added after the cell is filled: the figure shown is the loss up to the event, without the
      // event's own.
      cumulative += e.GetLoss();
    }
    row[7] = QString(QChar::fromLatin1(origin));
    previousKm = km;
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<TGridRow> XKMGridRows(const TSorData& d) {
  std::vector<TGridRow> rows;
  const TSorBlockXKMEvents& x = *d.XKMEvents;
  for (int i = 0; i < x.events.Count(); ++i) {
    const TSorBlockXKMEvents1E& e = *x.events.Get(i);
    const double begin = d.TimeToDistance(e.ML[0]), end = d.TimeToDistance(e.ML[1]);
    // EL counts thousandths of a dB: 350 is 0.35 dB, which over 2 km gives 0.175 dB/km.
    const double loss = e.EL * 0.001;
    TGridRow row(6);
    row[0] = QString::number(i + 1);
    row[1] = DistanceText(begin);
    row[2] = DistanceText(end);
    row[3] = DbText(loss);
    // A section of zero or negative length has no attenuation to divide out and shows "?".
    if (end > begin) {
      const double attenuation = loss / (end - begin);
      row[4] = (attenuation > d.XKMParams->GetCT() ? "*" : "") + DbText(attenuation);
    } else {
      row[4] = "?";
    }
    row[5] = TextOf(e.EC);
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<TGridRow> QNGridRows(const TSorData& d) {
  std::vector<TGridRow> rows;
  const TSorBlockXKMParameters& x = *d.XKMParams;
  // The count field comes from the file: only the events the block really holds are listed.
  const size_t count = std::min<size_t>(x.TQN > 0 ? x.TQN : 0, x.deviceEvents.size());
  for (size_t i = 0; i < count; ++i) {
    const TXKMDeviceEvent& e = x.deviceEvents[i];
    TGridRow row(3);
    row[0] = QString::number(i + 1);
    // Types outside 1 to 3 leave the type cell empty; type 4 has its own text in place of a
    // distance.
    switch (e.TypeEvent) {
      case 1: row[1] = "R"; break;
      case 2:
      case 3: row[1] = "S"; break;
      default: break;
    }
    row[2] = e.TypeEvent == 4 ? QString::fromUtf8("нет сигнала") : DistanceText(d.PointToDistance(e.PosInPoint));
    rows.push_back(std::move(row));
  }
  return rows;
}

QString GridText(const std::vector<TGridRow>& rows) {
  QString text;
  for (const TGridRow& row : rows) {
    for (const QString& cell : row) text += cell + '\t';
    text += "\r\n";
  }
  return text;
}

void LocalizeText(QObject* control, int id, const char* builtIn) {
  const QString text = LanguageText(id, builtIn);
  if (g_StringResource)
    ApplyLanguageFont(control, *g_StringResource, text);
  else
    SetComponentCaption(control, nullptr, nullptr, text);
}
