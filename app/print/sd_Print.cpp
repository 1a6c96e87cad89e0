/*
 * Builds the trace report as bands and labels, fills it from a trace and sends it to a preview, a
 * printer or a file. The constructor lays out the bands for both report kinds, Build puts in the
 * texts and pictures, and RunReport trims the layout once through PrepareLayout before it runs the
 * engine. During a run the engine calls back into this form, which takes captions and row texts
 * from Rows. Labels are tied together by name: kColumns lists the names, and the column header's
 * copies carry an extra "A". Build has to come before the first run, because it uses bands that
 * PrepareLayout may delete.
 */
#include "app/print/sd_Print.h"

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QPrintPreviewDialog>

#include "settings/ReportFields.h"
#include "app/print/ReportFieldText.h"
#include "app/print/ReportOutput.h"
#include "settings/TTraceColors.h"
#include "settings/TTrcPreferences.h"
#include "core/config/TLenUnit.h"
#include "core/text/TStringResource.h"
#include "ui/ProgramText.h"
#include "ui/TCanvas.h"
#include "ui/report/TReportRender.h"
#include "ui/report/TReportRtf.h"
#include "view/TTrcEventInfoDraw.h"
#include "view/TTrcOverview.h"
#include "trace/TTrcList.h"

using namespace ReportMath;

namespace {

// The report form itself is never shown: the dialogs it opens belong to the window the user
// works in, so that they come up over it and not at the hidden form's place on the screen.
QWidget* DialogOwner(QWidget* form) { return form->isVisible() ? form : QApplication::activeWindow(); }

constexpr double kBandWidth = 267.2;

QString FromBytes(const std::string& text) { return TraceToQt(text); }

// Gives an empty text while no string resource is loaded, so captions come out blank instead of
// failing.
QString Lang(int32_t id) { return g_StringResource ? LanguageToQt(g_StringResource->GetString(id)) : QString(); }

TLenUnit& Units() { return ProgramLenUnit(); }

// One column of the two tables: caption and unit labels (with their copies in the column
// header) and the value label of the rows.
struct TableColumn {
  const char* caption;  // null: a column without caption
  const char* unit;     // null: without unit
  const char* value;    // null: the table's title
  // Millimetres from the band's left edge, used alike for caption, unit and value, which keeps
  // them in line.
  double left, width;
  // True for the section table. It picks the caption state in QuickReportNeedData and the columns
  // that PrepareLayout moves on a portrait page.
  bool sections;
};

// The names are keys: Build, PrepareLayout and the row callbacks look labels up by them, and a
// label that is not found is passed over silently. A renamed entry must therefore be renamed there
// too.
const TableColumn kColumns[] = {
    {"lblEventsSOR", nullptr, nullptr, 5.3, 55.0, false},
    {"lblNo", nullptr, "lblNoV", 5.3, 4.2, false},
    {nullptr, nullptr, "lblFV", 9.8, 4.2, false},
    {"lblLocation", "lblLocationUnit", "lblLocationV", 14.8, 21.2, false},
    {"lblLoss", "lblLossUnit", "lblLossV", 36.2, 21.2, false},
    {"lblReflectance", "lblReflectanceUnit", "lblReflectanceV", 57.7, 21.2, false},
    {"lblAttenuation", "lblAttenuationUnit", "lblAttenuationV", 79.1, 21.2, false},
    {"lblCumulativeLoss", "lblCumulativeLossUnit", "lblCumulativeLossV", 100.5, 21.2, false},
    {nullptr, nullptr, "lblECV", 122.5, 21.2, false},
    {"lblEventsXKM", nullptr, nullptr, 145.0, 55.0, true},
    {"lblNo1", nullptr, "lblNo1V", 145.0, 4.2, true},
    {"lblLocBeg", "lblLocBegUnit", "lblLocBegV", 150.3, 21.2, true},
    {"lblLocEnd", "lblLocEndUnit", "lblLocEndV", 171.7, 21.2, true},
    {"lblLoss2", "lblLoss2Unit", "lblLoss2V", 193.1, 21.2, true},
    {"lblLoss3", "lblLoss3Unit", "lblLoss3V", 214.6, 21.2, true},
    {nullptr, nullptr, "lblF1V", 237.3, 21.2, true},
};

// A picture of an item's size in screen pixels, white, for a trace drawing.
QImage BlankPicture(double widthMm, double heightMm) {
  // The limits keep the image at least one pixel and at most 4096 pixels on each side, whatever
  // size the item has been given.
  int w = std::clamp(MmToScreenPixels(widthMm), 1, 4096), h = std::clamp(MmToScreenPixels(heightMm), 1, 4096);
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::white);
  return image;
}

}  // namespace

