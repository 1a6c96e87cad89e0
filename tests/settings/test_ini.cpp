/*
 * Takes a settings document through its whole round: text is parsed into sections that hold keys,
 * values are read and written by section and key name, and the result is put out again as text or
 * as a file. Many tests are tables of input beside the exact text SaveText must give, so a change
 * in line ends, order or blank lines shows up. Load answers true and Save answers 1 when they
 * fail. The file tests work in temporary folders; the one for a locked folder hands its file to
 * another user and saves as that user, so it needs the rights to do so.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "core/config/TIni.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/OtherUser.h"
#include "settings_util.h"

using namespace settings_test;

namespace {

// Loads text from a file and returns what Save writes back.
std::string LoadAndSave(const std::string& text) {
  TTempDir dir;
  std::string path = dir.File("in.ini");
  WriteFile(path, text);
  TIni ini(path.c_str());
  // Load answers false on success. Save then overwrites the input file, so path holds the new text
  // from there on.
  EXPECT_FALSE(ini.Load());
  EXPECT_EQ(ini.Save(), 0);
  std::string saved = ReadFile(path);
  EXPECT_EQ(saved, ini.SaveText());
  return saved;
}

}  // namespace

// A saved text has CR LF line ends, a blank line after each section and no header for the unnamed
// section, which comes first. A key seen again takes the later value but keeps its first place, so
// a=1, b, ;c, a=2 comes back as a=2, b, ;c. Lines starting with ; or # are not merged even when
// equal. A header loses its last character unchecked, so [ab names section a.
TEST(TIni, SavedTextTable) {
  const std::string longValue(298, 'x');  // with "k=" a 300-character line
  struct Case {
    const char* what;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"keys before the first header, duplicate key, bare key, comment",
       "a=1\nb\n;c\na=2\n", "a=2\r\nb\r\n;c\r\n\r\n"},
      {"the same with CR LF", "a=1\r\nb\r\n;c\r\na=2\r\n", "a=2\r\nb\r\n;c\r\n\r\n"},
      {"comments are always appended, blank lines go",
       "; top\n\n[s]\n# hash=1\n\nk=v\n# hash=1\n\n\n", "; top\r\n\r\n[s]\r\n# hash=1\r\nk=v\r\n# hash=1\r\n\r\n"},
      {"a repeated header continues its section, the later value wins in place",
       "[s]\r\nk=1\r\n[t]\r\nx=1\r\n[s]\r\nk=2\r\nj=3\r\n", "[s]\r\nk=2\r\nj=3\r\n\r\n[t]\r\nx=1\r\n\r\n"},
      {"a section without keys disappears; an empty value stays", "[empty]\n[s]\nk=\n", "[s]\r\nk=\r\n\r\n"},
      {"the last line without a line end keeps all its characters", "[s]\nk=abc", "[s]\r\nk=abc\r\n\r\n"},
      {"blanks around '=' are kept", "[s]\nk = v \n", "[s]\r\nk = v \r\n\r\n"},
      {"a bare line after a key makes it bare, and the other way round", "k\nm=1\nk=1\nm\n", "k=1\r\nm\r\n\r\n"},
      {"names differ by case", "[S]\nK=1\nk=2\n[s]\nk=3\n", "[S]\r\nK=1\r\nk=2\r\n\r\n[s]\r\nk=3\r\n\r\n"},
      {"a long line is kept whole", "[s]\nk=" + longValue + "\n", "[s]\r\nk=" + longValue + "\r\n\r\n"},
      {"only one CR goes with the line end", "a=1\r\r\n", "a=1\r\r\n\r\n"},
      {"mixed line ends", "[s]\r\na=1\nb=2\r\n", "[s]\r\na=1\r\nb=2\r\n\r\n"},
      {"the header's last character is dropped, whatever it is", "[ab\nk=1\n", "[a]\r\nk=1\r\n\r\n"},
      {"a lone '[' names the unnamed section", "[s]\nx=1\n[\nk=1\n", "k=1\r\n\r\n[s]\r\nx=1\r\n\r\n"},
      {"a comment with '=' comes back as written", "[s]\n;a=b\n;a=b\n", "[s]\r\n;a=b\r\n;a=b\r\n\r\n"},
      {"nothing but line ends", "\r\n\n\r\n", ""},
      {"empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(LoadAndSave(c.in), c.out) << c.what;
}

TEST(TIni, LongLineReadsAsOneKey) {
  std::string value(400, 'v');
  TIni ini("");
  ini.ParseText(("[s]\r\nkey=" + value + "\r\nnext=1\r\n").c_str());
  TIniSection* s = ini.FindSection("s");
  ASSERT_NE(s, nullptr);
  // Two keys show that the long line was not split into several.
  EXPECT_EQ(s->KeyCount(), 2);
  EXPECT_EQ(std::string(ini.ReadString("s", "key", "").c_str()), value);
  EXPECT_EQ(ini.ReadInteger("s", "next", 0), 1);
}

// Lines ahead of the first header go into the unnamed section at index 0. A comment is stored as a
// key whose name is the comment line, and a bare line as a key without a value, which is not the
// same as a key with an empty one.
TEST(TIni, StructureAfterLoad) {
  TIni ini("");
  ini.ParseText("a=1\nb\n;c\na=2\n[s]\nk = v\n");
  ASSERT_EQ(ini.Sections().Count(), 2);
  TIniSection* head = ini.Sections().Get(0);
  EXPECT_EQ(head->Name(), "");
  ASSERT_EQ(head->KeyCount(), 3);
  EXPECT_EQ(head->Keys().Get(0)->Name(), "a");
  EXPECT_EQ(head->Keys().Get(0)->Value(), "2");
  EXPECT_FALSE(head->Keys().Get(1)->HasValue());
  EXPECT_EQ(head->Keys().Get(2)->Name(), ";c");

  int32_t index = -1;
  EXPECT_EQ(ini.FindSection("s", &index), ini.Sections().Get(1));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(ini.FindSection("S"), nullptr);
  TIniSection* s = ini.FindSection("s");
  // The line is split at the = sign without trimming, so "k = v" gives a name with a blank after
  // it and a value with a blank before it.
  EXPECT_EQ(s->FindKey("k "), s->Keys().Get(0));
  EXPECT_EQ(s->Keys().Get(0)->Value(), " v");
  EXPECT_EQ(head->FindKey(";c", &index), head->Keys().Get(2));
  EXPECT_EQ(index, 2);

  // Reading the name without its blank adds a new bare key and gives the default.
  EXPECT_EQ(ini.ReadString("s", "k", "def"), "def");
  EXPECT_EQ(s->KeyCount(), 2);
  EXPECT_EQ(ini.SaveText(), "a=2\r\nb\r\n;c\r\n\r\n[s]\r\nk = v\r\nk\r\n\r\n");
}

// Blanks and tabs before the number are skipped, then comes at most one sign, then digits up to
// the first other character: 12abc gives 12 and 0x10 gives 0. Without a digit, or outside 32 bits,
// the default comes back: 2147483647 is read, 2147483648 gives -1.
TEST(TIni, IntegerReadTable) {
  struct Case {
    const char* line;
    int32_t expected;
  };
  const Case cases[] = {
      {"k=", -1},         {"k=12abc", 12},     {"k=abc", -1},          {"k", -1},
      {"k= -7", -7},      {"k=+5", 5},         {"k=+-5", -1},          {"k=2147483647", 2147483647},
      {"k=-2147483648", INT32_MIN},            {"k=2147483648", -1},   {"k=99999999999", -1},
      {"k=0x10", 0},      {"k=\t42", 42},
  };
  for (const Case& c : cases) {
    TIni ini("");
    ini.ParseText(c.line);
    EXPECT_EQ(ini.ReadInteger("", "k", -1), c.expected) << c.line;
  }
  TIni ini("");
  EXPECT_EQ(ini.ReadInteger("s", "missing", 7), 7);
  EXPECT_NE(ini.FindSection("s")->FindKey("missing"), nullptr);  // TIni::ReadInteger creates it
  // The section's own ReadInteger, called with 0 as its last argument, answers the default without
  // adding the key.
  TIniSection* s = ini.GetSection("t");
  EXPECT_EQ(s->ReadInteger("missing", 8, 0), 8);
  EXPECT_EQ(s->FindKey("missing"), nullptr);
}

// The number ends at the first character that cannot belong to it, and only a point separates
// decimals, so 2,5 reads as 2. A sign without digits, a double sign and a value too large for a
// double, such as 1e999, give the default.
TEST(TIni, DoubleReadTable) {
  struct Case {
    const char* line;
    double expected;
  };
  const Case cases[] = {
      {"k=0.25", 0.25}, {"k=-60", -60},   {"k=1e-3", 0.001}, {"k=2,5", 2},   {"k= +1.5", 1.5}, {"k=.5", 0.5},
      {"k=abc", -9},    {"k=", -9},       {"k=-", -9},       {"k=+-1", -9},  {"k=1e999", -9},  {"k", -9},
  };
  for (const Case& c : cases) {
    TIni ini("");
    ini.ParseText(c.line);
    EXPECT_DOUBLE_EQ(ini.ReadDouble("", "k", -9), c.expected) << c.line;
  }
}

// Doubles are written with six significant digits, as printf does with %g, so further digits are
// lost: 0.123456789 becomes 0.123457 and 1234567 becomes 1.23457e+06.
TEST(TIni, WrittenNumberTexts) {
  struct Case {
    double x;
    const char* text;
  };
  const Case cases[] = {{0.2, "0.2"},         {-60, "-60"},      {6, "6"},         {0.0001, "0.0001"},
                        {1e-5, "1e-05"},      {1234567, "1.23457e+06"},            {-0.2, "-0.2"},
                        {123456, "123456"},   {0.123456789, "0.123457"}};
  // One document serves all cases and each writes over x, so the text checked at the end holds the
  // last case only.
  TIni ini("");
  for (const Case& c : cases) {
    ini.WriteDouble("s", "x", c.x);
    EXPECT_EQ(ini.FindSection("s")->FindKey("x")->Value(), c.text) << c.x;
  }
  ini.WriteInteger("s", "n", -5);
  EXPECT_EQ(ini.FindSection("s")->FindKey("n")->Value(), "-5");
  ini.WriteString("s", "t", "text");
  // A null value makes a bare key, written without the = sign.
  ini.WriteString("s", "bare", nullptr);
  EXPECT_EQ(ini.SaveText(), "[s]\r\nx=0.123457\r\nn=-5\r\nt=text\r\nbare\r\n\r\n");
}

TEST(TIni, SectionOperations) {
  TIni ini("");
  ini.WriteString("b", "k", "1");
  ini.WriteString("", "top", "1");  // the unnamed section goes first, where a reader finds it
  ini.AddKey("b", ";note", nullptr);
  ini.AddKey("b", ";note", nullptr);  // comments are always appended
  ini.AddKey("b", "k", "2");          // an existing key takes the value
  ini.AddKey("b", "k2", nullptr);
  EXPECT_EQ(ini.SaveText(), "top=1\r\n\r\n[b]\r\nk=2\r\n;note\r\n;note\r\nk2\r\n\r\n");

  // The copy must own its keys: the values are equal but the addresses differ, and its lookup has
  // to lead to its own entries, not to those of the original.
  TIniSection copy(*ini.FindSection("b"));
  EXPECT_EQ(copy.Name(), "b");
  ASSERT_EQ(copy.KeyCount(), 4);
  EXPECT_EQ(copy.Keys().Get(0)->Value(), "2");
  EXPECT_NE(copy.Keys().Get(0), ini.FindSection("b")->Keys().Get(0));
  EXPECT_EQ(copy.FindKey("k2"), copy.Keys().Get(3));

  // GetSection creates a missing section, but one without keys is left out of the text unless
  // writeEmptySections is set.
  ini.GetSection("empty");
  EXPECT_EQ(ini.SaveText().find("[empty]"), std::string::npos);
  ini.writeEmptySections = 1;
  EXPECT_NE(ini.SaveText().find("[empty]\r\n\r\n"), std::string::npos);
}

// Here the text is handed over directly, with no file behind it. A last line without a line end
// counts in full, be it key or header; a header with no keys after it makes a section that the
// saved text does not show.
TEST(TIni, ParseTextTable) {
  struct Case {
    const char* what;
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"device text", "MFID=ZD41\r\nSN=123\r\n[Unit]\r\nOMID=A\r\n", "MFID=ZD41\r\nSN=123\r\n\r\n[Unit]\r\nOMID=A\r\n\r\n"},
      {"a last line without line end", "[Unit]\r\nOMID=A", "[Unit]\r\nOMID=A\r\n\r\n"},
      {"a header at the end without line end", "k=1\r\n[Unit]", "k=1\r\n\r\n"},
      {"lines ending in LF alone lose no character", "[Unit]\nOMID=A\nZ=5\n", "[Unit]\r\nOMID=A\r\nZ=5\r\n\r\n"},
      {"empty lines are skipped", "\r\n\r\nk=1\r\n\r\n", "k=1\r\n\r\n"},
  };
  for (const Case& c : cases) {
    TIni ini("");
    ini.ParseText(c.in);
    EXPECT_EQ(ini.SaveText(), c.out) << c.what;
  }
  TIni ini("");
  ini.ParseText("k=1\r\n[Unit]");
  EXPECT_NE(ini.FindSection("Unit"), nullptr);
  ini.ParseText(nullptr);  // replaces the content by nothing
  // An emptied document still has its unnamed section, hence 1 and not 0.
  EXPECT_EQ(ini.Sections().Count(), 1);
  EXPECT_EQ(ini.SaveText(), "");
}

// Searching the list before each append would take about 200000 * 200000 / 2 = 20 billion
// comparisons.
TEST(TIni, ManyKeysLoadInLinearTime) {
  // 200000 distinct keys in one section: quadratic appends would not finish here.
  std::string text = "[s]\n";
  for (int i = 0; i < 200000; ++i) text += "key" + std::to_string(i) + "=" + std::to_string(i) + "\n";
  TIni ini("");
  ini.ParseText(text.c_str());
  TIniSection* s = ini.FindSection("s");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->KeyCount(), 200000);
  EXPECT_EQ(ini.ReadInteger("s", "key199999", -1), 199999);
  int32_t index = -1;
  // The index is the key's place in the list, equal to its number here because the keys were added
  // from 0 upwards.
  EXPECT_NE(s->FindKey("key123456", &index), nullptr);
  EXPECT_EQ(index, 123456);
}

// A failed load leaves what is in memory alone, and the Save after it creates the file. A load
// that succeeds replaces everything, so section s is gone once other.ini has been read.
TEST(TIni, LoadMissingFileKeepsDocument) {
  TTempDir dir;
  std::string path = dir.File("gone.ini");
  TIni ini(path.c_str());
  ini.WriteString("s", "k", "v");
  EXPECT_TRUE(ini.Load());
  EXPECT_EQ(ini.ReadString("s", "k", ""), "v");
  EXPECT_EQ(ini.Save(), 0);
  EXPECT_EQ(ReadFile(path), "[s]\r\nk=v\r\n\r\n");

  // Load and Save with an explicit path leave the document's own name alone.
  std::string other = dir.File("other.ini");
  WriteFile(other, "[o]\nx=1\n");
  EXPECT_FALSE(ini.Load(other.c_str()));
  EXPECT_EQ(ini.FileName(), path.c_str());
  EXPECT_EQ(ini.FindSection("s"), nullptr);
  EXPECT_EQ(ini.Save(dir.File("copy.ini").c_str()), 0);
  EXPECT_EQ(ReadFile(dir.File("copy.ini")), "[o]\r\nx=1\r\n\r\n");
}

TEST(TIni, LoadRefusesWhatIsNotASettingsFile) {
  TTempDir dir;
  TIni ini("");
  ini.WriteString("s", "k", "kept");
  EXPECT_TRUE(ini.Load(dir.Path().c_str()));  // a folder
  std::string big = dir.File("big.ini");
  // The header line, kMaxFileSize characters and a line end make the file five bytes longer than
  // the limit.
  WriteFile(big, "[s]\n" + std::string(TIni::kMaxFileSize, 'x') + "\n");
  EXPECT_TRUE(ini.Load(big.c_str()));  // larger than any settings file
  EXPECT_EQ(ini.ReadString("s", "k", ""), "kept");
}

TEST(TIni, SaveReplacesThroughTemporaryFile) {
  TTempDir dir;
  std::string path = dir.File("a.ini");
  struct Case {
    mode_t before;
    mode_t after;
  };
  // The owner's read and write bits are added; every other permission is kept.
  const Case cases[] = {{0444, 0644}, {0640, 0640}, {0400, 0600}, {0604, 0604}, {0755, 0755}, {0200, 0600}};
  // Each expected mode is the old one with 0600 added: 0444 becomes 0644 and 0200 becomes 0600. A
  // new file put in the old one's place starts with a mode of its own, so the old mode has to be
  // carried over.
  for (const Case& c : cases) {
    WriteFile(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), c.before), 0);
    TIni ini(path.c_str());
    ini.WriteString("s", "k", "new");
    ASSERT_EQ(ini.Save(), 0);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask takes the file type out of st_mode and leaves the permission bits.
    EXPECT_EQ(st.st_mode & 07777, c.after) << std::oct << c.before;
    EXPECT_EQ(ReadFile(path), "[s]\r\nk=new\r\n\r\n");
  }
  // Nothing is left beside the file.
  int files = 0;
  // A temporary file left by one of the six saves would raise the count above 1.
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) files += entry.is_regular_file();
  EXPECT_EQ(files, 1);
}

// Renaming a new file onto the link's own name would replace the link and leave the old text in
// its target, so Save has to follow the link first.
TEST(TIni, SaveThroughLinkReplacesItsTarget) {
  TTempDir dir;
  std::string real = dir.File("real.ini");
  std::string link = dir.File("link.ini");
  WriteFile(real, "x=1\n");
  std::filesystem::create_symlink(real, link);
  TIni ini(link.c_str());
  ASSERT_FALSE(ini.Load());
  ini.WriteString("", "x", "2");
  EXPECT_EQ(ini.Save(), 0);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadFile(real), "x=2\r\n\r\n");
}

TEST(TIni, SaveFailuresReportOne) {
  TTempDir dir;
  TIni ini("");
  ini.WriteString("s", "k", "v");
  EXPECT_EQ(ini.Save(), 1);                                        // no file name
  EXPECT_EQ(ini.Save(dir.File("missing/x.ini").c_str()), 1);       // no such folder
  EXPECT_EQ(ini.Save(dir.Path().c_str()), 1);                        // a folder
  // The refused save must not have removed or replaced the folder.
  EXPECT_TRUE(std::filesystem::is_directory(dir.Path()));
}

// A settings file of the user's own, in a folder the user may not write into, is saved where
// it stands (a read-only one becomes writable for its owner first), whether it is named
// directly or through a link; a save that fails on the way answers 1. Run as a user who is
// not root.
TEST(TIni, SaveInALockedFolderWritesTheFileItself) {
  // With 0644 the owner can write at once; with 0444 the owner's write bit has to be added first.
  // Both end as 0644.
  for (mode_t mode : {0644, 0444}) {
    SCOPED_TRACE(mode);
    TTempDir dir;
    other_user::GiveFolder(dir.Path());
    other_user::TLockedFolder locked(dir.Path());
    const std::string path = locked.File("quorvex.ini"), link = locked.File("link.ini");
    WriteFile(path, "[s]\r\nk=old value\r\nother=kept\r\n\r\n");
    // The link has to exist before Lock closes the folder to new entries from the user the saves
    // run as.
    std::filesystem::create_symlink(path, link);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    ASSERT_EQ(::chown(path.c_str(), other_user::ChildUid(), other_user::ChildGid()), 0);
    locked.Lock();
    for (const std::string& name : {path, link}) {
      // Run hands back the lambda's return value; 100 marks a failed load and so stays apart from
      // the 0 and 1 of Save.
      EXPECT_EQ(other_user::Run([&] {
                  TIni ini(name.c_str());
                  if (ini.Load()) return 100;
                  ini.WriteString("s", "k", name == path ? "new" : "through the link");
                  return ini.Save();
                }),
                0);
      EXPECT_EQ(ReadFile(path), std::string("[s]\r\nk=") + (name == path ? "new" : "through the link") +
                                    "\r\nother=kept\r\n\r\n");
    }
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    // The file and its link make two; a temporary file left behind would be a third.
    EXPECT_EQ(locked.Count(), 2);

    EXPECT_EQ(other_user::Run([&] {
                // The text to save is 111 bytes long and cannot be written whole under a limit of
                // 10, so the write fails after it has begun.
                TFileSizeLimit full(10);
                TIni ini(path.c_str());
                ini.WriteString("s", "k", std::string(100, 'x').c_str());
                return ini.Save();
              }),
              1);
    EXPECT_EQ(locked.Count(), 2);
  }
}

TEST(TIni, EmbeddedTexts) {
  // There are two CRs before the first LF. Loaded from a file, one of them would stay in the
  // value, but an embedded text must give a plain 1.
  static const char kText[] = "version=1\r\r\n[s]\r\nk=v\r\n";
  // sizeof counts the array's closing zero, which is not part of the text, hence the - 1.
  static TIniResourceRegistrar registrar("TESTLANG", "RESLANG", kText, sizeof kText - 1);
  TIni ini("");
  EXPECT_EQ(ini.LoadFromResource(nullptr, "testlang", "reslang"), 0);  // names without regard to case
  // Every trailing CR goes with the line end of an embedded text.
  EXPECT_EQ(ini.SaveText(), "version=1\r\n\r\n[s]\r\nk=v\r\n\r\n");
  // A missing embedded text is reported by an exception, unlike a missing file, for which Load
  // answers true.
  EXPECT_THROW(ini.LoadFromResource(nullptr, "NOSUCH", "RESLANG"), EResNotFound);
  EXPECT_EQ(ini.ReadString("s", "k", ""), "v");  // a failed load changes nothing

  // The 3 is the length of a=1 without its closing zero.
  RegisterIniResource("OTHER", "RESLANG", "a=1", 3);
  RegisterIniResource("OTHER", "RESLANG", "a=2", 3);  // replaces
  RegisterIniResource("ELSEONLY", "ELSE", "b=1", 3);
  ini.LoadFromResource(nullptr, "OTHER", "RESLANG");
  EXPECT_EQ(ini.ReadString("", "a", ""), "2");
  // Listed by type, in registration order, each name once.
  std::vector<std::string> names;
  for (const TString& n : IniResourceNames("RESLANG")) names.emplace_back(n.c_str());
  auto first = std::find(names.begin(), names.end(), "TESTLANG");
  auto second = std::find(names.begin(), names.end(), "OTHER");
  EXPECT_TRUE(first != names.end() && second != names.end() && first < second);
  EXPECT_EQ(std::count(names.begin(), names.end(), "OTHER"), 1);
  EXPECT_EQ(std::find(names.begin(), names.end(), "ELSEONLY"), names.end());
}

// Texts from outside (an instrument's identifier, a unit name) can never add, replace or
// move a line of the file: CR and LF are written as blanks everywhere, and so are '=' and a
// leading '[' in a key name. The file reads back with the same sections and keys.
TEST(TIni, OutsideTextsCannotChangeTheLines) {
  struct Case {
    const char* what;
    std::string section, key, value;
    std::string savedSection, savedKey, savedValue;  // as the file reads back
  };
  // Each replaced character leaves one blank, so CR LF leaves two. In a value = and [ may stay,
  // because a line is split at its first = sign; in a key name = would move that split, so TL=9 is
  // saved as TL 9 and does not meet the key TL written after it.
  const Case cases[] = {
      {"value with lines, a key and a header", "Unit", "ID", "SM\nTL=9\n[Unit/1.55]\nSN=0",  //
       "Unit", "ID", "SM TL=9 [Unit/1.55] SN=0"},
      {"value with CR LF", "Unit", "ID", "a\r\nTL=9\r\n", "Unit", "ID", "a  TL=9  "},
      {"value ending in CR", "Unit", "ID", "a\r", "Unit", "ID", "a "},
      {"brackets inside a value stay", "Unit", "Path", "/traces [old]/a.sor", "Unit", "Path", "/traces [old]/a.sor"},
      {"section name with a line break", "SM\n[Unit]\nTL=9", "THLoss", "0.2", "SM [Unit] TL=9", "THLoss", "0.2"},
      {"section name with brackets stays", "a]b[c", "k", "v", "a]b[c", "k", "v"},
      {"key name with '='", "Unit", "TL=9", "x", "Unit", "TL 9", "x"},
      {"key name with a header", "Unit", "[Other]\nTL", "9", "Unit", " Other] TL", "9"},
      {"key name beginning with '['", "Unit", "[Other]", "1", "Unit", " Other]", "1"},
  };
  for (const Case& c : cases) {
    TTempDir dir;
    std::string path = dir.File("unit.ini");
    TIni ini(path.c_str());
    ini.WriteString("Unit", "SN", "123");
    ini.WriteString(c.section.c_str(), c.key.c_str(), c.value.c_str());
    ini.WriteString("Unit", "TL", "2");
    ini.WriteString("SM1550", "FB", "SM");
    // The document finds the text under the name it was written by, without a second copy.
    int32_t sections = ini.Sections().Count();
    // The lookup uses the name as it was given, so reading must convert names just as writing
    // does. Otherwise ReadString would miss the entry and add a new one, and for a changed section
    // name the count below would grow.
    EXPECT_EQ(ini.ReadString(c.section.c_str(), c.key.c_str(), "?"), c.savedValue.c_str()) << c.what;
    EXPECT_EQ(ini.Sections().Count(), sections) << c.what;
    ASSERT_EQ(ini.Save(), 0) << c.what;

    // A second document reads the file, so the checks see what is on disk and not what the first
    // one holds in memory.
    TIni back(path.c_str());
    ASSERT_FALSE(back.Load()) << c.what;
    // Exactly the keys written, no more.
    int keys = 0;
    for (int32_t i = 0; i < back.Sections().Count(); ++i) keys += back.Sections().Get(i)->KeyCount();
    // SN, TL and FB and the key of the case make 4; an added line or two keys merged into one
    // would change the sum.
    EXPECT_EQ(keys, 4) << c.what;
    EXPECT_EQ(back.ReadString("Unit", "SN", "?"), "123") << c.what;
    EXPECT_EQ(back.ReadString("Unit", "TL", "?"), "2") << c.what;
    EXPECT_EQ(back.ReadString("SM1550", "FB", "?"), "SM") << c.what;
    TIniSection* section = back.FindSection(c.savedSection.c_str());
    ASSERT_NE(section, nullptr) << c.what;
    TIniKey* key = section->FindKey(c.savedKey.c_str());
    ASSERT_NE(key, nullptr) << c.what;
    EXPECT_EQ(key->Value(), c.savedValue.c_str()) << c.what;
  }
}
