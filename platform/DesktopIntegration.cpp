/*
 * Builds freedesktop entry texts and puts them on disk only where they differ from what is there.
 * RegisterFileTypes and CreateShellLink both go through Install, which compares, creates the
 * folders and replaces the file; its changed flag then decides which database tool
 * RegisterFileTypes runs. Command lines pass through two escaping layers, Exec quoting in
 * DesktopExecArgument and then string escapes in EntryValue. File errors travel up as errno
 * values, and no state is kept between calls beyond the files themselves.
 */
#include "platform/DesktopIntegration.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

extern char** environ;

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// Creates the folder and its missing parents. 0 or an errno value.
int MakeFolders(const std::string& folder) {
  // The path grows one component at a time: "/a//b" tries "/a", then "/a/b", the empty part
  // between the slashes being skipped.
  std::string path;
  std::stringstream parts(folder);
  std::string part;
  if (!folder.empty() && folder[0] == '/') path = "/";
  while (std::getline(parts, part, '/')) {
    if (part.empty()) continue;
    path += part;
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return errno;
    // EEXIST also comes back for a plain file of that name, so the kind is checked; stat follows
    // links, so a link to a folder passes.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    path += '/';
  }
  return 0;
}

// "/a/b" gives "/a", "/b" gives "/" and a bare "b" gives ".", so the result is never empty.
std::string FolderOf(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

// A file that is missing or cannot be opened counts as different, so Install goes on to write it.
bool SameContent(const std::string& path, const std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream old;
  old << in.rdbuf();
  return old.str() == text;
}

// Writes text to path through a temporary file beside it, renamed over the target: a
// failure leaves the old file whole. 0 or an errno value.
int WriteReplacing(const std::string& path, const std::string& text, mode_t mode) {
  // The same folder means the same file system, which rename needs to replace the target in one
  // step.
  std::string temporary = path + ".XXXXXX";
  std::vector<char> name(temporary.begin(), temporary.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) return errno;
  const char* p = text.data();
  size_t left = text.size();
  int error = 0;
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // mkstemp creates the file with owner-only access; fchmod then sets the mode exactly, without
  // the umask.
  if (error == 0 && ::fchmod(fd, mode) != 0) error = errno;
  // The data must reach the disk before the rename, or a crash could leave the target's name on an
  // incomplete file.
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(name.data(), path.c_str()) != 0) error = errno;
  // The cause is already held in error, so unlink may overwrite errno.
  if (error != 0) ::unlink(name.data());
  return error;
}

// Writes the file unless it already holds the text. 0 or an errno value.
int Install(const std::string& path, const std::string& text, mode_t mode, bool& changed) {
  // The flag is left as it was here, so one flag can collect the outcome of several files.
  if (SameContent(path, text)) return 0;
  if (int e = MakeFolders(FolderOf(path))) return e;
  if (int e = WriteReplacing(path, text, mode)) return e;
  changed = true;
  return 0;
}

// Runs a tool found in PATH with its arguments (no shell) and waits for it. A tool that
// is not installed is skipped.
void RunTool(const char* tool, const std::string& argument) {
  std::vector<char*> argv{const_cast<char*>(tool), const_cast<char*>(argument.c_str()), nullptr};
  pid_t pid = 0;
  if (::posix_spawnp(&pid, tool, nullptr, nullptr, argv.data(), environ) != 0) return;
  int status = 0;
  // Reaps the child so that no zombie stays; a wait interrupted by a signal is repeated, and the
  // tool's exit status is not looked at.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// A value of a desktop entry's string key: backslash, line ends and tabs escaped.
std::string EntryValue(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out;
}

std::string ExecLine(const std::string& program, const std::vector<std::string>& arguments) {
  std::string line = DesktopExecArgument(program);
  for (const std::string& a : arguments) line += ' ' + DesktopExecArgument(a);
  return line;
}

}  // namespace

std::string XdgDataHome() {
  std::string data = Env("XDG_DATA_HOME");
  if (!data.empty() && data[0] == '/') return data;  // a relative value is invalid and ignored
  std::string home = Env("HOME");
  return home.empty() ? std::string() : home + "/.local/share";
}

std::string XdgDesktopFolder() {
  std::string home = Env("HOME");
  if (home.empty()) return {};
  std::string config = Env("XDG_CONFIG_HOME");
  if (config.empty() || config[0] != '/') config = home + "/.config";
  std::ifstream dirs(config + "/user-dirs.dirs");
  std::string line;
  while (std::getline(dirs, line)) {
    const std::string key = "XDG_DESKTOP_DIR=\"";
    // Only a line that starts with exactly this key counts, so commented-out entries are passed
    // over.
    if (line.compare(0, key.size(), key) != 0) continue;
    std::string value = line.substr(key.size());
    std::string::size_type end = value.rfind('"');
    // The last quote ends the value: $HOME/Desk" is cut to $HOME/Desk, which then becomes the home
    // folder followed by /Desk. Without a closing quote the default applies.
    if (end == std::string::npos) break;
    value = value.substr(0, end);
    // The file's own form: "$HOME/..." or an absolute path.
    if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
    if (!value.empty() && value[0] == '/') return value;
    break;
  }
  return home + "/Desktop";
}

