// The program's 8-bit texts reach Qt through the functions of ui/ProgramText (trace texts by
// code page 1251, language texts by the language's character set, file names as the file
// system spells them). This scan holds every other decode in the sources to a short list of
// places that decode no program text: literals of the source (UTF-8), file names, messages of
// the system, identifiers. A decode anywhere else is a text that skipped the road.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every way the sources have of turning bytes into Qt text or UTF-16 outside the funnel.
const std::regex kDecode(
    R"(QString::fromLatin1\s*\(|QString::fromLocal8Bit\s*\(|QString::fromUtf8\s*\(|QString::fromStdString\s*\()"
    R"(|QString::fromUtf16\s*\(|QLatin1String\s*\(|DecodeText\s*\(|TStringResource::Decode\s*\(|ToWString\s*\(\))"
    R"(|Cp1251ToUtf16\s*\()");
// A call whose argument is a literal of the source text.
const std::regex kLiteralArgument(R"(^\s*(u8)?")");

// The one place that decodes program text.
const char* const kFunnel = "ui/ProgramText.cpp";

// A place that may decode: the file and a piece of its line. Each entry says why.
struct Allowed {
  const char* file;
  const char* line;  // a piece of the line that holds the call
};

const Allowed kAllowed[] = {
    // File and folder names as the file system spells them.
    {"app/dialogs/sd_Prefs.cpp", "QDir dir(QString::fromLocal8Bit(folder.c_str()))"},
    {"app/files/TModuleFiles.cpp", "QString::fromLocal8Bit(fileName.c_str())"},
    {"app/files/TQtFileDialog.cpp", "selectFile(QString::fromLocal8Bit(FileName.c_str()))"},
    {"app/files/TQtOpenDialog.cpp", "selectFile(QString::fromLocal8Bit(FileName.c_str()))"},
    {"app/files/TraceExport.cpp", "QString::fromLocal8Bit(fileName.c_str())"},
    {"app/main/MainCommands.cpp", "OpenFile(QString::fromLocal8Bit(file.c_str()))"},
    {"app/main/MainMeasure.cpp", "NewTraceWindow(QString::fromLocal8Bit(name.c_str()))"},
    {"app/main/sd_Main.cpp", "QString::fromLocal8Bit(language.c_str())"},
    {"app/main/sd_Main.cpp", "QString::fromStdString(path)"},
    {"app/main/sd_Main.cpp", "QString::fromStdString(FFolder)"},
    {"app/main/sd_Main.cpp", "QString::fromLocal8Bit(FPreferences.WorkDir.c_str())"},
    {"app/main/sd_Main.cpp", "OpenFile(QString::fromLocal8Bit(token.c_str()))"},
    {"app/main/sd_Main.cpp", "QString::fromUtf16(x.wnames[i].c_str(), x.wnames[i].Length())"},
    {"app/main/sd_Main.cpp", "QString::fromLocal8Bit(x.names[i].c_str())"},
    {"app/main/sd_Main.cpp", "OpenFile(QString::fromLocal8Bit(name.c_str()))"},
    {"app/main/sd_Main.cpp", "QString::fromLocal8Bit(FArgs.FTitle.c_str())"},
    {"plugin/TModuleDll.cpp", "QString::fromLocal8Bit(path)"},
    {"app/batch/sd_Batch.cpp", "QString::fromLocal8Bit(List->GetEntry(r - 1)->Trace->FileName.c_str())"},
    {"app/batch/sd_Batch.cpp", "QString::fromLocal8Bit(TBatchDataList::RflName(Local(name)).c_str())"},
    {"app/files/TModuleFiles.cpp", "x->wnames[k] = x->names[k].ToWString()"},
    {"trace/TTrcList.cpp", "out.push_back(Cp1251ToUtf16(*p))"},  // names compared letter by letter
    {"modules/flash/fg_Dlg.cpp", "QString::fromStdString(TargetFolder)"},
    {"view/child/sd_Child.cpp", "QString::fromLocal8Bit(path.c_str())"},
    {"view/child/sd_ChildCommands.cpp", "QString::fromLocal8Bit(path.c_str())"},
    {"view/child/sd_ChildCommands.cpp", "QString::fromLocal8Bit(buffer->FileName.c_str())"},
    {"view/child/sd_ChildCommands.cpp", "QString::fromLocal8Bit(templ->FileName.c_str())"},
    {"view/dialogs/DialogTexts.cpp", "QString::fromLocal8Bit(trc->FileName.c_str())"},
    {"view/events/sd_EvTbl.cpp", "QString::fromLocal8Bit(path.c_str())"},
    {"view/events/sd_AVR.cpp", "QString::fromLocal8Bit(trc->FileName.c_str())"},
    {"ui/TLocalize.cpp", "QString::fromLocal8Bit(name.c_str())"},
    {"bench/bench_report.cpp", "QString::fromStdString(path)"},
    // Port names of the system and the program's own settings keys, written back as UTF-8.
    {"instrument/windows/sd_Port.cpp", "QString Qs(const TString& s) { return QString::fromUtf8(s.c_str()); }"},
    {"instrument/windows/sd_Port.cpp", "QString::fromStdString(name)"},
    {"instrument/windows/sd_Port.cpp", "QString::fromStdString(portName)"},
    // Messages of the system and of the C++ library.
    {"app/main/MainCommands.cpp", "QString::fromLocal8Bit(error.c_str())"},
    {"app/print/TModulePrint.cpp", "QString::fromUtf8(e.what())"},
    {"modules/flash/fg_Dlg.cpp", "QString::fromLocal8Bit(e.what())"},
    // The program's version record (written by the build).
    {"app/main/sd_About.cpp", "QString::fromLocal8Bit(text)"},
    // Identifiers and key names of the program's own tables (ASCII).
    {"app/main/sd_Main.cpp", "QString::fromLatin1(def.name)"},
    {"app/main/sd_Main.cpp", "QString::fromLatin1(def.shortcut)"},
    {"app/main/sd_Main.cpp", "QString::fromLatin1(name)"},
    {"app/batch/sd_PrintR.cpp", "QString::fromLatin1(setValues[i])"},
    {"app/batch/sd_PrintR.cpp", "QString::fromLatin1(kColumns[c].value)"},
    {"app/batch/sd_PrintR.cpp", "QString::fromLatin1(name)"},
    {"app/batch/sd_Batch.cpp", "QString::fromLatin1(kListFilter)"},
    {"app/batch/sd_Batch.cpp", "QString::fromLatin1(kTraceFilter)"},
    {"view/dialogs/sd_Base.cpp", "QString::fromLatin1(names[i])"},
    // Captions of the program's own tables, UTF-8 literals of the source.
    {"app/batch/sd_PrintR.cpp", "QString::fromUtf8(titleCaptions[i])"},
    {"app/batch/sd_PrintR.cpp", "QString::fromUtf8(setCaptions[i])"},
    {"app/batch/sd_PrintR.cpp", "QString::fromUtf8(kColumns[c].caption)"},
    {"app/batch/sd_PrintR.cpp", "QString::fromUtf8(signs[i])"},
    {"app/batch/sd_AddData.cpp", "QString::fromUtf8(kCaptions[i])"},
    {"app/batch/sd_Batch.cpp", "QString::fromUtf8(kCaptions[i])"},
    {"view/tsensor/sd_TSensor.cpp", "QString::fromUtf8(secCaptions[i])"},
    {"ui/TLanguageBox.cpp", "QString::fromUtf8(builtIn)"},
    // Numbers the program printed itself (digits, signs, points and colons only).
    {"view/TGrid.cpp", "QString::fromStdString(FormatFixed(shown, decimals))"},
    {"instrument/windows/sd_SetV1.cpp", "QString::fromStdString(setup_rules::MinSec(s))"},
    {"instrument/windows/sd_SetV1.cpp", "QString::fromStdString(text)"},
    {"instrument/windows/SetupControls.cpp", "QString::fromUtf8(text)"},
    // The print set-up file's item text carried unchanged in the item's hint: its bytes come
    // back with toLatin1 and are decoded piece by piece when the template is expanded.
    {"app/print/TModulePrint.cpp", "item.Hint = QString::fromLatin1(s.Content.c_str())"},
    {"app/print/TModulePrint.cpp", "item.Hint = QString::fromLatin1(s.Options.c_str())"},
    // Object names compared with the report's own ASCII names.
    {"app/print/TModulePrint.cpp", "QLatin1String(\".rtf\")"},
    {"app/print/sd_Print.cpp", "QLatin1String(\" | \")"},
    {"ui/report/TReport.cpp", "QLatin1String("},
};