// "a" with ".pdf" gives "a.pdf"; a name that already contains the extension is returned unchanged.
QString ReportDocumentName(const QString& name, const QString& ext) {
  return name.contains(ext, Qt::CaseSensitive) ? name : name + ext;
}

// Creates the bands of both report kinds, since Group is not looked at until PrepareLayout, which
// deletes those that the chosen kind does not use. The pointers kept here are the handles for all
// later changes.
TfrmPrint::TfrmPrint(QWidget* owner) : QWidget(owner) {
  Report.Portrait = false;
  Report.Margins = {20, 10, 10, 10};
  Report.Columns = 1;
  Report.ColumnSpace = 0.5;
  Report.Font = TReportFont{};

  PageHeaderBand = Report.AddBand(TReportBandKind::PageHeader, "PageHeaderBand", 5.03);
  PageHeaderBand->Color = clSilver;
  PageHeaderBand->Frame.Bottom = true;
  TitleBand = Report.AddBand(TReportBandKind::Title, "TitleBand", 101.34);
  TitleBand->Frame.Bottom = true;
  ColumnHeaderBand = Report.AddBand(TReportBandKind::ColumnHeader, "ColumnHeaderBand", 17.99);
  ColumnHeaderBand->Frame.Bottom = true;
  ColumnBand = Report.AddBand(TReportBandKind::Detail, "ColumnBand", 10.58);
  DetailBand = Report.AddBand(TReportBandKind::GroupHeader, "DetailBand", 17.99);
  DetailBand->Frame.Bottom = true;
  GroupHeaderBand = Report.AddBand(TReportBandKind::GroupHeader, "GroupHeaderBand", 4.76);
  GroupHeaderBand->Color = kReportTransparent;
  GroupHeaderBand->Frame.Bottom = true;
  QRSubDetail = Report.AddBand(TReportBandKind::SubDetail, "QRSubDetail", 3.70);
  GroupFooterBand = Report.AddBand(TReportBandKind::GroupFooter, "GroupFooterBand", 3.97);
  GroupFooterBand->Frame.Top = true;
  PageFooterBand = Report.AddBand(TReportBandKind::PageFooter, "PageFooterBand", 5.29);
  PageFooterBand->Color = clSilver;
  PageFooterBand->Frame.Top = true;
  // The row band is linked to its caption, repeat and footer bands. PrepareLayout deletes all four
  // together, so no link outlives its target.
  QRSubDetail->HeaderBand = DetailBand;
  QRSubDetail->RepeatBand = GroupHeaderBand;
  QRSubDetail->FooterBand = GroupFooterBand;

  lblFileName = AddLabel(PageHeaderBand, "lblFileName", 5.3, 0.3, 0, 4.4, 0, 10, true);
  lblFileName->AutoSize = true;
  lblFileName->Font.Color = RgbColor(0, 0, 255);

  // One item serves as the pattern for both pictures: the second keeps the kind and the four-sided
  // frame and changes just name, place and size.
  TReportItem picture;
  picture.Kind = TReportItemKind::Image;
  picture.Frame = {true, true, true, true};
  picture.Name = "imgTrc";
  picture.Left = 5.3, picture.Width = 135.7, picture.Height = 76.5;
  imgTrc = TitleBand->Add(picture);
  picture.Name = "imgTrcOverview";
  picture.Left = 155.0, picture.Top = 42.1, picture.Width = 58.2, picture.Height = 36.2;
  imgTrcOverview = TitleBand->Add(picture);
  TrcMemo1 = AddLabel(TitleBand, "TrcMemo1", 154.5, 0, 112.4, 40.2, 0, 9);
  TrcMemo = AddLabel(TitleBand, "TrcMemo", 215.4, 40.2, 51.6, 60.6, 0, 9);
  // AddLabel makes one-line labels; these two become memos because Build gives them a list of
  // lines.
  TrcMemo1->Kind = TrcMemo->Kind = TReportItemKind::Memo;
  lblEEL = AddLabel(TitleBand, "lblEEL", 150.8, 81.5, 43.4, 4.2, 0, 9);
  lblEELV = AddLabel(TitleBand, "lblEELV", 193.7, 81.5, 19.8, 4.2, 0, 9);
  lblORL = AddLabel(TitleBand, "lblORL", 150.8, 85.7, 43.4, 4.2, 0, 9);
  lblORLV = AddLabel(TitleBand, "lblORLV", 193.7, 85.7, 19.8, 4.2, 0, 9);
  for (TReportItem* l : {lblEEL, lblEELV, lblORL, lblORLV}) l->Align = TReportAlign::Right;
  lblViewAreaX = AddLabel(TitleBand, "lblViewAreaX", 5.3, 90.5, 137.6, 4.2, 0, 9);
  lblViewAreaY = AddLabel(TitleBand, "lblViewAreaY", 5.3, 94.7, 137.6, 4.2, 0, 9);

  AddTableColumns();

  lblFooter = AddLabel(PageFooterBand, "lblFooter", 0, 0.3, 0, 3, -2, 6);
  lblFooter->Font.Name = "MS Serif";
  lblFooter->AutoSize = true;
  lblFooter->SetText(QStringLiteral("Trace report printed by quorvex, the OTDR trace suite"));

  // The callbacks capture this form and run inside Report.Run(), so the form has to stay alive
  // until a run has ended.
  Report.BeforeRun = [this] { QuickReportBeforePrint(); };
  Report.NeedData = [this](bool& more) { QuickReportNeedData(more); };
  QRSubDetail->NeedData = [this](bool& more) { QRSubDetailNeedData(more); };
  ColumnHeaderBand->BeforePrint = [this](bool& print) { ColumnHeaderBandBeforePrint(print); };
  GroupHeaderBand->BeforePrint = [this](bool& print) { GroupHeaderBandBeforePrint(print); };
  DetailBand->BeforePrint = [this](bool& print) { DetailBandBeforePrint(print); };
  Rows.EventTable = Rows.SectionTable = true;
}

