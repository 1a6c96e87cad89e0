/*
 * Sorts the split arguments into a TTracecardCall in one pass, the first being the file whatever
 * it holds.
 */
#include "tools/tracecard/TracecardArguments.h"

TTracecardCall ParseTracecardArguments(const std::vector<std::string>& arguments) {
  TTracecardCall call;
  if (arguments.empty()) return call;
  call.fileName = arguments[0];
  // A name that kept its quotes: both ends become blanks, which the reader trims.
  if (!call.fileName.empty() && call.fileName[0] == '"') {
    call.fileName.front() = ' ';
    call.fileName.back() = ' ';
  }
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (a.find("/c") != std::string::npos) {
      // A "/c" in last place has no name after it and changes nothing.
      if (i + 1 < arguments.size()) {
        call.hasDisplayName = true;
        call.displayName = arguments[++i];
      }
    } else if (a.find("/e") != std::string::npos) {
      call.readOnly = 0;
    }
  }
  // Blanks put in for quotes count: "a" with its quotes is 3 characters and shows nothing.
  call.show = call.fileName.size() > 3;
  return call;
}