struct Finding {
  std::string file;
  int line;
  std::string text;
};

bool IsAllowed(const std::string& file, const std::string& text) {
  return std::any_of(std::begin(kAllowed), std::end(kAllowed),
                     [&](const Allowed& a) { return file == a.file && text.find(a.line) != std::string::npos; });
}

// Every decode of the sources under root (the folders of the program, its modules and tools)
// that is neither in the funnel, nor of a literal, nor on the list.
std::vector<Finding> StrayDecodes(const fs::path& root) {
  std::vector<Finding> found;
  for (const char* folder : {"app", "view", "instrument", "ui", "modules", "tools", "platform", "bench"}) {
    if (!fs::exists(root / folder)) continue;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / folder)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      const std::string file = fs::relative(entry.path(), root).generic_string();
      if (file == kFunnel) continue;
      std::ifstream in(entry.path());
      std::string text;
      for (int number = 1; std::getline(in, text); ++number) {
        const size_t code = text.find_first_not_of(" \t");
        if (code != std::string::npos && text.compare(code, 2, "//") == 0) continue;  // a comment
        for (std::sregex_iterator m(text.begin(), text.end(), kDecode), end; m != end; ++m) {
          const std::string rest = text.substr(static_cast<size_t>(m->position() + m->length()));
          const bool call = m->str().back() == '(';
          if (call && std::regex_search(rest, kLiteralArgument, std::regex_constants::match_continuous)) continue;
          if (IsAllowed(file, text)) continue;
          found.push_back({file, number, text});
        }
      }
    }
  }
  return found;
}