TfrmPrint::~TfrmPrint() = default;

// Returns the item as it sits in the band, so that the caller can go on to set font, alignment or
// wrapping on it. The item starts with one empty line of text.
TReportItem* TfrmPrint::AddLabel(TReportBand* band, const QString& name, double left, double top, double width,
                                 double height, int tag, double size, bool bold) {
  TReportItem item;
  item.Name = name;
  item.Left = left, item.Top = top, item.Width = width, item.Height = height;
  item.Tag = tag;
  item.Font.Name = "Courier New";
  item.Font.Size = size;
  item.Font.Bold = bold;
  item.Lines = QStringList{QString()};
  return band->Add(item);
}

// Each captioned column gets labels in DetailBand and copies in ColumnHeaderBand, such as
// "lblLoss" and "lblLossA". The suffix keeps the names apart for Label and lets other methods find
// the original by cutting off the last character.
void TfrmPrint::AddTableColumns() {
  for (const TableColumn& c : kColumns) {
    if (c.caption && !c.value) {  // the table's title
      AddLabel(DetailBand, c.caption, c.left, 1.1, c.width, 5.0, -1, 10, true);
      AddLabel(ColumnHeaderBand, QString(c.caption) + 'A', c.left, 1.1, c.width, 5.0, -1, 10, true);
      continue;
    }
    if (c.caption) {
      for (TReportBand* band : {DetailBand, ColumnHeaderBand}) {
        QString suffix = band == ColumnHeaderBand ? QStringLiteral("A") : QString();
        AddLabel(band, c.caption + suffix, c.left, 6.6, c.width, 7.4, -1)->WordWrap = true;
        if (c.unit) AddLabel(band, c.unit + suffix, c.left, 13.8, c.width, 3.7, -1);
      }
    }
    AddLabel(QRSubDetail, c.value, c.left, 0, c.width, 3.7, -1);
  }
}

