/*
 * Builds the two parts of the batch report as bands of named items and fills them by name. The
 * constructor lays out both reports and then writes the header values from Data once; the table
 * rows come later, when a run calls the NeedData handlers, which overwrite the same detail labels
 * for each row. The item names are the only link between layout and filling, so a name has to
 * change in both places. Each output starts from RunReport, which restarts the rows and lays out
 * both reports anew; the logo and address have to be set before that.
 */
#include "app/batch/sd_PrintR.h"

#include <QPrintPreviewDialog>

#include "app/batch/BatchText.h"
#include "app/print/ReportOutput.h"
#include "core/config/TIni.h"
#include "ui/ProgramText.h"
#include "ui/TPrompter.h"
#include "ui/report/TReportRender.h"
#include "ui/report/TReportRtf.h"

namespace {

constexpr double kWidth = 190;  // A4 portrait less 10 mm margins
// The fibre table has twelve columns, six for each half, of about 15.83 mm.
constexpr double kCell = kWidth / 12;
constexpr double kRow = 5;

TReportFont Font(double size = 9, bool bold = false) {
  TReportFont f;
  f.Name = QStringLiteral("Arial");
  f.Size = size;
  f.Bold = bold;
  return f;
}

// Adds one text item to the band. The first text decides its kind: one with a line break, such as
// a two-line column heading, becomes a Memo, and one laid out empty to be filled later becomes a
// Label. SetText finds the item again by name.
TReportItem* AddLabel(TReportBand* band, const QString& name, const QString& text, double left, double top,
                      double width, double height, TReportAlign align = TReportAlign::Left, bool frame = false,
                      double size = 9, bool bold = false) {
  TReportItem item;
  item.Kind = text.contains(QLatin1Char('\n')) ? TReportItemKind::Memo : TReportItemKind::Label;
  item.Name = name;
  item.Left = left;
  item.Top = top;
  item.Width = width;
  item.Height = height;
  item.SetText(text);
  item.Font = Font(size, bold);
  item.Align = align;
  item.WordWrap = true;
  if (frame) item.Frame = {true, true, true, true};
  return band->Add(item);
}

// The six columns of one half of the fibre table: caption, the row's label name pattern.
struct Column {
  const char* caption;
  const char* value;  // %1: 1 for the left half, 2 for the right
};
// The order is shared with the cells array in QCDetail1NeedData, and the position is the column,
// not the number in the name: "lblField%1_3" stands at position 4, so in the right half it becomes
// lblField2_3 in the eleventh column of the table.
const Column kColumns[] = {{"ОM\n№", "lblField%1_0"},    {"Цвет\nОМ", "lblField%1_1"}, {"Тип\nОВ*", "lblField%1_2"},
                           {"ОВ\n№", "lblNumOF%1"},       {"Цвет\nОВ", "lblField%1_3"},
                           {"Коэф-нт\nзатухания,\nдБ/км", "lblDbKm%1"}};

QString Q(const std::string& bytes) { return BatchToQt(bytes); }

}  // namespace

