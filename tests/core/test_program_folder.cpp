/*
 * Checks where program files are looked for: the program folder must match the parent of the path
 * the kernel reports, and names are joined to it or to a given folder.
 */
#include "platform/ProgramFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

TEST(ProgramFolder, IsTheFolderOfTheRunningProgram) {
  char path[PATH_MAX];
  // readlink adds no terminating zero, so the string is built from the n bytes it returns; the
  // check on n stops a failure (-1) before the cast to size_t.
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  ASSERT_GT(n, 0);
  std::filesystem::path exe(std::string(path, static_cast<size_t>(n)));
  EXPECT_EQ(ProgramFolder(), exe.parent_path().string());
}

TEST(ProgramFolder, BareNamesResolveThereAndPathsStayAsGiven) {
  // Run from another current folder: a bare name must not follow it.
  std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path("/");
  std::string resolved = ProgramFile("ThresH.ini");
  // The current folder is shared by the whole process, so it is put back before anything is
  // checked.
  std::filesystem::current_path(before);
  EXPECT_EQ(resolved, ProgramFolder() + "/ThresH.ini");
  EXPECT_EQ(ProgramFile("data/x.ini"), "data/x.ini");
  EXPECT_EQ(ProgramFile("/etc/x.ini"), "/etc/x.ini");
}

TEST(ProgramFolder, FolderFileJoinsWithOneSeparator) {
  struct Case {
    const char* folder;
    const char* expected;
  } cases[] = {
      {"/opt/qv/bin", "/opt/qv/bin/quorvex.ini"},   // the program folder as found
      {"/opt/qv/bin/", "/opt/qv/bin/quorvex.ini"},  // a host's folder with its '/'
      {"/", "/quorvex.ini"},
      {"rel", "rel/quorvex.ini"},
  };
  // A folder ending in '/' gets no second one: "/" gives "/quorvex.ini", not "//quorvex.ini".
  for (const Case& c : cases) EXPECT_EQ(FolderFile(c.folder, "quorvex.ini"), c.expected) << c.folder;
  EXPECT_EQ(FolderFile("", "quorvex.ini"), ProgramFolder() + "/quorvex.ini");
}
