#pragma once
// The launcher's command line: the trace file first, then "/c" followed by the name to show
// in the caption, and "/e" for an editable dialog. Arguments arrive split, as the shell or
// the desktop passed them.
#include <string>
#include <vector>

struct TTracecardCall {
  bool show = false;         // false: end without a dialog
  std::string fileName;      // the first argument, a leading double quote and its partner made blanks
  bool hasDisplayName = false;
  std::string displayName;
  int readOnly = 1;          // 0 with "/e"
};

// arguments: the command line without the program's name. An argument containing "/c"
// makes the one after it the display name (that one is then not looked at again); any
// other containing "/e" makes the call editable. A file name of 3 characters or fewer
// shows nothing.
TTracecardCall ParseTracecardArguments(const std::vector<std::string>& arguments);