// batch must not be null, since Data is built from it at once, and the form keeps the pointer. The
// header labels are filled here and not at each run, so a form shows the header as it was when
// made.
TfrmPrintR::TfrmPrintR(QWidget* owner, TBatchDataList* batch) : QWidget(owner), Batch(batch), Data(*batch) {
  setObjectName(QStringLiteral("frmPrintR"));
  for (TReport* r : {&QCDetail1, &QCDetail2}) {
    r->Portrait = true;
    r->Margins = ReportMath::TMargins{10, 10, 10, 10};
    r->Font = Font();
  }
  QCDetail1.Title = QCDetail2.Title = QStringLiteral("Batch report");

  // Report 1: header, fibre table, summary.
  TReportBand* title = QCDetail1.AddBand(TReportBandKind::Title, QStringLiteral("TitleBand1"), 92);
  AddLabel(title, QStringLiteral("lblMainTitle"), QStringLiteral("Сопроводительный паспорт"), 40, 2, 110, 8,
           TReportAlign::Center, false, 14, true);
  TReportItem logo;
  logo.Kind = TReportItemKind::Image;
  logo.Name = QStringLiteral("imgLogo");
  logo.Left = 0;
  logo.Top = 0;
  logo.Width = 30;
  logo.Height = 15;
  title->Add(logo);
  AddLabel(title, QStringLiteral("lblLocation"), QString(), 0, 16, 60, 5, TReportAlign::Left, false, 7);
  const char* const titleCaptions[] = {"Марка кабеля", "ТУ", "Сертификат\nсоответствия №", "Заводской №",
                                       "Барабан  №",    "Длина кабеля, м", "Дата\nизготовления"};
  // Seven titles at tops 24 to 72; the last row ends at 79, above the heading at 85. The eighth
  // title of the batch editor, the length of the normalising coil, has its place in the second
  // report as lblLengthNorm.
  for (int i = 0; i < 7; ++i) {
    double top = 24 + i * 8;
    AddLabel(title, QStringLiteral("lblTitleCaption%1").arg(i + 1), QString::fromUtf8(titleCaptions[i]), 0, top, 40,
             7, TReportAlign::Left, false, 8);
    AddLabel(title, QStringLiteral("lblTitle%1").arg(i + 1), QString(), 40, top, 55, 6, TReportAlign::Left, true);
  }
  AddLabel(title, QStringLiteral("lblSettings"), QStringLiteral("Установленные параметры\n      прибора"), 100, 24,
           90, 9, TReportAlign::Left, false, 9, true);
  const char* const setCaptions[] = {"Диапазон длин, м", "Рабочая длина волны,\nнм", "Ширина импульса, нс",
                                     "Рефлектометр", "Серийный №"};
  // Paired by index with setCaptions. FillHeader looks these names up.
  const char* const setValues[] = {"lblLmax", "lblWaveLength", "lblPulseWidth", "lblOMID", "lblOMSN"};
  for (int i = 0; i < 5; ++i) {
    double top = 35 + i * 8;
    AddLabel(title, QStringLiteral("lblSetCaption%1").arg(i + 1), QString::fromUtf8(setCaptions[i]), 100, top, 50, 8,
             TReportAlign::Left, false, 8);
    AddLabel(title, QString::fromLatin1(setValues[i]), QString(), 150, top, 38, 6, TReportAlign::Center, true);
  }
  AddLabel(title, QStringLiteral("lblMeasured"), QStringLiteral("Измеряемые параметры"), 0, 85, kWidth, 6,
           TReportAlign::Center, false, 10, true);

  TReportBand* header = QCDetail1.AddBand(TReportBandKind::GroupHeader, QStringLiteral("ColumnHeaderBand1"), 14);
  TReportBand* detail = QCDetail1.AddBand(TReportBandKind::SubDetail, QStringLiteral("DetailBand1"), kRow);
  for (int half = 1; half <= 2; ++half)
    for (int c = 0; c < 6; ++c) {
      // The right half starts at 6 * 15.83 = 95 mm and its last column ends at 190, the full
      // width. Heading and cell share the same left edge, so they stay aligned.
      double left = ((half - 1) * 6 + c) * kCell;
      AddLabel(header, QStringLiteral("lblHead%1_%2").arg(half).arg(c), QString::fromUtf8(kColumns[c].caption), left, 0,
               kCell, 14, TReportAlign::Center, true, 7);
      AddLabel(detail, QString::fromLatin1(kColumns[c].value).arg(half), QString(), left, 0, kCell, kRow,
               TReportAlign::Center, true, 8);
    }
  TReportBand* summary = QCDetail1.AddBand(TReportBandKind::GroupFooter, QStringLiteral("SummaryBand1"), 16);
  AddLabel(summary, QStringLiteral("lblLimCaption"), QStringLiteral("Предельное значение, дБ/км"), 0, 3, 80, 5);
  // This limit prints as it stands unless FillHeader replaces it, which takes at least one entry
  // and eight titles.
  AddLabel(summary, QStringLiteral("lblLimdDbKm"), QStringLiteral("0,220"), 80, 3, 25, 5, TReportAlign::Center, true);
  AddLabel(summary, QStringLiteral("lblAverCaption"), QStringLiteral("Среднее значение, дБ/км"), 0, 10, 80, 5);
  AddLabel(summary, QStringLiteral("lblDbKmAver"), QString(), 80, 10, 25, 5, TReportAlign::Center, true);
  detail->HeaderBand = header;
  detail->RepeatBand = header;
  detail->FooterBand = summary;
  // The handler fills the labels of this band for one row and passes on in more what Data answers.
  // It holds this, so the report can only run while the form lives.
  detail->NeedData = [this](bool& more) { QCDetail1NeedData(more); };

  // Report 2: the fibre types and the signatures.
  TReportBand* title2 = QCDetail2.AddBand(TReportBandKind::Title, QStringLiteral("TitleBand2"), 8);
  AddLabel(title2, QStringLiteral("lblNote"), QStringLiteral("Примечание:"), 0, 1, 60, 6, TReportAlign::Left, false, 9,
           true);
  TReportBand* header2 = QCDetail2.AddBand(TReportBandKind::GroupHeader, QStringLiteral("ColumnHeaderBand2"), 6);
  AddLabel(header2, QStringLiteral("lblOFCaption"), QStringLiteral("*Изготовитель/тип ОВ"), 0, 0, 70, 6,
           TReportAlign::Center, true, 8);
  AddLabel(header2, QStringLiteral("lblRICaption"), QStringLiteral("Показатель преломления"), 70, 0, 50, 6,
           TReportAlign::Center, true, 8);
  TReportBand* detail2 = QCDetail2.AddBand(TReportBandKind::SubDetail, QStringLiteral("DetailBand2"), kRow);
  AddLabel(detail2, QStringLiteral("lblOF"), QString(), 0, 0, 70, kRow, TReportAlign::Center, true, 8);
  AddLabel(detail2, QStringLiteral("lblRI"), QString(), 70, 0, 50, kRow, TReportAlign::Center, true, 8);
  TReportBand* summary2 = QCDetail2.AddBand(TReportBandKind::GroupFooter, QStringLiteral("SummaryBand2"), 40);
  AddLabel(summary2, QStringLiteral("lblNormCaption"),
           QStringLiteral("Измерения проведены через нормализующую катушку длиной, м"), 0, 3, 120, 5);
  AddLabel(summary2, QStringLiteral("lblLengthNorm"), QString(), 120, 3, 30, 5, TReportAlign::Center, true);
  const char* const signs[] = {"Ф.И.О.", "Подпись", "Дата"};
  AddLabel(summary2, QStringLiteral("lblController"), QStringLiteral("Контролер"), 0, 16, 40, 5);
  AddLabel(summary2, QStringLiteral("lblChief"), QStringLiteral("Начальник ОТК"), 0, 28, 40, 5);
  // Two signers with three fields each: lines at left 45, 93 and 141, the last ending at 183 of
  // 190 mm. Each caption sits 1 mm below its line, and the lower ones end at 37 inside the band's
  // 40.
  for (int row = 0; row < 2; ++row)
    for (int i = 0; i < 3; ++i) {
      TReportItem line;
      line.Kind = TReportItemKind::Shape;
      line.Shape = TReportShape::HorLine;
      line.Name = QStringLiteral("shpSign%1_%2").arg(row).arg(i);
      line.Left = 45 + i * 48;
      line.Top = 20 + row * 12;
      line.Width = 42;
      line.Height = 0.5;
      summary2->Add(line);
      AddLabel(summary2, QStringLiteral("lblSign%1_%2").arg(row).arg(i), QString::fromUtf8(signs[i]), 45 + i * 48,
               21 + row * 12, 42, 4, TReportAlign::Center, false, 6);
    }
  detail2->HeaderBand = header2;
  detail2->RepeatBand = header2;
  detail2->FooterBand = summary2;
  detail2->NeedData = [this](bool& more) { QCDetail2NeedData(more); };

  // Both calls find their items by name, so they must follow the whole layout; earlier they would
  // change nothing.
  SetProtocolHeader();
  FillHeader();
}