// Searches the bands in order and returns the first match, or null. Labels of deleted bands are no
// longer found.
TReportItem* TfrmPrint::Label(const QString& name) const {
  for (const auto& band : Report.Bands())
    if (TReportItem* item = band->Find(name)) return item;
  return nullptr;
}

void TfrmPrint::SetCaption(const QString& name, const QString& text) {
  if (TReportItem* item = Label(name)) item->SetText(text);
}

// Uses just the first trace of the list; without one nothing is changed. A missing value rectangle
// falls back to the whole range of the list, and a missing view rectangle to the value rectangle.
void TfrmPrint::Build(TTrcList* list, const TRect* valueRect, int colour, const TRect* viewRect) {
  TTrc* trc = list ? list->GetTrace(0) : nullptr;
  if (!trc) return;
  TRect whole{list->XMin, list->YMin, list->XMax, list->YMax};
  const TRect& value = valueRect ? *valueRect : whole;
  const TRect& view = viewRect ? *viewRect : value;
  // This is a plain pointer that Rows reads at every run, so the trace data must still exist
  // whenever the report is previewed, printed or saved.
  ReportData = trc->GetSorData();
  auto field = [&](const char* keyword) { return ReportFieldText(ParseReportKeyword(keyword), trc, &value, &view); };
  auto captioned = [&](const char* keyword) {
    return ReportFieldTextWithCaption(ParseReportKeyword(keyword), trc, &value, &view);
  };

  Report.Title = field("FFN");
  lblFileName->SetText(Report.Title);

  // The pictures are drawn into images first: the zoom frame is inverted pixels, which no
  // printer or PDF can do.
  bool eventBar = Preferences && Preferences->ShowEventBar;
  {
    QImage image = BlankPicture(imgTrc->Width, imgTrc->Height);
    TCanvas canvas;
    canvas.SetImage(&image, nullptr);
    TTrcOverview overview;
    overview.SetTarget(&canvas, TRect{0, 0, image.width(), image.height()});
    // This picture shows the view area, while the smaller one below covers the value area and is
    // also given the view. The cast makes the whole subtraction run in double.
    overview.DrawTrace(trc, &view, true, false, colour != 0, double(value.Top) - view.Top - view.Bottom, 1000, 10000, nullptr);
    if (eventBar) overview.DrawEventGlyphs(trc, true, true);
    overview.DrawGrid(9, 9, clBlack);
    if (Preferences && Preferences->ShowEventInfo) {
      TTrcEventInfoDraw info;
      // The preference alone is not enough: without a colour table the event information is drawn
      // in black.
      bool coloured = Preferences->PrintColor && Colours;
      info.Setup(&canvas, coloured ? Colours->GetColor(8) : clBlack, coloured ? Colours->GetColor(9) : clBlack);
      info.Build(trc);
      info.Paint(TRect{0, 0, image.width(), image.height()}, value, static_cast<int32_t>(trc->Shift), view);
    }
    imgTrc->Picture = image;
  }
  {
    QImage image = BlankPicture(imgTrcOverview->Width, imgTrcOverview->Height);
    TCanvas canvas;
    canvas.SetImage(&image, nullptr);
    TTrcOverview overview;
    overview.SetTarget(&canvas, TRect{0, 0, image.width(), image.height()});
    overview.DrawTrace(trc, &value, true, true, colour != 0, 0, 1000, 10000, &view);
    if (eventBar) overview.DrawEventGlyphs(trc, true, true);
    overview.DrawGrid(9, 9, clBlack);
    imgTrcOverview->Picture = image;
  }

  lblViewAreaX->SetText(captioned("VRXS"));
  lblViewAreaY->SetText(captioned("VRYS"));
  TrcMemo->Lines = {field("DTS"), field("MFIDOTDR"), field("SOB")};
  for (const char* k : {"RI", "BC", "LMAX", "L1", "L2", "DL", "TP"}) TrcMemo->Lines << captioned(k);
  TrcMemo->Lines << field("NAV");
  for (const char* k : {"LT", "RT", "ET", "CT"}) TrcMemo->Lines << captioned(k);
  // The loop below appends, so old lines have to go first or a second Build would double them.
  // TrcMemo needs no clearing because its first lines are assigned as a new list.
  TrcMemo1->Lines.clear();
  for (const char* k : {"CID", "FID", "FT", "OL", "TL", "CDF", "TT", "OP", "CMT"}) TrcMemo1->Lines << captioned(k);
  lblEEL->SetText(Lang(27005));
  lblEELV->SetText(field("EEL"));
  lblORL->SetText(Lang(27006));
  lblORLV->SetText(field("ORL"));

  for (const char* n : {"lblNo", "lblNo1"}) SetCaption(n, Lang(1012));
  const struct {
    const char* name;
    int32_t id;
  } captions[] = {{"lblEventsSOR", 27012}, {"lblLocation", 27001}, {"lblLoss", 27002}, {"lblReflectance", 27003},
                  {"lblAttenuation", 27004}, {"lblCumulativeLoss", 27007}, {"lblEventsXKM", 27013},
                  {"lblLocBeg", 27008}, {"lblLocEnd", 27009}, {"lblLoss2", 27010}, {"lblLoss3", 27004}};
  for (const auto& c : captions) SetCaption(c.name, Lang(c.id));
  QString unit = LanguageToQt(Units().GetName()), db = LanguageToQt(Units().GetDbName());
  for (const char* n : {"lblLocationUnit", "lblLocBegUnit", "lblLocEndUnit"}) SetCaption(n, unit);
  for (const char* n : {"lblLossUnit", "lblReflectanceUnit", "lblCumulativeLossUnit", "lblLoss2Unit"}) SetCaption(n, db);
  // Takes the name of unit 0 and not of the current unit, because the rows work out attenuation
  // from distances in km whatever unit is chosen for display.
  QString perKm = db + '/' + LanguageToQt(Units().GetNameOf(0));
  for (const char* n : {"lblAttenuationUnit", "lblLoss3Unit"}) SetCaption(n, perKm);
  // SetCaption reaches the originals and not the "A" copies, so their lines are carried over here.
  // This must follow all the caption and unit settings above.
  for (const auto& item : ColumnHeaderBand->Items())
    if (TReportItem* original = DetailBand->Find(item->Name.chopped(1))) item->Lines = original->Lines;
}

