/*
 * Builds the texts of a trace window from a trace and the plot's integers. Small helpers print a
 * number into a fixed buffer, through the program's distance unit or a format string, and convert
 * the result to Qt text; the public functions put those pieces together. Plot positions count
 * 0.0001 km and plot values 0.001 dB, hence the factors throughout.
 */
#include "view/child/ChildTexts.h"

#include <cstdio>

#include "core/config/TLenUnit.h"
#include "core/sor/TSorData.h"
#include "trace/TrcCalc.h"
#include "ui/ProgramText.h"

namespace {

// The program's distance unit.
TLenUnit& Units() { return ProgramLenUnit(); }

// Formatter output as text; an empty text when it did not fit.
template <typename F>
QString Formatted(F format) {
  char buffer[64];
  if (!format(buffer, sizeof buffer)) return {};
  return LanguageToQt(buffer);
}

QString Db(double x) {
  return Formatted([&](char* b, size_t n) { return Units().FormatDb(b, n, x, 0); });
}

QString Name(const char* text) { return LanguageToQt(text); }

QString Printed(const char* format, auto... values) {
  // snprintf cuts a longer result to 95 characters and still ends it with a zero.
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, format, values...);
  return LanguageToQt(buffer);
}

QString Averaging(const TSorData& d) {
  // The time counts tenths of a second: 754 gives 754/600 = 1 minute and 75 % 60 = 15 seconds,
  // "Time=01:15"; in the fast case 25 gives 2.5.
  const int32_t t = d.GetAveragingTime();
  if (d.XKMParams->IsFast()) return Printed("Time=%02.1f", t * 0.1);
  if (d.XKMParams->IsTime()) return Printed("Time=%02d:%02d", int(t / 600), int(t / 10 % 60));
  return Printed("Nav=%d", int(d.GetAveragesCount()));
}

}  // namespace

QString DistanceText(double km) {
  return Formatted([&](char* b, size_t n) { return Units().FormatCurrent(b, n, km, 0); });
}

std::array<QString, 8> StatusBarTexts(const TSorData& d, int32_t xBorderMin) {
  TLenUnit& u = Units();
  std::array<QString, 8> texts;
  texts[0] = Formatted([&](char* b, size_t n) { return u.FormatFibre(b, n, d.GenParams->FT, d.GenParams->NW); });
  texts[1] = Printed("n=%.5lf", d.FxdParams->GetGroupIndex());
  const QString range =
      Formatted([&](char* b, size_t n) { return u.FormatNiceSelf(b, n, u.ToCurrent(d.TimeToDistance(d.FxdParams->AR))); });
  texts[2] = "Lmax=" + range + " " + Name(u.GetName());
  // The pulse width is asked for at the left edge of the view, so this panel depends on the view
  // as well as on the trace.
  const double pulse = d.GetPulseWidthAt(d.DistanceToTime(xBorderMin * 0.0001));
  texts[3] = "Tp=" + QString::number(static_cast<int32_t>(pulse)) + " " + Name(u.GetNsName());
  texts[4] = Averaging(d);
  texts[5] = "L1=" + DistanceText(d.GetStartDistance()) + " " + Name(u.GetName());
  texts[6] = "L2=" + DistanceText(d.GetEndDistance()) + " " + Name(u.GetName());
  texts[7] = Printed("dL=%.2lg ", u.ToSmallUnit(d.GetPointSpacingKm())) + Name(u.GetSmallUnitName());
  return texts;
}

std::array<QString, 2> ViewAreaTexts(const TViewArea& a, const QString& divText) {
  TLenUnit& u = Units();
  const QString unit = Name(u.GetName()), db = Name(u.GetDbName());
  // N grid lines make N + 1 divisions: 0 to 200000 with 9 lines is 20 km / 10 = 2 km. The cast
  // comes before the subtraction, so it cannot overflow int32.
  const double stepX = (static_cast<double>(a.XBorderMax) - a.XBorderMin) * 0.0001 / (a.VertLines + 1);
  const double stepY = (static_cast<double>(a.YBorderMax) - a.YBorderMin) * 0.001 / (a.HorLines + 1);
  // Plot y runs against the level, so level = min + max - y: with a range of 0 to 40000, y = 5000
  // reads as 35 dB.
  const double levels = static_cast<double>(a.YValueMin) + a.YValueMax;
  return {QString("X: [%1, %2] %3; %4 %3/%5")
              .arg(DistanceText(a.XBorderMin * 0.0001), DistanceText(a.XBorderMax * 0.0001), unit,
                   DistanceText(stepX), divText),
          QString("Y: [%1, %2] %3; %4 %3/%5")
              .arg(Db((levels - a.YBorderMin) * 0.001), Db((levels - a.YBorderMax) * 0.001), db, Db(stepY), divText)};
}

TReadoutTexts ReadoutTexts(TTrcRegime regime, TSorData& d, const std::array<int32_t, 5>& positions,
                           const std::array<TReadoutLine, 3>& lines, const QString& l1Text) {
  auto km = [&](int m) { return positions[m] * 0.0001; };
  auto level = [&](int m) { return d.GetLevelAtDistance(km(m), 1); };
  auto time = [&](int m) { return d.DistanceToTime(km(m)); };
  const double dx = km(3) - km(1);
  // A per-kilometre value only over a distance that the display unit does not show as 0.
  const bool hasLength = Units().ToCurrent(dx) != 0;
  TReadoutTexts t;
  t.DL = DistanceText(dx);
  switch (regime) {
    case rgLength: {
      const double loss = level(1) - level(3);
      t.DB = Db(loss);
      if (hasLength) t.DBL = Db(loss / dx);
      break;
    }
    case rgORL:
      t.DB = Db(level(1) - level(3));
      t.DBL = Db(TraceOrl(&d, time(1), time(3)));
      break;
    case rgApprox: {
      // The slope is per unit of time, so the loss uses times: 100 and 300 with slope -0.01 give
      // -200 x -0.01 = 2 dB.
      const double loss = (time(1) - time(3)) * lines[0].Slope;
      t.DB = Db(loss);
      if (hasLength) t.DBL = Db(loss / dx);
      break;
    }
    case rgDamping:
      // The gap between both fitted lines, each extended to marker 2.
      t.DB = Db((lines[0].Slope - lines[1].Slope) * time(2) + lines[0].Offset - lines[1].Offset);
      t.DBL = DistanceText(km(2));
      break;
    case rgReflection: {
      const double height = level(3) - level(1);
      if (height > 0) t.DB = Db(EventReflectance(&d, time(3), height));
      t.DBL = l1Text;
      break;
    }
    case rgDeadZone:
      // How far the measured level at marker 0 lies above the fitted line.
      t.DB = Db(level(0) - (lines[2].Slope * time(0) + lines[2].Offset));
      t.DBL = DistanceText(km(0));
      break;
    default: break;
  }
  return t;
}