// Language texts (captions by id, unit names, texts built from them) and trace texts are both
// 8-bit, and a language text decoded as a trace text still gives valid letters (GB2312 bytes
// read as code page 1251 are Cyrillic), so no check of the shown text sees the mix-up. The
// sources tell them apart: a text taken from the language table reaches Qt through
// LanguageToQt, and no trace decode (TraceToQt, or a helper of the file that only calls it)
// is given a language text.

// Where a language text comes from.
const std::regex kLanguageSource(
    R"(\b(GetString|GetName|GetNameOf|GetSmallUnitName|GetDbName|GetNsName|FormatFibre|LanguageFormat|PlainText)\s*\()");
const std::regex kTableLookup(R"(\bGetString\s*\()");
// A helper that only hands its text to TraceToQt: a function or a lambda of the file.
const std::regex kTraceHelper(R"((\w+)\s*(=\s*\[[^\]]*\]\s*)?\([^()]*\)\s*(const\s*)?\{\s*return\s+TraceToQt\s*\()");

// A place where a text of the language table stays 8-bit for a while and reaches Qt through
// LanguageToQt further on. Each entry says where it goes.
const Allowed kKeptLanguageBytes[] = {
    // Decoded by LanguageToQt two lines below, when not empty.
    {"ui/TLanguageBox.cpp", "TString text = g_StringResource->GetString(id);"},
    // The device's status text: the connection window decodes it with LanguageToQt.
    {"instrument/otdr/TOTDR.cpp", "TString text = g_StringResource->GetString(id);"},
    // The file dialogs' filters: QtNameFilters decodes them with LanguageToQt.
    {"app/files/TModuleFiles.cpp", "return g_StringResource->GetString(id).c_str();"},
    {"app/files/TModuleFiles.cpp", "return g_StringResource->GetString(entry.DescriptionId).c_str();"},
};

