/*
 * Builds the trace report, rewrites it from the extended set-up file when the preferences ask for
 * one, and then previews, prints or saves it. Run drives the whole sequence and keeps its
 * arguments in members, because the template and picture helpers read them there, also when the
 * report calls back for records during output. Each placed item keeps its template or option
 * letters in Hint, so a grouped report can fill the same items again for the next trace.
 */
#include "app/print/TModulePrint.h"

#include <QImage>

#include <algorithm>
#include <exception>

#include "settings/ReportFields.h"
#include "settings/TTrcPreferences.h"
#include "app/print/ReportFieldText.h"
#include "app/print/ReportTemplate.h"
#include "app/print/sd_Print.h"
#include "core/system/TLogFile.h"
#include "core/text/TStringResource.h"
#include "platform/ProgramFolder.h"
#include "ui/TCanvas.h"
#include "ui/ProgramText.h"
#include "ui/TPrompter.h"
#include "ui/report/TReportRender.h"
#include "view/TTrcEventInfoDraw.h"
#include "view/TTrcOverview.h"
#include "trace/TTrcList.h"

using namespace ReportMath;

namespace {

QString Lang(int32_t id) { return g_StringResource ? LanguageToQt(g_StringResource->GetString(id)) : QString(); }

QString FromBytes(const std::string& text) { return TraceToQt(text); }

// Item and band sizes are in millimetres, a band's Tag in screen pixels; these two convert between
// them.
double Pixels(double mm) { return MmToPixels(mm, kScreenDpi); }
double Mm(double pixels) { return PixelsToMm(pixels, kScreenDpi); }

// The match is case-sensitive: "o" does not switch on what "O" does.
bool Has(const QString& options, char letter) { return options.contains(QLatin1Char(letter)); }

}  // namespace

// Defined here because the header only declares TfrmPrint, and unique_ptr needs the complete type
// to delete it.
TModulePrint::TModulePrint() = default;
TModulePrint::~TModulePrint() = default;

int TModulePrint::Print(TTrcList* list, TRect* valueRect, int mode, TRect* viewRect) {
  return Run(list, valueRect, mode, viewRect, nullptr);
}

int TModulePrint::Export(TTrcList* list, TRect* valueRect, TRect* viewRect, const QString& path) {
  return Run(list, valueRect, kPrintSave, viewRect, &path);
}

// The log gets the fixed text and the argument, the user the translated text; the box is shown
// even when there is no log.
void TModulePrint::Fail(int32_t textId, const char* logText, const QString& caption, const std::string& argument) {
  if (g_Log) g_Log->Error('M', logText, argument.c_str());
  TPrompter::Error(nullptr, Lang(textId), caption);
}

