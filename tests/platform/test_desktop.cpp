// Desktop integration: the file-type registration's files as golden texts under a temporary
// data folder, a second registration that changes nothing, the quoting of Exec arguments,
// and the desktop shortcut.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/DesktopIntegration.h"
#include "tests/support/TempDir.h"

namespace {

// Runs the desktop functions against temporary folders and compares the files they leave with
// exact expected texts. Read returns an empty text for a file that cannot be opened, so a missing
// file shows up as a mismatch. The environment belongs to the whole process, so ScopedEnv puts
// back each variable it changes before the next test runs.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Sets an environment variable for the length of a scope.
class ScopedEnv {
public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied before setenv, which may invalidate the pointer getenv gave. had_
    // tells a variable set to an empty text from one that was not set, so the destructor can
    // restore either state.
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    // A null value removes the variable for the scope.
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_) ::setenv(name_, old_.c_str(), 1);
    else ::unsetenv(name_);
  }

private:
  // Only the pointer is kept, so the name must outlive the object; the string literals used here
  // do.
  const char* name_;
  std::string old_;
  bool had_ = false;
};

TEST(DesktopTest, RegistrationWritesTheGoldenFiles) {
  TTempDir data;
  TFileTypeRegistration r{data.Path().string(), "/opt/quorvex/quorvex", "/opt/quorvex/tracecard"};
  TDesktopResult result = RegisterFileTypes(r);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_TRUE(result.changed);
  EXPECT_EQ(Read(data.File("mime/packages/quorvex.xml")),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
            "  <mime-type type=\"application/x-sor\">\n"
            "    <comment>OTDR trace (SR-4731)</comment>\n"
            "    <glob pattern=\"*.sor\"/>\n"
            "  </mime-type>\n"
            "  <mime-type type=\"application/x-trc\">\n"
            "    <comment>OTDR trace (older format)</comment>\n"
            "    <glob pattern=\"*.trc\"/>\n"
            "  </mime-type>\n"
            "</mime-info>\n");
  EXPECT_EQ(Read(data.File("applications/quorvex.desktop")),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Quorvex\n"
            "Comment=OTDR traces\n"
            "Exec=/opt/quorvex/quorvex %f\n"
            "MimeType=application/x-sor;application/x-trc;\n"
            "Terminal=false\n"
            "Categories=Science;Engineering;\n");
  // The second program is offered for .sor files only. NoDisplay keeps it out of the menus while
  // leaving it available for opening those files.
  EXPECT_EQ(Read(data.File("applications/tracecard.desktop")),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Trace information\n"
            "Exec=/opt/quorvex/tracecard %f\n"
            "MimeType=application/x-sor;\n"
            "NoDisplay=true\n"
            "Terminal=false\n");
}

TEST(DesktopTest, RegisteringTwiceChangesNothing) {
  TTempDir data;
  TFileTypeRegistration r{data.Path().string(), "/opt/q/quorvex", "/opt/q/tracecard"};
  ASSERT_TRUE(RegisterFileTypes(r).ok);
  const char* files[] = {"mime/packages/quorvex.xml", "applications/quorvex.desktop",
                         "applications/tracecard.desktop"};
  std::vector<std::string> texts;
  // Equal text alone would not reveal a file replaced by an identical new one; a changed inode
  // number does.
  std::vector<ino_t> inodes;
  for (const char* f : files) {
    texts.push_back(Read(data.File(f)));
    struct stat st {};
    ASSERT_EQ(::stat(data.File(f).c_str(), &st), 0);
    inodes.push_back(st.st_ino);
  }
  TDesktopResult again = RegisterFileTypes(r);
  ASSERT_TRUE(again.ok);
  EXPECT_FALSE(again.changed);
  for (size_t i = 0; i < texts.size(); ++i) {
    struct stat st {};
    ASSERT_EQ(::stat(data.File(files[i]).c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, inodes[i]) << files[i];  // not rewritten
    EXPECT_EQ(Read(data.File(files[i])), texts[i]);
  }
  // A moved program is registered anew.
  r.program = "/usr/local/quorvex/quorvex";
  TDesktopResult moved = RegisterFileTypes(r);
  EXPECT_TRUE(moved.changed);
  EXPECT_NE(Read(data.File("applications/quorvex.desktop")).find("Exec=/usr/local/quorvex/quorvex %f\n"),
            std::string::npos);
}

TEST(DesktopTest, AnUnwritableDataFolderIsAClearFailure) {
  TTempDir data;
  // A regular file stands where the folder should be, so nothing can be created below it. This
  // fails for root too, whom permission bits would not stop.
  std::ofstream(data.File("file")) << "x";
  TFileTypeRegistration r{data.File("file"), "/opt/q/quorvex", "/opt/q/tracecard"};  // a file, not a folder
  TDesktopResult result = RegisterFileTypes(r);
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.error.find("quorvex.xml"), std::string::npos) << result.error;
  EXPECT_FALSE(RegisterFileTypes({"", "/opt/q/quorvex", "/opt/q/tracecard"}).ok);
}