bool IsKept(const std::string& file, const std::string& text) {
  return std::any_of(std::begin(kKeptLanguageBytes), std::end(kKeptLanguageBytes),
                     [&](const Allowed& a) { return file == a.file && text.find(a.line) != std::string::npos; });
}

// The argument text of the call whose opening parenthesis ends at `open` (to the end of the
// line when the call goes on).
std::string Argument(const std::string& line, size_t open) {
  int depth = 1;
  for (size_t i = open; i < line.size(); ++i) {
    if (line[i] == '(') ++depth;
    if (line[i] == ')' && --depth == 0) return line.substr(open, i - open);
  }
  return line.substr(open);
}

// Every language text in the sources under root that reaches Qt by another road: a lookup
// of the language table on a line without LanguageToQt (and not on the kept list), or a
// language text inside a trace decode.
std::vector<Finding> LanguageTextsDecodedAsTraceTexts(const fs::path& root) {
  std::vector<Finding> found;
  for (const char* folder : {"app", "view", "instrument", "ui", "modules", "tools"}) {
    if (!fs::exists(root / folder)) continue;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / folder)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      const std::string file = fs::relative(entry.path(), root).generic_string();
      if (file == kFunnel) continue;
      std::vector<std::string> lines;
      {
        std::ifstream in(entry.path());
        for (std::string text; std::getline(in, text);) lines.push_back(text);
      }
      std::vector<std::string> traceDecoders = {"TraceToQt"};
      for (const std::string& text : lines) {
        std::smatch m;
        if (std::regex_search(text, m, kTraceHelper) && m[1] != "TraceToQt") traceDecoders.push_back(m[1]);
      }
      for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& text = lines[n];
        const size_t code = text.find_first_not_of(" \t");
        if (code != std::string::npos && text.compare(code, 2, "//") == 0) continue;  // a comment
        bool bad = std::regex_search(text, kTableLookup) && text.find("LanguageToQt(") == std::string::npos &&
                   !IsKept(file, text);
        for (const std::string& decoder : traceDecoders) {
          const std::regex call("\\b" + decoder + "\\s*\\(");
          for (std::sregex_iterator m(text.begin(), text.end(), call), end; m != end && !bad; ++m) {
            const size_t open = static_cast<size_t>(m->position() + m->length());
            // The helper's own definition hands its parameter on; it is no use of a text.
            if (std::regex_search(text, kTraceHelper)) continue;
            bad = std::regex_search(Argument(text, open), kLanguageSource);
          }
        }
        if (bad) found.push_back({file, static_cast<int>(n + 1), text});
      }
    }
  }
  return found;
}

std::string Listed(const std::vector<Finding>& found) {
  std::string text;
  for (const Finding& f : found) text += f.file + ":" + std::to_string(f.line) + ": " + f.text + "\n";
  return text;
}

const fs::path kSources = fs::path(QV_TEST_DATA).parent_path().parent_path();

}  // namespace

TEST(TextFunnel, NoProgramTextIsDecodedOutsideTheFunnel) {
  ASSERT_TRUE(fs::exists(kSources / kFunnel));
  const std::vector<Finding> found = StrayDecodes(kSources);
  EXPECT_TRUE(found.empty()) << "8-bit program text decoded outside ui/ProgramText:\n" << Listed(found);
}

// Every listed place is still in its file: an entry whose line is gone would let a new
// decode of the same spelling through unseen.
template <size_t N>
void ExpectEveryPlaceExists(const Allowed (&places)[N]) {
  for (const Allowed& a : places) {
    std::ifstream in(kSources / a.file);
    ASSERT_TRUE(in) << a.file;
    std::string text;
    bool seen = false;
    while (!seen && std::getline(in, text)) seen = text.find(a.line) != std::string::npos;
    EXPECT_TRUE(seen) << a.file << ": " << a.line;
  }
}