void TfrmPrint::PrepareLayout() {
  // The layout is changed once, however many runs follow; a second pass would delete bands again
  // and shift the section columns twice. Group and Report.Portrait therefore have to be set before
  // the first run.
  if (prepared) return;
  prepared = true;
  if (Group) {
    for (TReportBand* b : {QRSubDetail, ColumnHeaderBand, GroupHeaderBand, GroupFooterBand, DetailBand}) Report.DeleteBand(b);
    // The callbacks test these pointers to see which kind of report is running, so they must not
    // keep pointing at deleted bands.
    QRSubDetail = ColumnHeaderBand = GroupHeaderBand = GroupFooterBand = DetailBand = nullptr;
    return;
  }
  Report.DeleteBand(ColumnBand);
  ColumnBand = nullptr;
  if (!Report.Portrait) return;
  // On a portrait page the section table goes under the event table, at its left edge.
  TReportItem* events = Label("lblEventsSOR");
  TReportItem* sections = Label("lblEventsXKM");
  if (!events || !sections) return;
  // With the initial positions this is 145.0 - 5.3 = 139.7, which takes the "lblLocBeg" column
  // from 150.3 to 10.6.
  double shift = sections->Left - events->Left;
  for (const TableColumn& c : kColumns) {
    if (!c.sections) continue;
    for (const char* name : {c.caption, c.unit, c.value}) {
      if (!name) continue;
      // The section title is left out because it is placed last; its copy in the column header
      // does move in this loop.
      if (TReportItem* l = Label(name); l && l != sections) l->Left -= shift;
      if (TReportItem* copy = ColumnHeaderBand->Find(QString(name) + 'A')) copy->Left -= shift;
    }
  }
  sections->Left = events->Left;
}