TfrmPrintR::~TfrmPrintR() = default;

// Searches every band of the one report given and returns the first item of that name, or null.
// The visit goes on after a hit, which is why found is tested.
TReportItem* TfrmPrintR::Label(TReport& report, const QString& name) const {
  TReportItem* found = nullptr;
  report.ForEachItem([&](TReportBand&, TReportItem& item) {
    if (!found && item.Name == name) found = &item;
  });
  return found;
}

// An unknown name is passed over silently, so a misspelt one shows up as a field left unfilled,
// not as an error.
void TfrmPrintR::SetText(TReport& report, const QString& name, const QString& text) {
  if (TReportItem* item = Label(report, name)) item->SetText(text);
}

// Sets the contents only. In a protocol SetProtocolHeader has already disabled both items, and
// this does not enable them again.
void TfrmPrintR::SetOrganisation(const QImage& logo, const QString& location) {
  if (TReportItem* item = Label(QCDetail1, QStringLiteral("imgLogo"))) item->Picture = logo;
  SetText(QCDetail1, QStringLiteral("lblLocation"), location);
}

void TfrmPrintR::SetOrganisationFromSettings(const std::string& iniPath) {
  TIni ini(iniPath.c_str());
  ini.Load();
  const TString logoName = ini.ReadString("passport", "logo", "").Trim();
  QImage logo;
  // Without a name the picture stays null, and SetOrganisation then clears the logo item.
  if (logoName.Length() > 0) {
    std::string file = logoName.c_str();
    if (file.find('/') == std::string::npos) {
      const size_t slash = iniPath.find_last_of('/');
      // Keeps the slash of the folder: with iniPath "/conf/quorvex.ini" the name "logo.png"
      // becomes "/conf/logo.png". If iniPath has no slash, the name stays bare and is looked up in
      // the working directory. A name that contains a slash is used as written.
      file = (slash == std::string::npos ? std::string() : iniPath.substr(0, slash + 1)) + file;
    }
    logo.load(FileNameToQt(file.c_str()));
  }
  SetOrganisation(logo, TraceToQt(ini.ReadString("passport", "address", "")));
}

