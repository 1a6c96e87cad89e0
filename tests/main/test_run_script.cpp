// ./run, the start script: run from a copy in a folder of the test's own, with stand-ins for
// cmake, the package query and the program that write down how they were called. It builds
// every module the shipped settings name and every module and tool the README lists, and
// configures the build folder only when it is not configured yet.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../support/TempDir.h"
#include "settings/EnglishTable.h"
#include "core/config/TIni.h"

namespace {

namespace fs = std::filesystem;

const fs::path kRoot = fs::path(QV_TEST_DATA).parent_path().parent_path();

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteScript(const fs::path& path, const std::string& body) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "#!/bin/sh\n" << body;
  fs::permissions(path, fs::perms::owner_all);
}

// The module file before the first '|' of a settings value, as a build target name.
std::string TargetOf(std::string value) {
  value = value.substr(0, value.find('|'));
  if (value.size() > 3 && value.compare(value.size() - 3, 3, ".so") == 0) value.resize(value.size() - 3);
  return value;
}

// What the shipped settings and the README say the program and its folder hold.
std::set<std::string> ExpectedTargets() {
  std::set<std::string> targets{"quorvex"};
  TIni ini((kRoot / "data" / "quorvex.ini").string().c_str());
  EXPECT_EQ(ini.Load(), 0);
  for (const char* key : {"auto", "info"}) targets.insert(TargetOf(ini.ReadString("modules", key, "").c_str()));
  for (const char* section : {"util", "ext"}) {
    const int count = ini.ReadInteger(section, "count", 0);
    for (int i = 1; i <= count; ++i) {
      char key[16];
      std::snprintf(key, sizeof key, "%s_%02d", section[0] == 'u' ? "util" : "act", i);
      targets.insert(TargetOf(ini.ReadString(section, key, "").c_str()));
    }
  }
  for (const char* port : {"COM", "USB", "ActiveSync"}) targets.insert(TargetOf(ini.ReadString("port", port, "").c_str()));
  const std::string readme = ReadText(kRoot / "README.md");
  const std::regex module("`([a-z0-9]+)\\.so`"), tool("\n### `([a-z0-9]+)`");
  for (std::sregex_iterator it(readme.begin(), readme.end(), module), end; it != end; ++it) targets.insert((*it)[1]);
  for (std::sregex_iterator it(readme.begin(), readme.end(), tool), end; it != end; ++it) targets.insert((*it)[1]);
  targets.erase("");
  return targets;
}

class RunScriptTest : public testing::Test {
protected:
  void SetUp() override {
    fs::copy_file(kRoot / "run", dir.Path() / "run");
    fs::permissions(dir.Path() / "run", fs::perms::owner_all);
    fs::create_directories(dir.Path() / "scripts");
    fs::copy_file(kRoot / "scripts" / "setup.sh", dir.Path() / "scripts" / "setup.sh");
    const std::string log = dir.File("calls.log");
    WriteScript(dir.Path() / "stubs" / "cmake", "echo \"cmake $*\" >> '" + log + "'\n");
    WriteScript(dir.Path() / "stubs" / "dpkg-query", "echo 'install ok installed'\n");
    WriteScript(dir.Path() / "build" / "bin" / "quorvex", "echo \"quorvex $*\" >> '" + log + "'\n");
  }
  // The lines the stand-ins wrote, one per call.
  std::vector<std::string> Run(const QStringList& arguments, const QString& jobs = "") {
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH", QString::fromStdString((dir.Path() / "stubs").string()) + ":" + env.value("PATH"));
    env.remove("QV_JOBS");
    if (!jobs.isEmpty()) env.insert("QV_JOBS", jobs);
    run.setProcessEnvironment(env);
    run.setWorkingDirectory(QString::fromStdString(dir.Path().string()));
    run.start("bash", QStringList{QString::fromStdString(dir.File("run"))} + arguments);
    EXPECT_TRUE(run.waitForFinished(60000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    std::vector<std::string> lines;
    std::istringstream text(ReadText(dir.File("calls.log")));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    fs::remove(dir.File("calls.log"));
    return lines;
  }
  TTempDir dir;
};

TEST_F(RunScriptTest, BuildsEverythingTheProgramLoadsAndConfiguresOnlyOnce) {
  // A build folder not configured yet: configure, build, start with the samples.
  std::vector<std::string> calls = Run({});
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].rfind("cmake -S . -B build -G Ninja", 0), 0u) << calls[0];
  EXPECT_EQ(calls[1].rfind("cmake --build build -j ", 0), 0u) << calls[1];
  EXPECT_EQ(calls[2], "quorvex build/bin/sample-1310.sor build/bin/sample-1550.sor");

  const std::string targetsAt = " --target ";
  ASSERT_NE(calls[1].find(targetsAt), std::string::npos);
  std::set<std::string> built;
  std::istringstream names(calls[1].substr(calls[1].find(targetsAt) + targetsAt.size()));
  for (std::string name; names >> name;) built.insert(name);
  const std::set<std::string> expected = ExpectedTargets();
  for (const char* name : {"automat", "flashgrab", "zdprobe", "qnprobe", "ztqprobe", "mirrord", "tracecard"})
    EXPECT_TRUE(expected.count(name)) << name;  // what the settings and the README name
  for (const std::string& name : expected) EXPECT_TRUE(built.count(name)) << name << " is not built";

  // Configured: the build alone (it re-runs CMake itself when a CMakeLists.txt changed), and
  // the arguments go to the program.
  std::ofstream(dir.File("build/build.ninja")) << "# configured\n";
  calls = Run({"-h", "Lab"}, "2");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].rfind("cmake --build build -j 2 --target ", 0), 0u) << calls[0];
  EXPECT_EQ(calls[1], "quorvex -h Lab");
}

// The README's first-start notes quote the program as it is: mirrord's usage line as mirrord
// prints it, the message of a start without an instrument and the preference that switches
// the attempt off, as the built-in English texts have them.
TEST(Readme, QuotesTheProgramsOwnTexts) {
  const std::string readme = ReadText(kRoot / "README.md");
  QProcess mirrord;
  const QString program = QString::fromStdString((fs::path(QV_BIN_DIR) / "mirrord").string());
  mirrord.start(program, QStringList{});
  ASSERT_TRUE(mirrord.waitForFinished(10000));
  QString usage = QString::fromLocal8Bit(mirrord.readAllStandardError()).trimmed();
  ASSERT_TRUE(usage.startsWith("usage: " + program + " ")) << usage.toStdString();
  usage.replace(program, "mirrord");
  EXPECT_NE(readme.find("`" + usage.toStdString() + "`"), std::string::npos) << usage.toStdString();

  auto english = [](int id) {
    for (const TStringResourceItem& item : EnglishTexts())
      if (item.id == id) return std::string(item.text);
    return std::string();
  };
  std::string message = english(3201);
  message = message.substr(0, message.find("\\n"));  // its first line
  ASSERT_FALSE(message.empty());
  EXPECT_NE(readme.find("\"" + message + "\""), std::string::npos) << message;
  std::string page = english(28500);  // "Start && Exit": "&&" is a plain "&"
  page.replace(page.find("&&"), 2, "&");
  EXPECT_NE(readme.find("Setup > Preferences > " + page + " > \"" + english(28503) + "\""), std::string::npos);
  EXPECT_NE(readme.find("QV_JOBS="), std::string::npos);
}

}  // namespace
