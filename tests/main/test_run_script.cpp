// ./run, the start script: run from a copy in a folder of the test's own, with stand-ins for
// cmake, the package query and the program that write down how they were called. It builds
// every module the shipped settings name and every module and tool the README lists, and
// configures the build folder only when it is not configured yet.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iconv.h>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../support/TempDir.h"
#include "app/main/TStartArguments.h"
#include "settings/EnglishTable.h"
#include "core/config/TIni.h"
#include "core/text/TStringResource.h"
#include "tools/bridge/BridgeSession.h"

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

// The README's command-line section explains each option the program takes, one line each,
// and names the preferences pages as the program names them.
TEST(Readme, ExplainsEveryOptionAndNamesThePreferencesPages) {
  const std::string readme = ReadText(kRoot / "README.md");
  const std::regex line("\n- `(-[a-z]) <[a-z]+>` — [^\n]+");
  std::set<std::string> explained;
  for (std::sregex_iterator it(readme.begin(), readme.end(), line), end; it != end; ++it) {
    const std::string option = (*it)[1];
    explained.insert(option);
    // The program takes the word as an option whose value is the next word, not as a file.
    TStartArguments arguments;
    EXPECT_EQ(arguments.Take(option), TStartEffect::None) << option;
    EXPECT_NE(arguments.Take("value"), TStartEffect::OpenFile) << option;
  }
  EXPECT_EQ(explained, (std::set<std::string>{"-n", "-p", "-s", "-h"}));

  auto english = [](int id) {
    for (const TStringResourceItem& item : EnglishTexts())
      if (item.id == id) return std::string(item.text);
    return std::string();
  };
  std::string pages;
  for (int id : {28100, 28300, 28500, 28600}) {
    std::string page = english(id);
    const size_t amp = page.find("&&");  // "&&" is a plain "&"
    if (amp != std::string::npos) page.replace(amp, 2, "&");
    pages += (pages.empty() ? "\"" : ", \"") + page + "\"";
  }
  EXPECT_NE(readme.find("preferences dialog (four pages: " + pages + ")"), std::string::npos) << pages;
}

// The bridge's greeting and acknowledgement as the bridge checks and sends them, in hex.
TEST(Readme, QuotesTheBridgesGreetingBytes) {
  const std::string readme = ReadText(kRoot / "README.md");
  std::string greeting;
  for (std::uint8_t byte : kBridgeGreeting) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%s%02X", greeting.empty() ? "" : " ", byte);
    greeting += hex;
  }
  char ack[8];
  std::snprintf(ack, sizeof ack, "`%02X`", kBridgeAck);
  const std::string sentence = "greeting `" + greeting + "`";
  const size_t at = readme.find(sentence);
  ASSERT_NE(at, std::string::npos) << sentence;
  EXPECT_NE(readme.find(std::string("answers with the one byte\n") + ack, at), std::string::npos) << ack;
  EXPECT_EQ(sizeof kBridgeGreeting, 6u);
  EXPECT_NE(readme.find("the 6-byte\ngreeting"), std::string::npos);
}

// Runs the program copied into folder as "quorvex /AUTO", offscreen; true when it ended by
// itself within a minute.
bool RunUnattended(const TTempDir& folder, QProcess& program) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  program.setProcessEnvironment(env);
  program.setWorkingDirectory(QString::fromStdString(folder.Path().string()));
  program.start(QString::fromStdString(folder.File("quorvex")), {"/AUTO"});
  const bool finished = program.waitForFinished(60000);
  if (!finished) program.kill();
  return finished && program.exitStatus() == QProcess::NormalExit;
}

// An unattended run of the real program in a program folder of its own, without an
// instrument: the exit code and the log line are the ones the README quotes.
TEST(Readme, SaysWhatAnUnattendedRunAnswersWithoutAnInstrument) {
  const std::string readme = ReadText(kRoot / "README.md");
  TTempDir folder;
  // The program with the shipped settings and the modules they name for the start.
  fs::copy_file(fs::path(QV_BIN_DIR) / "quorvex", folder.Path() / "quorvex");
  fs::copy_file(kRoot / "data" / "quorvex.ini", folder.Path() / "quorvex.ini");
  for (const char* name : {"automat.so", "tracecardlib.so", "portscout.so"})
    fs::copy_file(fs::path(QV_BIN_DIR) / name, folder.Path() / name);
  QProcess program;
  ASSERT_TRUE(RunUnattended(folder, program));
  const std::string log = ReadText(folder.Path() / "quorvex.log");
  const std::string line = "automatic measurement failed: no instrument connected";
  EXPECT_NE(log.find("M E\t " + line), std::string::npos) << log;
  EXPECT_NE(readme.find("exit code " + std::to_string(program.exitCode())), std::string::npos) << program.exitCode();
  EXPECT_EQ(program.exitCode(), 1);
  EXPECT_NE(readme.find("\"" + line + "\" (category M, an error)"), std::string::npos);
}