// The three pointers are borrowed and stay set after the return. The kept report's record callback
// still reads list, so the traces must live as long as that report is used.
int TModulePrint::Run(TTrcList* traces, TRect* value, int mode, TRect* view, const QString* exportPath) {
  list = traces;
  valueRect = value;
  viewRect = view;
  currentTrace = 0;
  report.reset();
  setup = TPrintSetup{};

  // The labels are set in the report's own font ("Courier New") by TfrmPrint itself; the
  // language's font is never switched, so nothing has to be put back on any path.
  report = std::make_unique<TfrmPrint>();
  report->Preferences = Preferences;
  report->Colours = Colours;
  // Without preferences the report counts as coloured; only the value 0 leads to MakeMonochrome.
  int printColour = Preferences ? Preferences->PrintColor : 1;
  report->Build(list, valueRect, printColour, viewRect);

  if (Preferences && Preferences->PrintEx) {
    std::string name(Preferences->PrintExSetupFile.c_str(), static_cast<size_t>(Preferences->PrintExSetupFile.Length()));
    QString caption = FromBytes(name);
    std::string folder = SetupFolder.empty() ? ProgramFolder() : SetupFolder;
    // A set-up that can't be read ends the call before any output, but the standard report built
    // above stays reachable through ReportWindow.
    if (!LoadPrintSetup(FolderFile(folder, name).c_str(), setup)) {
      Fail(3112, "error reading print setup file.", caption, name);
      return 0;
    }
    try {
      // Has to come before the sections are applied: it picks items by tag alone, not by where
      // they came from.
      RemoveItems();
      ApplyReportSection();
      report->Group = setup.Group ? 1 : 0;
      // The file's column count matters only with one band per trace; a single-trace report has
      // one column.
      report->Report.Columns = setup.Group ? setup.Columns : 1;
      report->Rows.EventTable = setup.EventTable;
      report->Rows.SectionTable = setup.SectionTable;
      ApplyBandSection(report->PageHeaderBand, setup.Header);
      ApplyBandSection(report->PageFooterBand, setup.Footer);
      ApplyBandSection(report->TitleBand, setup.Title);
      // In a grouped report the detail section shapes the band repeated for each trace, and the
      // file's column section is not used.
      if (report->Group) {
        ApplyBandSection(report->ColumnBand, setup.Detail);
      } else {
        ApplyBandSection(report->ColumnHeaderBand, setup.Column);
        ApplyBandSection(report->DetailBand, setup.Detail);
      }
      // The credit line goes below the footer's own items.
      report->lblFooter->Top = report->PageFooterBand->Height;
      // Grows only after the old height has served as the line's top: a 20 mm footer with a 5 mm
      // line puts the line at 20 and ends at 25.
      report->PageFooterBand->Height += report->lblFooter->Height;
    } catch (const std::exception&) {
      Fail(3113, "error generating report from", caption, name);
      return 0;
    }
  }
  // Runs after the set-up so that colours taken from the file are covered too.
  if (!printColour) MakeMonochrome();
  if (report->Group) report->Report.NeedData = [this](bool& more) { NextGroupRecord(more); };

  bool ok = true;
  if (exportPath) {
    QString path = *exportPath;
    int filter = path.endsWith(QLatin1String(".rtf"), Qt::CaseInsensitive) ? 2 : 1;
    // Captures copies, since the callback stays in the kept report after the caller's path is
    // gone.
    report->ChooseFile = [path, filter](QString& name, int& f) {
      name = path;
      f = filter;
      return true;
    };
  }
  try {
    switch (mode) {
      case kPrintPreview: ok = report->Preview(); break;
      case kPrintPrint: ok = report->PrintReport(Printer); break;
      case kPrintSave: ok = report->SaveReport(); break;
      default: break;
    }
  } catch (const std::exception& e) {
    // An exception ends like a false result: its message goes to LastError, while log and box get
    // the general text.
    ok = false;
    report->LastError = QString::fromUtf8(e.what());
  }
  if (!ok) {
    Fail(3111, "error doing print.", QStringLiteral("!"), "");
    return 0;
  }
  return 1;
}

void TModulePrint::RemoveItems() {
  for (const auto& band : report->Report.Bands())
    band->RemoveIf([](const TReportItem& item) { return item.Tag >= 0; });
  // Cleared together with the removal, so that no later code reaches an item that has left its
  // band.
  report->lblFileName = report->imgTrc = report->imgTrcOverview = report->TrcMemo1 = report->TrcMemo = nullptr;
  report->lblEEL = report->lblEELV = report->lblORL = report->lblORLV = nullptr;
  report->lblViewAreaX = report->lblViewAreaY = nullptr;
}

void TModulePrint::ApplyReportSection() {
  if (!setup.HasReport) return;
  TReport& r = report->Report;
  r.Margins = {double(setup.MarginLeft), double(setup.MarginTop), double(setup.MarginRight), double(setup.MarginBottom)};
  r.Portrait = setup.Portrait;
}

// A section absent from the file leaves the band's size, colour and frame as Build made them,
// though its removable items are already gone.
void TModulePrint::ApplyBandSection(TReportBand* band, const TPrintSetupBand& section) {
  if (!band || !section.Present) return;
  if (section.Colour != kSetupKeepColour) band->Color = section.Colour;
  band->Height = section.Height;
  band->ForceNewPage = section.PageBreak;
  if (section.HasFrame)
    band->Frame = TReportFrame{section.FrameTop, section.FrameBottom, section.FrameLeft, section.FrameRight};
  // From here Tag holds the lowest item bottom so far, in screen pixels; the two Add methods raise
  // it.
  band->Tag = 0;
  int index = 0;
  for (const TPrintSetupItem& item : section.Items) {
    // Texts and pictures share one count from 1, so a text followed by a picture gives Item01 and
    // Item02.
    ++index;
    if (item.Image) AddImageItem(band, item, index);
    else AddTextItem(band, item, index);
  }
  // A band of no height takes its lowest item's bottom and 5 pixels.
  if (static_cast<int>(Pixels(band->Height)) == 0) band->Height = Mm(band->Tag + 5);
}