// Starts every run from the first row, so a preview followed by a print gives the full tables both
// times. Band heights are only cut down: a title of 200 mm becomes 150, while 101.34 stays.
void TfrmPrint::QuickReportBeforePrint() {
  Rows.Start(ReportData, Report.Portrait);
  if (TitleBand) TitleBand->Height = std::min(TitleBand->Height, 150.0);
  if (PageHeaderBand) PageHeaderBand->Height = std::min(PageHeaderBand->Height, 30.0);
  if (PageFooterBand) PageFooterBand->Height = std::min(PageFooterBand->Height, 40.0);
  // The bands used inside are deleted together with DetailBand, so this one test covers them all.
  if (!Group && DetailBand) {
    DetailBand->Height = std::min(DetailBand->Height, 40.0);
    // Arms the single page break that ColumnHeaderBandBeforePrint may request in this run.
    ColumnHeaderBand->Tag = 1;
    GroupHeaderBand->Height = GroupFooterBand->Height = 1;
  }
}

// Asked once for each master record. On a portrait page the first record enables the event
// captions and the second the section captions, in the same band.
void TfrmPrint::QuickReportNeedData(bool& more) {
  bool events = false, sections = false;
  more = Rows.NeedMaster(events, sections);
  if (!DetailBand) return;
  for (const TableColumn& c : kColumns) {
    for (const char* name : {c.caption, c.unit}) {
      if (!name) continue;
      if (TReportItem* l = DetailBand->Find(name)) l->Enabled = c.sections ? sections : events;
    }
  }
}

void TfrmPrint::QRSubDetailNeedData(bool& more) {
  // Has to come first, as it fills the texts read below. The cells are written even when no row
  // follows, so a table that has run out shows blanks beside the longer one and not its last row
  // again.
  more = Rows.NextRow();
  const TEventRowTexts& e = Rows.Event;
  const TSectionRowTexts& s = Rows.Section;
  const std::pair<const char*, const std::string*> cells[] = {
      {"lblNoV", &e.No}, {"lblFV", &e.Kind}, {"lblLocationV", &e.Location}, {"lblLossV", &e.Loss},
      {"lblReflectanceV", &e.Reflectance}, {"lblAttenuationV", &e.Attenuation},
      {"lblCumulativeLossV", &e.CumulativeLoss}, {"lblNo1V", &s.No}, {"lblF1V", &s.Method},
      {"lblLocBegV", &s.Begin}, {"lblLocEndV", &s.End}, {"lblLoss2V", &s.Loss}, {"lblLoss3V", &s.Attenuation}};
  // The texts in cells are decoded as trace text. The event class is handled apart because it
  // comes from the language resource: class 'E' has id 69 and is looked up under that number.
  for (const auto& [name, text] : cells)
    if (TReportItem* l = QRSubDetail->Find(name)) l->SetText(FromBytes(*text));
  // The event class is the language's text of the class letter (none for ids outside 1..127).
  if (TReportItem* l = QRSubDetail->Find("lblECV"))
    l->SetText(e.ClassId != 0 && g_StringResource ? LanguageToQt(g_StringResource->GetString(e.ClassId)) : QString());
}

// Cuts the "A" off each copy's name to find its original and takes over whether it is enabled, so
// repeated captions match the table being printed.
void TfrmPrint::CopyColumnHeaderStates() {
  for (const auto& item : ColumnHeaderBand->Items())
    if (TReportItem* original = DetailBand->Find(item->Name.chopped(1))) item->Enabled = original->Enabled;
}