// Without the analysis module the start-up actions are skipped, the automatic measurement
// among them: an unattended run still ends, as failed, instead of waiting for nobody.
TEST(UnattendedRun, WithoutTheAnalysisModuleEndsAsFailed) {
  TTempDir folder;
  fs::copy_file(fs::path(QV_BIN_DIR) / "quorvex", folder.Path() / "quorvex");
  fs::copy_file(kRoot / "data" / "quorvex.ini", folder.Path() / "quorvex.ini");
  QProcess program;
  ASSERT_TRUE(RunUnattended(folder, program));
  EXPECT_EQ(program.exitCode(), 1);
  const std::string log = ReadText(folder.Path() / "quorvex.log");
  EXPECT_NE(log.find("error loading module:"), std::string::npos) << log;
  const std::string line = "automatic measurement failed: no analysis module";
  EXPECT_NE(log.find("M E\t " + line), std::string::npos) << log;
  EXPECT_NE(ReadText(kRoot / "README.md").find("\"" + line + "\""), std::string::npos);
}

// The README's language file example, written in its code page, is read by the program's
// language reader as the README says; and no language file ships.
TEST(Readme, DescribesLanguageFilesAsTheReaderTakesThem) {
  const std::string readme = ReadText(kRoot / "README.md");
  const size_t section = readme.find("\n## Language files\n");
  ASSERT_NE(section, std::string::npos);
  const size_t open = readme.find("```\n", section);
  const size_t close = readme.find("```\n", open + 4);
  ASSERT_NE(close, std::string::npos);
  std::string example = readme.substr(open + 4, close - open - 4);
  // UTF-8 here; the file is in code page 1251.
  iconv_t cd = iconv_open("CP1251", "UTF-8");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string bytes(example.size(), '\0');
  char* in = example.data();
  char* out = bytes.data();
  size_t inLeft = example.size(), outLeft = bytes.size();
  ASSERT_NE(iconv(cd, &in, &inLeft, &out, &outLeft), static_cast<size_t>(-1));
  iconv_close(cd);
  bytes.resize(bytes.size() - outLeft);
  TTempDir folder;
  std::ofstream(folder.File("test.lng"), std::ios::binary) << bytes;
  TStringResource strings;
  strings.FileName = folder.File("test.lng").c_str();
  ASSERT_EQ(strings.LoadFromFile(), 0);
  EXPECT_STREQ(strings.GetCharset().c_str(), "1251");
  EXPECT_STREQ(strings.GetFontName().c_str(), "Arial");
  const TwString text = strings.DecodeText(strings.GetString(4100));
  EXPECT_EQ(std::u16string(text.c_str(), static_cast<size_t>(text.Length())), u"&Файл");
  // The two charsets the README names are the program's Cyrillic and Chinese sets.
  EXPECT_EQ(TStringResource::CharsetNumber("1251"), 204);
  EXPECT_EQ(TStringResource::CharsetNumber("2312"), 134);
  EXPECT_NE(readme.find("`charset` is `1251` (Cyrillic, the default) or `2312` (Chinese, GB2312)"), std::string::npos);
  // None ships: neither data/ nor its language folder holds one.
  EXPECT_NE(readme.find("None ships"), std::string::npos);
  for (const auto& entry : fs::recursive_directory_iterator(kRoot / "data"))
    EXPECT_NE(entry.path().extension(), ".lng") << entry.path();
}

// The file types and menu commands the README names for the older format are the shipped
// settings' filter text and the built-in menu captions.
TEST(Readme, NamesTheOlderFormatsFileType) {
  const std::string readme = ReadText(kRoot / "README.md");
  TIni ini((kRoot / "data" / "quorvex.ini").string().c_str());
  ASSERT_EQ(ini.Load(), 0);
  std::string filter;
  const int count = ini.ReadInteger("ext", "count", 0);
  for (int i = 1; i <= count; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "ext_%02d", i);
    const std::string value = ini.ReadString("ext", key, "").c_str();
    if (value.rfind("trc|", 0) == 0) filter = value.substr(4, value.find('|', 4) - 4);
  }
  ASSERT_FALSE(filter.empty());
  auto menu = [](int id) {
    for (const TStringResourceItem& item : EnglishTexts())
      if (item.id == id) {
        std::string text = item.text;
        std::erase(text, '&');
        if (text.size() > 3 && text.compare(text.size() - 3, 3, "...") == 0) text.resize(text.size() - 3);
        return text;
      }
    return std::string();
  };
  const std::string sentence = "the file type \"" + filter + "\" of " + menu(4100) + " > " + menu(4101) + " and " +
                               menu(4100) + " > " + menu(4105);
  std::string flat = readme;
  std::replace(flat.begin(), flat.end(), '\n', ' ');
  EXPECT_NE(flat.find(sentence), std::string::npos) << sentence;
}

// Nothing in the program writes a trace's points as a text table, so the README offers none.
TEST(Readme, OffersNoTextTableExport) {
  const std::string readme = ReadText(kRoot / "README.md");
  int callers = 0;
  for (const char* folder : {"app", "view", "instrument", "ui"})
    for (const auto& entry : fs::recursive_directory_iterator(kRoot / folder)) {
      const std::string name = entry.path().filename().string();
      if (!entry.is_regular_file() || name.rfind("TraceExport.", 0) == 0 || name.rfind("TraceText.", 0) == 0) continue;
      const std::string source = ReadText(entry.path());
      if (source.find("WriteTraceText") != std::string::npos) ++callers;
    }
  if (callers == 0) {
    EXPECT_EQ(readme.find("tab-separated"), std::string::npos);
    EXPECT_EQ(readme.find("text table"), std::string::npos);
  }
}

}  // namespace
