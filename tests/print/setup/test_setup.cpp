// Print set-up files: the model a file gives (golden dumps), broken files (no crash, values
// held in range), and the item templates.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/print/ReportTemplate.h"
#include "app/print/TPrintSetup.h"
#include "core/config/TIni.h"
#include "tests/support/TempDir.h"

namespace {

// Parses the text in memory and prints the model read from it, so a golden row covers parsing,
// defaults and limits together without a file on disk.
std::string Dump(const std::string& text) {
  TIni ini("");
  ini.ParseText(text.c_str(), text.size());
  return DumpPrintSetup(ReadPrintSetup(ini));
}

// Each row compares the whole dump, so a changed default margin or a new field in the report line
// shows up in every row. Values too large are cut to a limit: Margin.Top=100000 gives 100, a
// detail height of 99999 gives 297, and 1000 columns give 8.
TEST(PrintSetup, GoldenModels) {
  const struct {
    const char* name;
    const char* file;
    // Colours are dumped as red + 256 * green + 65536 * blue: "0, 0, 255" gives 255 * 65536 =
    // 16711680, and 192 three times gives 12632256. A colour that is missing or unreadable is -1.
    const char* dump;
  } cases[] = {
      {"empty file: defaults, no bands", "",
       "report 0 margins 10 10 10 10 portrait 0 group 0 columns 1 tables 1 1\n"},
      {"only a report section", "[report]\nMargin.Left=15\nPortrait=1\nEvTbl2=0\n",
       "report 1 margins 15 10 10 10 portrait 1 group 0 columns 1 tables 1 0\n"},
      {"two columns make a per-trace report; column is not read",
       "[report]\nColumns=2\n[column]\nHeight=9\n[detail]\nHeight=30\nItems=1\nItem01=0,0,100,60|IMG|OCG\n",
       "report 1 margins 10 10 10 10 portrait 0 group 1 columns 2 tables 1 1\n"
       "[detail] colour -1 height 30 pagebreak 0 frame -\n"
       "  0,0 100x60 IMG OCG\n"},
      {"header of height 0 with a bold two-line text",
       "[header]\nHeight=0\nColor=192, 192, 192\nFrame=TB\nItems=2\nItem01=10, 5, 0, 0|*FN, *DTS|B|12\n"
       "Item02=0,0,50,12|\"Cable \" CID|IU|9|204|0, 0, 255\n",
       "report 0 margins 10 10 10 10 portrait 0 group 0 columns 1 tables 1 1\n"
       "[header] colour 12632256 height 0 pagebreak 0 frame TB\n"
       "  10,5 0x0 text \"*FN, *DTS\" style B size 12 charset - colour -1\n"
       "  0,0 50x12 text \"\"Cable \" CID\" style IU size 9 charset 204 colour 16711680\n"},
      {"items without separators make nothing; a count reads only that many",
       "[footer]\nItems=3\nItem01=no separators\nItem02=1,2,3,4|only a placement\nItem03=1,2,3,4||\nItem04=9,9,9,9|IMG|\n",
       "report 0 margins 10 10 10 10 portrait 0 group 0 columns 1 tables 1 1\n"
       "[footer] colour -1 height 1 pagebreak 0 frame -\n"
       "  1,2 3x4 text \"\" style  size - charset - colour -1\n"},
      {"out-of-range values are held",
       "[report]\nColumns=-3\nMargin.Left=-5\nMargin.Top=100000\n[title]\nHeight=-20\nItems=2147483647\n[detail]\nHeight=99999\n",
       "report 1 margins 0 100 10 10 portrait 0 group 0 columns 1 tables 1 1\n"
       "[title] colour -1 height 0 pagebreak 0 frame -\n"
       "[detail] colour -1 height 297 pagebreak 0 frame -\n"},
      {"columns above the limit", "[report]\nColumns=1000\n",
       "report 1 margins 10 10 10 10 portrait 0 group 1 columns 8 tables 1 1\n"},
      {"unreadable size and colour keep the font's", "[title]\nItems=1\nItem01=1,1,1,1|FN|S|big|x|red\n",
       "report 0 margins 10 10 10 10 portrait 0 group 0 columns 1 tables 1 1\n"
       "[title] colour -1 height 1 pagebreak 0 frame -\n"
       "  1,1 1x1 text \"FN\" style S size - charset - colour -1\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Dump(c.file), c.dump) << c.name;
}

// Only a file that cannot be read is refused. One that can be read but is malformed still loads,
// with its values held in range.
TEST(PrintSetup, BrokenFilesGiveAModelOrAClearRefusal) {
  TTempDir dir;
  TPrintSetup setup;
  setup.Columns = 5;  // untouched by a failed load
  EXPECT_FALSE(LoadPrintSetup((dir.File("missing._pe")).c_str(), setup));
  EXPECT_FALSE(LoadPrintSetup(dir.Path().c_str(), setup));  // a folder (an empty file name)
  EXPECT_FALSE(LoadPrintSetup("", setup));
  EXPECT_FALSE(LoadPrintSetup(nullptr, setup));
  // A model reset to its defaults would have 1 column, so the 5 also shows that no failed call
  // cleared the setup.
  EXPECT_EQ(setup.Columns, 5);
  using namespace std::string_literals;  // the texts hold NUL bytes
  // The s suffix keeps each literal's full length; as a plain C string the third text would end at
  // its first byte.
  const std::string broken[] = {
      "[report"s, "[report]\n=\n=1\nColumns"s, "\0\0\0[detail]\nItems=5\nItem01=|||||||\n"s,
      "[detail]\nItems=1\nItem01=,,,,,,|IMG|OCGMEIR|||\n"s, "[title]\nItems=1\nItem01=a,b,c,d|\"unclosed|B|\n"s,
      "[header]\nItem01=1,1,1,1|FN|\nItems=99999999999999\n"s, "[report]\nColumns=2\0\0\n[detail]\nItems=-1\n"s,
  };
  for (const std::string& text : broken) {
    std::string path = dir.File("broken._pe");
    // Binary mode writes the line ends and NUL bytes unchanged, and truncates what the previous
    // text left under the same name.
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    // Closing flushes the buffered bytes, so the load below sees the whole text.
    std::fclose(f);
    // A new model for each text, so no value from the previous file can satisfy the checks.
    TPrintSetup s;
    EXPECT_TRUE(LoadPrintSetup(path.c_str(), s)) << text;
    EXPECT_GE(s.Columns, 1);
    EXPECT_LE(s.Columns, TPrintSetup::kMaxColumns);
    // The list holds pointers, so the bands are checked in place and not copied.
    for (const TPrintSetupBand* b : {&s.Header, &s.Footer, &s.Title, &s.Column, &s.Detail}) {
      // Zero is a legal height: the golden header with Height=0 keeps it.
      EXPECT_GE(b->Height, 0);
      EXPECT_LE(static_cast<int>(b->Items.size()), TPrintSetup::kMaxItems);
    }
  }
}

TEST(ReportTemplate, Expansion) {
  // Stands in for the report's field texts: it returns the code it was asked for, marked "cap"
  // when the keyword had a star, so "*DTS" shows as <cap30> and a wrong code or a lost star is
  // visible in the result.
  auto field = [](int32_t code, bool caption) {
    return std::string(caption ? "<cap" : "<") + std::to_string(code) + ">";
  };
  // A comma outside quotes ends a line even when nothing stands beside it, so n such commas give n
  // + 1 lines: "," gives two empty ones, and an empty template still gives one.
  const struct {
    const char* tpl;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {""}},
      {"FN", {"<1>"}},
      {"*FN, *DTS", {"<cap1>", "<cap30>"}},
      {"FN,,DTS", {"<1>", "", "<30>"}},
      {"word FN", {"<1>"}},                            // no keyword: dropped
      {"\"word\" FN", {"word<1>"}},                    // quoted: printed
      {"\"a, b\",FN", {"a, b", "<1>"}},                // a comma inside quotes stays
      {"\"unclosed, FN", {"unclosed, FN"}},            // the rest is copied
      {"  FN  CID ", {"<1><3>"}},                      // blanks only separate
      {"FN,", {"<1>", ""}},
      {",", {"", ""}},
      {"*", {""}},
      {"EV_EPL3 EV_ER12", {"<1103><1412>"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpandReportTemplate(c.tpl, field), c.lines) << c.tpl;

  // Four megabytes of keywords, lines and quoted text expand to every piece in order (the
  // time it takes is measured by bench_print_template).
  std::string big;
  std::vector<std::string> lines;
  for (int i = 0; i < 200000; ++i) {
    big += "FN \"q\" *DTS,";
    // The comma ending each piece closes its line, and the blanks between the parts leave no trace
    // in it.
    lines.push_back("<1>q<cap30>");
  }
  // The quote is left open on purpose: the rest of the text, 1048576 characters, is copied as one
  // literal. It fills the line opened by the last comma, which would otherwise be expected as an
  // empty one.
  big += "\"" + std::string(1 << 20, 'x');
  lines.push_back(std::string(1 << 20, 'x'));
  EXPECT_EQ(ExpandReportTemplate(big, field), lines);
}

}  // namespace