void TfrmPrint::ColumnHeaderBandBeforePrint(bool& print) {
  // Asks for a new page at most once in a run, as the tag drops to 0 afterwards. If DetailBand has
  // a page break of its own, that one already starts the page.
  if (ColumnHeaderBand->ForceNewPage && ColumnHeaderBand->Tag == 1 && !DetailBand->ForceNewPage) {
    Report.RequestNewPage();
    ColumnHeaderBand->Tag = 0;
  }
  print = false;
  // DetailBand prints the captions where a table begins, so the copies are needed just when a
  // table carries on over a page. Row counts the rows fetched so far and returns to 0 when
  // portrait output changes tables.
  if (Rows.Row > 1) {
    CopyColumnHeaderStates();
    TReportItem* events = DetailBand->Find("lblEventsSOR");
    TReportItem* sections = DetailBand->Find("lblEventsXKM");
    print = (events && events->Enabled) || (sections && sections->Enabled);
  }
}

// Refuses the band each time, although QRSubDetail names it as its repeat band; captions on later
// pages come from ColumnHeaderBand.
void TfrmPrint::GroupHeaderBandBeforePrint(bool& print) { print = false; }

// A detail band with a page break starts its page through the report engine itself.
void TfrmPrint::DetailBandBeforePrint(bool&) {}

// Preview, printing and saving all come through here, and each runs the report afresh, so the
// layout is settled before the engine starts.
TReportDocument TfrmPrint::RunReport() {
  PrepareLayout();
  return Report.Run();
}

std::unique_ptr<QPrintPreviewDialog> TfrmPrint::CreatePreview() { return CreateReportPreview(RunReport(), DialogOwner(this)); }

// Blocks until the dialog is closed. The result is true however the user leaves it.
bool TfrmPrint::Preview() {
  auto dialog = CreatePreview();
  dialog->exec();
  return true;
}

bool TfrmPrint::PrintReport(QPrinter* printer) { return PrintReportOn(RunReport(), printer, &LastError); }

// Asks for the name before running the report, so cancelling costs no layout work. A cancelled
// choice returns true and leaves LastError alone, since it is not a failure.
bool TfrmPrint::SaveReport() {
  QString name;
  int filter = 0;
  // When set, this hook replaces the file dialog; it has to supply the name and the filter number,
  // 1 for PDF or 2 for RTF.
  if (ChooseFile) {
    if (!ChooseFile(name, filter)) return true;
  } else {
    QString selected;
    const QString pdf = QStringLiteral("PDF document  (*.PDF)"), rtf = QStringLiteral("MS Word document (*.RTF)");
    name = QFileDialog::getSaveFileName(DialogOwner(this), QString(), QString(), pdf + QStringLiteral(";;") + rtf, &selected);
    if (name.isEmpty()) return true;
    // The dialog reports the chosen filter by its text, so it is compared with the same string
    // that was offered; anything else counts as PDF.
    filter = selected == rtf ? 2 : 1;
  }
  TReportDocument doc = RunReport();
  if (filter == 1) return WriteReportPdf(doc, ReportDocumentName(name, QStringLiteral(".pdf")), &LastError);
  if (filter == 2) return WriteReportRtf(doc, ReportDocumentName(name, QStringLiteral(".rtf")), &LastError);
  return true;
}

// Lists the bands as they stand now, so a dump after a run lacks the bands that PrepareLayout
// deleted. Pictures appear by their pixel size, as in "<513x289 picture>".
QString TfrmPrint::Dump() const {
  QString out;
  for (const auto& band : Report.Bands()) {
    out += QStringLiteral("%1 %2 mm%3\n").arg(band->Name, QString::number(band->Height, 'f', 2),
                                               band->ForceNewPage ? QStringLiteral(" page break") : QString());
    for (const auto& item : band->Items()) {
      QString text = item->Kind == TReportItemKind::Image ? QStringLiteral("<%1x%2 picture>").arg(item->Picture.width()).arg(item->Picture.height())
                                                          : item->Lines.join(QLatin1String(" | "));
      // The state and the text go in through one arg call, so a "%1" inside a label's text is
      // printed as it is and not taken for a placeholder.
      out += QStringLiteral("  %1 [%2]%3 %4\n").arg(item->Name).arg(item->Tag).arg(item->Enabled ? "" : " off", text);
    }
  }
  return out;
}