void TfrmPrintR::SetProtocolHeader() {
  // For a passport the title, logo and address stay as laid out. A protocol hides the last two and
  // carries its own name in the title.
  if (!Data.Header.Protocol) return;
  for (const char* name : {"imgLogo", "lblLocation"})
    if (TReportItem* item = Label(QCDetail1, QString::fromLatin1(name))) item->Enabled = false;
  SetText(QCDetail1, QStringLiteral("lblMainTitle"), QStringLiteral("Протокол ") + Q(Data.Header.ProtocolName));
}

void TfrmPrintR::FillHeader() {
  // For an empty batch none of the header fields is filled.
  if (Batch->Count() == 0) return;
  const TBatchReportHeader& h = Data.Header;
  SetText(QCDetail1, QStringLiteral("lblLmax"), Q(h.Lmax));
  SetText(QCDetail1, QStringLiteral("lblWaveLength"), Q(h.WaveLength));
  SetText(QCDetail1, QStringLiteral("lblPulseWidth"), Q(h.PulseWidth));
  SetText(QCDetail1, QStringLiteral("lblOMID"), Q(h.OMID));
  SetText(QCDetail1, QStringLiteral("lblOMSN"), Q(h.OMSN));
  // With fewer than eight titles the instrument settings above are filled, but the titles, coil
  // length, limit and average are not. The test also has to come before Titles is indexed below.
  if (Batch->TitleCount() < 8) return;
  for (int i = 0; i < 7; ++i)
    SetText(QCDetail1, QStringLiteral("lblTitle%1").arg(i + 1), Q(h.Titles[static_cast<size_t>(i)]));
  SetText(QCDetail2, QStringLiteral("lblLengthNorm"), Q(h.LengthNorm));
  SetText(QCDetail1, QStringLiteral("lblLimdDbKm"), Q(h.Limit));
  SetText(QCDetail1, QStringLiteral("lblDbKmAver"), Q(h.Average));
}

