/*
 * Turns the file selected in the open dialog into a description and a small picture of its trace.
 * A selection change reads the file into a new document, which replaces the kept one only when the
 * read succeeds; painting then draws from the kept one. The dialog's FileExistsFlag links the two
 * steps: a failed read clears it, and painting then draws no trace. The description is put
 * together as code page 1251 bytes and turned into display text at the very end.
 */
#include "view/TTracePreview.h"

#include <cstdio>
#include <string>

#include "core/TLenUnit.h"
#include "core/TSorData.h"
#include "core/TSorFile.h"
#include "view/TOpenPreviewDialog.h"

namespace {

// The fallback lets a description be built while g_LenUnit is null. It is made once, at the first
// call, and kept.
TLenUnit& Units() {
  static TLenUnit fallback;
  return g_LenUnit ? *g_LenUnit : fallback;
}

// printf-style formatting of our own fixed formats into a string of any length.
template <typename... Args>
std::string Printf(const char* format, Args... args) {
  // The first pass only measures. The second needs room for the terminating zero as well, which
  // the resize then drops.
  const int n = std::snprintf(nullptr, 0, format, args...);
  if (n <= 0) return {};
  std::string s(size_t(n) + 1, '\0');
  std::snprintf(s.data(), s.size(), format, args...);
  s.resize(size_t(n));
  return s;
}

// A formatter of the unit object, which writes into a buffer.
template <typename F>
std::string Formatted(F format) {
  // The buffer starts uninitialised, so it is read only when the formatter reports success;
  // otherwise the field stays empty.
  char buffer[64];
  return format(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

}  // namespace

std::string TracePreviewDescription(const TSorData& d) {
  TLenUnit& u = Units();
  const TSorBlockFixedParameters& f = *d.FxdParams;
  const TSorBlockSupplierParameters& s = *d.SupParams;
  std::string text = std::string(f.FormatDateTime().c_str()) + "\n";
  // "No." sign of code page 1251, then the mainframe serial or, without one, the module's.
  const TString& serial = s.OTDR.Trim().Length() > 0 ? s.OTDR : s.OMSN;
  text += std::string(s.MFID.c_str()) + " \xB9" + serial.c_str() + "\n";
  text += Printf("n=%.5lf \t ", f.GetGroupIndex()) +
          Formatted([&](char* b, size_t n) { return u.FormatFibre(b, n, d.GenParams->FT, d.GenParams->NW); }) + "\n";
  const double range = u.ToCurrent(d.TimeToDistance(f.AR));
  text += Printf("Lmax=%s %s \t dL=%.2lg %s\n",
                 Formatted([&](char* b, size_t n) { return u.FormatNiceSelf(b, n, range); }).c_str(), u.GetName(),
                 u.ToSmallUnit(d.GetPointSpacingKm()), u.GetSmallUnitName());
  auto distance = [&](double km) { return Formatted([&](char* b, size_t n) { return u.FormatCurrent(b, n, km, 0); }); };
  text += Printf("L1=%s %s\n", distance(d.GetStartDistance()).c_str(), u.GetName());
  text += Printf("L2=%s %s\n", distance(d.GetEndDistance()).c_str(), u.GetName());
  // The time counts tenths of a second. 754 gives 75.4 in the fast branch and 01:15 in the next
  // one (754 / 600 = 1, 75 % 60 = 15), which drops the odd tenths.
  const int32_t tenths = d.GetAveragingTime();
  if (d.XKMParams->IsFast())
    text += Printf("Time=%02.1f\n", tenths * 0.1);
  else if (d.XKMParams->IsTime())
    text += Printf("Time=%02d:%02d\n", int(tenths / 600), int(tenths / 10 % 60));
  else
    text += Printf("Nav=%d\n", int(d.GetAveragesCount()));
  text += "Tp=" + std::to_string(int64_t(d.GetPulseWidthAt(d.DistanceToTime(0)))) + " " + u.GetNsName();
  return text;
}

QString TracePreviewText(const TSorData& d) {
  const std::string bytes = TracePreviewDescription(d);
  QString text;
  text.reserve(qsizetype(bytes.size()));
  // The loop variable is unsigned because a signed char would make bytes from 0x80 up, such as the
  // \xB9 above, negative before the lookup.
  for (unsigned char c : bytes) text += QChar(Cp1251ToUtf16(c));
  return text;
}

// A read can fail in two ways, by an exception or by an error left in the file object, and both
// give false. Nothing is reset in trc then, so the caller should drop the document.
bool ReadSorTrace(TTrc& trc) {
  TSorFile in(trc.FileName.c_str(), "rb");
  try {
    trc.Data->Read(in);
  } catch (...) {
    return false;
  }
  return in.error == 0;
}

TTracePreview::TTracePreview(TOpenPreviewDialog* dialog) : FDialog(dialog), FTrace(std::make_unique<TTrc>()) {
  dialog->OnSelectionChange = [this](TOpenPreviewDialog*) { SelectionChange(); };
  dialog->OnPaintBoxPaint = [this](TOpenPreviewDialog*) { Paint(); };
  dialog->OnButtonClick = [this](TOpenPreviewDialog*) { ButtonClick(); };
}

// The hooks hold this object's address, so they must go before it does.
TTracePreview::~TTracePreview() {
  FDialog->OnSelectionChange = nullptr;
  FDialog->OnPaintBoxPaint = nullptr;
  FDialog->OnButtonClick = nullptr;
}

void TTracePreview::SelectionChange() {
  if (!FDialog->FileExistsFlag) return;
  // A fresh document per file: nothing of the previous trace stays in it.
  auto trc = std::make_unique<TTrc>(FDialog->SelectedPath().toLocal8Bit().constData());
  // The new document is still local here, so a failed read leaves FTrace untouched; the cleared
  // flag keeps Paint from drawing that older trace under the new name.
  if (!ReadTrace || !ReadTrace(*trc)) {
    FDialog->FileExistsFlag = false;
    return;
  }
  FTrace = std::move(trc);
  FDialog->SetFileDescription(TracePreviewText(*FTrace->Data));
  FDialog->FileExistsFlag = true;
}

void TTracePreview::Paint() {
  TPreviewPaintBox* box = FDialog->GetPaintBox();
  Overview.SetTarget(box->Canvas(), box->ClientRect());
  if (FDialog->FileExistsFlag) Overview.DrawTrace(FTrace.get(), nullptr, true, false, true, 0, 1000, 10000, nullptr);
}

void TTracePreview::ButtonClick() {
  if (OnInfo) OnInfo(FTrace.get());
}