void TModulePrint::AddTextItem(TReportBand* band, const TPrintSetupItem& s, int index) {
  TReportItem item;
  item.Kind = TReportItemKind::Memo;
  item.Name = QStringLiteral("Item%1").arg(index, 2, 10, QLatin1Char('0'));
  item.Font = report->Report.Font;
  item.Left = s.Left, item.Top = s.Top, item.Width = s.Width, item.Height = s.Height;
  item.AutoSize = s.Width == 0 || s.Height == 0;
  item.Font.Bold = s.Bold;
  item.Font.Italic = s.Italic;
  item.Font.Underline = s.Underline;
  item.Font.StrikeOut = s.StrikeOut;
  // Keeps the size usable: 0 becomes 1 and 500 becomes 200.
  if (s.HasSize) item.Font.Size = std::clamp(s.Size, 1, 200);
  if (s.HasCharset) item.Font.Charset = s.Charset;
  if (s.FontColour != kSetupKeepColour) item.Font.Color = s.FontColour;
  // Latin-1 maps each byte to one character, so ExpandTemplate gets the file's exact bytes back.
  item.Hint = QString::fromLatin1(s.Content.c_str());
  // Needs Hint and the character set from above, and must come before the measuring, which reads
  // Lines.
  ExpandTemplate(item);
  QSizeF text = ReportTextSize(item.Font, item.Lines);
  // A size of 0 means "measure the text". AutoSize survives only for a width of 0; a given width
  // stays fixed even when the height is measured.
  if (s.Width != 0) item.AutoSize = false;
  else item.Width = Mm(text.width());
  if (s.Height == 0) item.Height = Mm(text.height());  // one line height per line
  item.WordWrap = true;
  band->Tag = std::max(band->Tag, static_cast<int>(Pixels(item.Top + item.Height)));
  band->Add(item);
}

void TModulePrint::AddImageItem(TReportBand* band, const TPrintSetupItem& s, int index) {
  TReportItem item;
  item.Kind = TReportItemKind::Image;
  item.Name = QStringLiteral("Item%1").arg(index, 2, 10, QLatin1Char('0'));
  item.Left = s.Left, item.Top = s.Top, item.Width = s.Width, item.Height = s.Height;
  item.Frame = {true, true, true, true};
  band->Tag = std::max(band->Tag, static_cast<int>(Pixels(item.Top + item.Height)));
  item.Hint = QString::fromLatin1(s.Options.c_str());
  // Drawn now for the first trace; a grouped report draws it again for each record.
  DrawImageItem(item);
  band->Add(item);
}

void TModulePrint::ExpandTemplate(TReportItem& item) {
  TTrc* trc = list ? list->GetTrace(currentTrace) : nullptr;
  // A literal is written for the item's font: decoded by its character set (the report
  // font's, code page 1251, when the item names none). Each field is decoded by its kind.
  const int charset = item.Font.Charset;
  std::function<QString(const std::string&)> literal = [charset](const std::string& bytes) {
    return CharsetToQt(charset, bytes);
  };
  std::function<QString(int32_t, bool)> field = [&](int32_t code, bool caption) {
    return caption ? ReportFieldTextWithCaption(code, trc, valueRect, viewRect)
                   : ReportFieldText(code, trc, valueRect, viewRect);
  };
  // Emptied first, because a grouped report expands the same item once per trace and the lines
  // would pile up.
  item.Lines.clear();
  for (const QString& line : ExpandReportTemplateAs<QString>(item.Hint.toLatin1().toStdString(), literal, field)) item.Lines << line;
}

