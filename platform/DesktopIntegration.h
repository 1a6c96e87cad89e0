#pragma once
// The desktop's side of the program on Linux, written as freedesktop entries under the
// user's data folder: the trace file types (".sor", ".trc") as a shared-mime-info package,
// the program as the handler that opens them, the information launcher as the ".sor" "info"
// command, and a desktop shortcut. No toolkit: plain files, then the desktop's own tools
// (update-mime-database, update-desktop-database) when they are installed.
#include <string>

// The user's data folder: $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share.
// Empty when neither can be found.
std::string XdgDataHome();
// The user's desktop folder: XDG_DESKTOP_DIR of $XDG_CONFIG_HOME/user-dirs.dirs (default
// ~/.config), else $HOME/Desktop. Empty when HOME is unknown.
std::string XdgDesktopFolder();

// One argument of a desktop entry's Exec key, quoted by the entry's rules where it needs it
// (blanks, quotes, '$', '\', '%' ...), and with the string escapes of the entry file applied.
std::string DesktopExecArgument(const std::string& argument);

struct TFileTypeRegistration {
  std::string dataHome;     // where mime/ and applications/ are; usually XdgDataHome()
  std::string program;      // the program's full path (opens ".sor" and ".trc")
  std::string infoProgram;  // the information launcher's full path (the ".sor" "info" command)
};

// The texts the registration writes, by path relative to dataHome.
std::string MimePackageText();
std::string ProgramEntryText(const TFileTypeRegistration& r);
std::string InfoEntryText(const TFileTypeRegistration& r);

// Result of a registration: ok, what changed, and the reason of a failure.
struct TDesktopResult {
  bool ok = false;
  bool changed = false;  // a file was written (an identical file is left alone)
  std::string error;
};

// Writes mime/packages/quorvex.xml, applications/quorvex.desktop and
// applications/tracecard.desktop under dataHome (folders created), each through a temporary
// file beside it that replaces it. When something changed, runs update-mime-database and
// update-desktop-database on those folders when they are installed (their absence or
// failure is not an error: the files are in place).
TDesktopResult RegisterFileTypes(const TFileTypeRegistration& r);

// A desktop shortcut: a launcher entry at linkFile (for example ~/Desktop/quorvex.desktop)
// that starts target with the arguments (split at blanks) in the working folder. Made
// executable, as desktops ask of launchers they trust. 0 on success, else an errno value.
int CreateShellLink(const std::string& target, const std::string& linkFile, const std::string& workingFolder,
                    const std::string& arguments, const std::string& description);
std::string ShellLinkText(const std::string& target, const std::string& workingFolder, const std::string& arguments,
                          const std::string& description);