TEST(DesktopTest, ExecArgumentsAreQuotedByTheEntryRules) {
  // Two layers apply in turn. Inside the quotes a quote, dollar or backslash gets a backslash, and
  // then the entry file's own escaping doubles every backslash. So the single backslash in /x/a\b
  // becomes two, then four. A percent sign is doubled because it would otherwise start a field
  // code such as %f, and an empty argument needs quotes to remain an argument.
  struct {
    const char* argument;
    const char* exec;
  } cases[] = {
      {"/opt/quorvex/quorvex", "/opt/quorvex/quorvex"},
      {"/home/a b/quorvex", "\"/home/a b/quorvex\""},
      {"/x/100%/q", "/x/100%%/q"},
      {"/x/a\"b", "\"/x/a\\\\\"b\""},  // \" inside the quotes, its backslash escaped for the file
      {"/x/$HOME", "\"/x/\\\\$HOME\""},
      {"/x/a\\b", "\"/x/a\\\\\\\\b\""},
      {"", "\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(DesktopExecArgument(c.argument), c.exec) << c.argument;
}

TEST(DesktopTest, DataAndDesktopFoldersFollowTheEnvironment) {
  TTempDir home;
  ScopedEnv h("HOME", home.Path().c_str());
  {
    ScopedEnv d("XDG_DATA_HOME", "/srv/data");
    EXPECT_EQ(XdgDataHome(), "/srv/data");
  }
  {
    ScopedEnv d("XDG_DATA_HOME", "relative/data");  // not absolute: ignored
    EXPECT_EQ(XdgDataHome(), home.Path().string() + "/.local/share");
  }
  // With the variable unset, the lookup goes to .config under the temporary HOME. A value
  // inherited from the session would lead to the real user's settings.
  ScopedEnv c("XDG_CONFIG_HOME", nullptr);
  // This has to run before user-dirs.dirs is written, as it covers the fallback to Desktop. The
  // same call afterwards must give the new folder, so the answer cannot be remembered between
  // calls.
  EXPECT_EQ(XdgDesktopFolder(), home.Path().string() + "/Desktop");
  std::filesystem::create_directories(home.Path() / ".config");
  std::ofstream(home.File(".config/user-dirs.dirs")) << "# user dirs\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";
  EXPECT_EQ(XdgDesktopFolder(), home.Path().string() + "/Schreibtisch");
}

TEST(DesktopTest, ShellLinkIsAnExecutableLauncher) {
  TTempDir desk;
  // Nothing has made the Desktop folder inside the temporary one, so CreateShellLink must create
  // it.
  std::string link = desk.File("Desktop/quorvex.desktop");
  // The program path is quoted for its space, but the arguments are copied as they stand, so "-n
  // ttyUSB0" remains two arguments. Path is a plain value, not a command line, and takes no
  // quotes.
  EXPECT_EQ(CreateShellLink("/opt/my q/quorvex", link, "/opt/my q/", "-n ttyUSB0", "Quorvex"), 0);
  EXPECT_EQ(Read(link),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Quorvex\n"
            "Exec=\"/opt/my q/quorvex\" -n ttyUSB0\n"
            "Path=/opt/my q/\n"
            "Terminal=false\n");
  struct stat st {};
  ASSERT_EQ(::stat(link.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_NE(CreateShellLink("/opt/q", "", "", "", "x"), 0);
}

}  // namespace