void TModulePrint::DrawImageItem(TReportItem& item) {
  const QString options = item.Hint;
  // A size of 0 still gives a one-pixel image, and 4096 pixels a side limits the memory a set-up
  // file can ask for.
  int w = std::clamp(MmToScreenPixels(item.Width), 1, 4096), h = std::clamp(MmToScreenPixels(item.Height), 1, 4096);
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::white);
  TCanvas canvas;
  canvas.SetImage(&image, nullptr);
  TTrcOverview overview;
  const TRect client{0, 0, w, h};
  overview.SetTarget(&canvas, client);
  TRect whole = list ? TRect{list->XMin, list->YMin, list->XMax, list->YMax} : TRect{};
  // A missing value rectangle falls back to the list's limits, and a missing view to the value
  // rectangle.
  const TRect& value = valueRect ? *valueRect : whole;
  const TRect& view = viewRect ? *viewRect : value;
  bool wholeRange = Has(options, 'O');
  const TRect* range = wholeRange ? &value : &view;
  const TRect* zoom = wholeRange ? &view : nullptr;
  // With "O" there is no shift. Otherwise a value top of 100 with a view from 80 to 30 gives 100 -
  // 80 - 30 = -10.
  double yOffset = wholeRange ? 0 : double(value.Top) - view.Top - view.Bottom;
  // Colour needs both the letter and the preference, so a picture without preferences is drawn
  // without it.
  bool colour = Has(options, 'C') && Preferences && Preferences->PrintColor >= 1;
  bool all = Has(options, 'M');
  TTrc* last = nullptr;
  if (list) {
    if (all) {
      // The active trace is left out here and drawn last, so that it lies over the others.
      for (int i = 0; i < list->GetCount(); ++i)
        if (i != list->Active)
          overview.DrawTrace(list->GetTrace(i), range, false, false, colour, yOffset, 1000, 10000, zoom);
      last = list->GetActive();
    } else {
      last = list->GetTrace(currentTrace);
    }
  }
  // Glyphs and event texts belong to this one trace, even with "M". Without a trace the picture
  // stays white, apart from a grid.
  if (last) {
    overview.DrawTrace(last, range, !all, Has(options, 'R'), colour, yOffset, 1000, 10000, zoom);
    if (Has(options, 'E')) overview.DrawEventGlyphs(last, report->Rows.EventTable, report->Rows.SectionTable);
    if (Has(options, 'I')) {
      TTrcEventInfoDraw info;
      info.Setup(&canvas, clBlack, clBlack);
      info.Build(last);
      info.Paint(client, value, static_cast<int32_t>(last->Shift), view);
    }
  }
  if (Has(options, 'G')) overview.DrawGrid(9, 9, clBlack);
  item.Picture = image;
}

void TModulePrint::MakeMonochrome() {
  for (const auto& band : report->Report.Bands()) {
    // These two bands keep their colours.
    if (band.get() == report->QRSubDetail || band.get() == report->GroupHeaderBand) continue;
    if (band->Color != clBlack && band->Color != kReportTransparent) band->Color = clWhite;
    for (const auto& item : band->Items()) {
      if (item->Kind != TReportItemKind::Label && item->Kind != TReportItemKind::Memo) continue;
      if (item->Color != clBlack && item->Color != kReportTransparent) item->Color = clWhite;
      // White text stays white so that it can still be read on a black background, which is kept
      // as well; other text turns black.
      if (item->Font.Color != clWhite) item->Font.Color = clBlack;
    }
  }
}

// Rows.Row is the next trace to print. With three traces, rows 0, 1 and 2 each fill the band and
// set more, and the call at row 3 ends the report.
void TModulePrint::NextGroupRecord(bool& more) {
  TfrmPrint& r = *report;
  if (list && r.Rows.Row < list->GetCount()) {
    currentTrace = r.Rows.Row;
    RefreshGroupItems(r.ColumnBand);
    more = true;
    ++r.Rows.Row;
  } else {
    more = false;
  }
}

void TModulePrint::RefreshGroupItems(TReportBand* band) {
  if (!band) return;
  for (const auto& item : band->Items()) {
    // Only memos and pictures depend on the trace; other kinds of item keep their content from
    // record to record.
    if (item->Kind == TReportItemKind::Memo) {
      if (list && currentTrace < list->GetCount()) ExpandTemplate(*item);
      else item->Lines.clear();
    } else if (item->Kind == TReportItemKind::Image) {
      DrawImageItem(*item);
    }
  }
}