TEST(TextFunnel, EveryAllowedPlaceStillExists) { ExpectEveryPlaceExists(kAllowed); }

TEST(TextFunnel, APlantedStrayDecodeIsFound) {
  // A copy of a real window source with one decode that skips the road: the scan names it,
  // and only it. Literals and the file-name decode beside it pass.
  const fs::path root = fs::path(testing::TempDir()) / ("funnel_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "view/child");
  {
    std::ofstream out(root / "view/child/sd_Child.cpp");
    out << "#include \"view/child/sd_Child.h\"\n"
           "// QString::fromLatin1(in a comment) is no call\n"
           "void A(TTrc* trc) {\n"
           "  label->setText(QString::fromUtf8(\"нет сигнала\"));\n"
           "  const QString name = QString::fromLocal8Bit(path.c_str());\n"
           "  status->setText(QString::fromLatin1(trc->Data->GenParams->CID.c_str()));\n"
           "  unit->setText(QString::fromLocal8Bit(g_LenUnit->GetName()));\n"
           "  TwString w = trc->FileName.ToWString();\n"
           "}\n";
  }
  const std::vector<Finding> found = StrayDecodes(root);
  ASSERT_EQ(found.size(), 3u) << Listed(found);
  EXPECT_EQ(found[0].line, 6);
  EXPECT_EQ(found[1].line, 7);
  EXPECT_EQ(found[2].line, 8);
  fs::remove_all(root);
}

TEST(TextFunnel, LanguageTextsReachQtByTheLanguage) {
  const std::vector<Finding> found = LanguageTextsDecodedAsTraceTexts(kSources);
  EXPECT_TRUE(found.empty()) << "language texts decoded as trace texts (code page 1251):\n" << Listed(found);
}

TEST(TextFunnel, EveryKeptLanguagePlaceStillExists) { ExpectEveryPlaceExists(kKeptLanguageBytes); }

TEST(TextFunnel, PlantedLanguageTextsDecodedAsTraceTextsAreFound) {
  // A window and a report row that hand language texts to the trace decode: captions by id
  // through a helper of the file, a unit name, and a table text kept in a row for later. The
  // trace's own texts and the language's texts on their road pass.
  const fs::path root = fs::path(testing::TempDir()) / ("language_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "app/dialogs");
  {
    std::ofstream out(root / "app/dialogs/sd_Prefs.cpp");
    out << "namespace {\n"
           "QString ToQ(const TString& s) { return TraceToQt(s); }\n"
           "auto literal = [](const std::string& bytes) { return TraceToQt(bytes); };\n"
           "}\n"
           "void A(TStringResource& strings, TTrc* trc) {\n"
           "  tabs->setTabText(0, ToQ(strings.GetString(28100)));\n"
           "  units->addItem(TraceToQt(TString(Units().GetNameOf(i))));\n"
           "  row.Class = g_StringResource->GetString(id).c_str();\n"
           "  item->SetText(literal(trc->Data->GenParams->CID));\n"
           "  cid->setText(ToQ(trc->Data->GenParams->CID));\n"
           "  tabs->setTabText(1, LanguageToQt(strings, strings.GetString(28300)));\n"
           "  unit->setText(LanguageToQt(Units().GetName()) + TraceToQt(trc->Name));\n"
           "  // ToQ(strings.GetString(1)) in a comment is no call\n"
           "  label->setText(literal(LanguageFormat(20000, \"x\")));\n"
           "}\n";
  }
  const std::vector<Finding> found = LanguageTextsDecodedAsTraceTexts(root);
  ASSERT_EQ(found.size(), 4u) << Listed(found);
  EXPECT_EQ(found[0].line, 6);
  EXPECT_EQ(found[1].line, 7);
  EXPECT_EQ(found[2].line, 8);
  EXPECT_EQ(found[3].line, 14);
  fs::remove_all(root);
}
