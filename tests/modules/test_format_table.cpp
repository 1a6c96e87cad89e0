// The file-format table of [ext] read as a table (counts, broken keys), and a file-format
// module called the way the file-format manager calls it.
#include <gtest/gtest.h>

#include "app/modules/TModuleFileExtInfo.h"
#include "core/config/TIni.h"
#include "core/sor/TSorData.h"
#include "tests/modules/ModuleFixture.h"
#include "trace/TTrc.h"

namespace modules_test {
namespace {

// One settings text and what the table must hold for it. A row whose ext is null has no configured
// entry, so its remaining fields are not compared.
struct FormatCase {
  const char* settings;
  size_t count;  // table size, built-in entries included
  // the first configured entry
  const char* ext;
  const char* description;
  const char* module;
  // A code or id that is missing or not a number is expected as -1. A bad import code costs the
  // export code too: "x|2" gives -1 and -1.
  int importCode;
  int exportCode;
  int descriptionId;
};

TEST(FormatTableTest, ReadAsATable) {
  // The size is the three built-in entries plus the count, which is held between 0 and 99:
  // count=-3 gives 3, count=1000 gives 102. Entries are made by the count, not by the keys found,
  // so a broken or absent act_01 still takes a place in the table.
  const FormatCase cases[] = {
      {"", 3, nullptr, nullptr, nullptr, 0, 0, 0},
      {"[ext]\ncount=0\n", 3, nullptr, nullptr, nullptr, 0, 0, 0},
      {"[ext]\ncount=1\nact_01=trc2sor.so|1| 2\next_01=trc|Older traces (.TRC)|10002\n", 4, "trc",
       "Older traces (.TRC)", "trc2sor.so", 1, 2, 10002},
      {"[ext]\ncount=1\nact_01=trc2sor.so|1|2\next_01=trc|Older traces\n", 4, "trc", "Older traces", "trc2sor.so", 1,
       2, -1},
      {"[ext]\ncount=1\nact_01=trc2sor.so|1\next_01=trc|Read only\n", 4, "trc", "Read only", "trc2sor.so", 1, -1, -1},
      {"[ext]\ncount=1\nact_01=trc2sor.so|x|2\next_01=trc|T\n", 4, "trc", "T", "trc2sor.so", -1, -1, -1},
      {"[ext]\ncount=1\nact_01=trc2sor.so\next_01=trc|T\n", 4, "sor", "", "", -1, -1, -1},  // act without '|'
      {"[ext]\ncount=1\nact_01=trc2sor.so|1|2\next_01=trc\n", 4, "sor", "", "trc2sor.so", 1, 2, -1},  // ext without '|'
      {"[ext]\ncount=1\nact_01=trc2sor.so|1|2\next_01=trc|T|id\n", 4, "trc", "T", "trc2sor.so", 1, 2, -1},
      {"[ext]\ncount=1\next_01=trc|T\n", 4, "sor", "", "", -1, -1, -1},  // no act key
      {"[ext]\ncount=-3\nact_01=a.so|1|2\n", 3, nullptr, nullptr, nullptr, 0, 0, 0},
      {"[ext]\ncount=1000\nact_01=a.so|1|2\next_01=a|A\n", 102, "a", "A", "a.so", 1, 2, -1},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.settings);
    TIni ini(nullptr);
    ini.ParseText(c.settings);
    std::vector<TModuleFileExtInfo> table = ReadFormatTable(ini);
    // Stops the test on a wrong size, since the indexing below relies on it.
    ASSERT_EQ(table.size(), c.count);
    for (int i = 0; i < kBuiltInFormats; ++i) {
      EXPECT_EQ(table[i].Ext, "sor");
      EXPECT_EQ(table[i].ImportCode, -1);
      EXPECT_EQ(table[i].ExportCode, -1);
      EXPECT_EQ(table[i].Module, "");
    }
    if (!c.ext) continue;
    const TModuleFileExtInfo& e = table[kBuiltInFormats];
    EXPECT_EQ(e.Ext, c.ext);
    EXPECT_EQ(e.Description, c.description);
    EXPECT_EQ(e.Module, c.module);
    EXPECT_EQ(e.ImportCode, c.importCode);
    EXPECT_EQ(e.ExportCode, c.exportCode);
    EXPECT_EQ(e.DescriptionId, c.descriptionId);
    // Reading the table loads no module; the handle is filled later by LoadModule.
    EXPECT_EQ(e.Handle, nullptr);
  }
}

using FormatModuleTest = ModuleFolder;

TEST_F(FormatModuleTest, AConverterReadsAndWritesThroughItsServiceCodes) {
  Install("fake_convert", "conv.so");
  TIni ini(nullptr);
  ini.ParseText("[ext]\ncount=1\nact_01=conv.so|1| 2\next_01=txt|Text traces\n");
  std::vector<TModuleFileExtInfo> table = ReadFormatTable(ini);
  // A reference, so that LoadModule stores the handle in the table's own entry. Index 3 is the
  // first place after the built-in entries.
  TModuleFileExtInfo& format = table[3];
  TModuleDll dll(Folder());
  ASSERT_EQ(dll.LoadModule(format.Handle, format.Module.c_str(), 1), 1);
  auto service = reinterpret_cast<TFormatServiceFn>(format.Handle->Symbol("_ServiceFunction"));
  ASSERT_NE(service, nullptr);

  WriteFile("in.txt", "cable 9");
  TTrc in(Path("in.txt").c_str());
  int index = 3;
  EXPECT_EQ(service(format.ImportCode, &index, &in), 1);
  EXPECT_EQ(in.Data->GenParams->CID, "cable 9");

  TTrc out(Path("out.txt").c_str());
  out.Data->GenParams->CID = "cable 10";
  EXPECT_EQ(service(format.ExportCode, &index, &out), 1);
  // A fresh document, so "cable 10" can only have come through the file that the export wrote.
  TTrc back(Path("out.txt").c_str());
  EXPECT_EQ(service(format.ImportCode, &index, &back), 1);
  EXPECT_EQ(back.Data->GenParams->CID, "cable 10");

  TTrc missing(Path("missing.txt").c_str());
  EXPECT_EQ(service(format.ImportCode, &index, &missing), 0);  // the caller reads it as SOR then
  // The handle sits in the table entry, so the test releases it itself, after the last call
  // through service.
  TModuleDll::ReleaseModule(format.Handle);
}

}  // namespace
}  // namespace modules_test