std::string DesktopExecArgument(const std::string& argument) {
  // '%' introduces a field code in Exec: a literal one is doubled.
  std::string text;
  for (char c : argument) text += c == '%' ? std::string("%%") : std::string(1, c);
  // An empty argument is quoted too, since it would otherwise vanish from the command line.
  bool quote = text.empty() || text.find_first_of(" \t\n\"'\\><~|&;$*?#()`=") != std::string::npos;
  if (!quote) return EntryValue(text);
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  // Quoting comes first, so EntryValue doubles the backslashes it added: a$b turns into "a\$b"
  // above and is stored as "a\\$b". A reader of the entry undoes the two layers in reverse.
  return EntryValue(quoted);
}

std::string MimePackageText() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
         "  <mime-type type=\"application/x-sor\">\n"
         "    <comment>OTDR trace (SR-4731)</comment>\n"
         "    <glob pattern=\"*.sor\"/>\n"
         "  </mime-type>\n"
         "  <mime-type type=\"application/x-trc\">\n"
         "    <comment>OTDR trace (older format)</comment>\n"
         "    <glob pattern=\"*.trc\"/>\n"
         "  </mime-type>\n"
         "</mime-info>\n";
}

// The %f is appended after the escaping, or its percent sign would be doubled and no file name
// passed.
std::string ProgramEntryText(const TFileTypeRegistration& r) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Quorvex\n"
         "Comment=OTDR traces\n"
         "Exec=" + DesktopExecArgument(r.program) + " %f\n"
         "MimeType=application/x-sor;application/x-trc;\n"
         "Terminal=false\n"
         "Categories=Science;Engineering;\n";
}

std::string InfoEntryText(const TFileTypeRegistration& r) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Trace information\n"
         "Exec=" + DesktopExecArgument(r.infoProgram) + " %f\n"
         "MimeType=application/x-sor;\n"
         "NoDisplay=true\n"
         "Terminal=false\n";
}

TDesktopResult RegisterFileTypes(const TFileTypeRegistration& r) {
  TDesktopResult result;
  if (r.dataHome.empty()) {
    result.error = "no data folder (HOME and XDG_DATA_HOME are unset)";
    return result;
  }
  const std::string mime = r.dataHome + "/mime";
  const std::string applications = r.dataHome + "/applications";
  bool mimeChanged = false;
  bool entriesChanged = false;
  // The two desktop entries share one flag, so their database is refreshed once even when both
  // changed.
  struct File {
    std::string path;
    std::string text;
    bool* changed;
  } files[] = {
      {mime + "/packages/quorvex.xml", MimePackageText(), &mimeChanged},
      {applications + "/quorvex.desktop", ProgramEntryText(r), &entriesChanged},
      {applications + "/tracecard.desktop", InfoEntryText(r), &entriesChanged},
  };
  for (const File& f : files) {
    // Stops at the first failure, before any tool runs; files replaced earlier stay, so changed
    // can be true while ok is false.
    if (int e = Install(f.path, f.text, 0644, *f.changed)) {
      result.error = f.path + ": " + std::strerror(e);
      result.changed = mimeChanged || entriesChanged;
      return result;
    }
  }
  if (mimeChanged) RunTool("update-mime-database", mime);
  if (entriesChanged) RunTool("update-desktop-database", applications);
  result.ok = true;
  result.changed = mimeChanged || entriesChanged;
  return result;
}

std::string ShellLinkText(const std::string& target, const std::string& workingFolder, const std::string& arguments,
                          const std::string& description) {
  // Each word is escaped by itself: the text -x a% gives the two arguments -x and a%%.
  std::vector<std::string> words;
  std::istringstream split(arguments);
  for (std::string w; split >> w;) words.push_back(w);
  std::string text = "[Desktop Entry]\nType=Application\nName=" + EntryValue(description) + "\nExec=" +
                     ExecLine(target, words) + "\n";
  if (!workingFolder.empty()) text += "Path=" + EntryValue(workingFolder) + "\n";
  text += "Terminal=false\n";
  return text;
}

int CreateShellLink(const std::string& target, const std::string& linkFile, const std::string& workingFolder,
                    const std::string& arguments, const std::string& description) {
  if (linkFile.empty() || target.empty()) return EINVAL;
  bool changed = false;
  return Install(linkFile, ShellLinkText(target, workingFolder, arguments, description), 0755, changed);
}