// One row of Data fills twelve cells, the left and right half side by side. All twelve labels are
// written on each call from a fresh row, so a half without data clears what the previous row left
// there.
void TfrmPrintR::QCDetail1NeedData(bool& more) {
  TBatchRow row;
  more = Data.QCDetail1NeedData(row);
  const TBatchRowHalf* halves[] = {&row.Left, &row.Right};
  for (int half = 1; half <= 2; ++half) {
    const TBatchRowHalf& h = *halves[half - 1];
    // Same order as kColumns. For half 2 and c 3 the label is lblNumOF2 and the text
    // row.Right.Number.
    const std::string* cells[] = {&h.Module, &h.ModuleColour, &h.FibreType, &h.Number, &h.FibreColour, &h.DbKm};
    for (int c = 0; c < 6; ++c) SetText(QCDetail1, QString::fromLatin1(kColumns[c].value).arg(half), Q(*cells[c]));
  }
}

void TfrmPrintR::QCDetail2NeedData(bool& more) {
  TFibreTypeRow row;
  more = Data.QCDetail2NeedData(row);
  SetText(QCDetail2, QStringLiteral("lblOF"), Q(row.FibreType));
  SetText(QCDetail2, QStringLiteral("lblRI"), Q(row.RefractiveIndex));
}

void TfrmPrintR::QCReportAddReports(TReportDocument& doc) {
  // Data keeps its place in the rows between NeedData calls, so it goes back to the start before
  // the first report runs. This one restart serves both reports.
  Data.Restart();
  doc = QCDetail1.Run();
  TReportDocument second = QCDetail2.Run();
  // Whole pages are appended, so the second report begins on a page of its own and does not
  // continue on the last page of the first. Anything doc held before is replaced.
  for (TReportPage& page : second.Pages) doc.Pages.push_back(std::move(page));
}

TReportDocument TfrmPrintR::RunReport() {
  TReportDocument doc;
  QCReportAddReports(doc);
  return doc;
}

std::unique_ptr<QPrintPreviewDialog> TfrmPrintR::CreatePreview() { return CreateReportPreview(RunReport(), this); }

bool TfrmPrintR::Preview() {
  auto dialog = CreatePreview();
  dialog->exec();
  // Closing the preview counts as success however it is closed, so RunBatchReport shows no error
  // for this output.
  return true;
}

bool TfrmPrintR::PrintReport(QPrinter* printer) { return PrintReportOn(RunReport(), printer, &LastError); }

bool TfrmPrintR::SavePdf(const QString& path) { return WriteReportPdf(RunReport(), path, &LastError); }

// The returned pointer owns the form although owner is its Qt parent, so it must be released
// before owner is destroyed, or both would delete the form. The batch has to outlive the form,
// which keeps a pointer to it.
std::unique_ptr<TfrmPrintR> MakeBatchReport(QWidget* owner, TBatchDataList& batch, const std::string& iniPath) {
  auto form = std::make_unique<TfrmPrintR>(owner, &batch);
  form->SetOrganisationFromSettings(iniPath);
  return form;
}

bool RunBatchReport(QWidget* owner, TBatchDataList& batch, const std::string& iniPath, TBatchOutput output,
                    const QString& path, QPrinter* printer) {
  std::unique_ptr<TfrmPrintR> form = MakeBatchReport(owner, batch, iniPath);
  // Stays false for a value outside the four outputs, which then ends in the error message too.
  bool ok = false;
  switch (output) {
    case TBatchOutput::Preview: ok = form->Preview(); break;
    case TBatchOutput::Print: ok = form->PrintReport(printer); break;
    case TBatchOutput::Pdf: ok = form->SavePdf(path); break;
    // The RTF writer is a free function, so it is handed the form's LastError directly; the
    // message below then reads the same field for each output.
    case TBatchOutput::Rtf: ok = WriteReportRtf(form->RunReport(), path, &form->LastError); break;
  }
  if (!ok) TPrompter::Error(owner, form->LastError, path);
  return ok;
}
