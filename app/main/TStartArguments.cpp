/*
 * Sorts command-line tokens one at a time. The caller feeds them in order to the same
 * TStartArguments, whose state numbers carry an armed option over to the next token.
 */
#include "app/main/TStartArguments.h"

#include <strings.h>

namespace {

bool Is(const std::string& token, const char* word) { return strcasecmp(token.c_str(), word) == 0; }

// An armed option takes the token as its value.
bool TakeValue(int& state, std::string& value, const std::string& token) {
  if (state != 1 || token.empty()) return false;
  // State 2 ends the arming, so the next token falls through to the later rules.
  state = 2;
  value = token;
  return true;
}

}  // namespace

TStartEffect TStartArguments::Take(const std::string& token) {
  if (Is(token, "-n")) return FPortNameArg = 1, TStartEffect::None;
  if (Is(token, "-p")) return FPortSpeedArg = 1, TStartEffect::None;
  if (Is(token, "-s")) return FSArg = 1, TStartEffect::None;
  if (Is(token, "-h")) return FTitleArg = 1, TStartEffect::None;
  // Option words were tested first: "-n", "-p", "5" arms both, and 5 becomes the port name while
  // the speed stays armed.
  if (TakeValue(FPortNameArg, FPortName, token)) return TStartEffect::PortName;
  if (TakeValue(FPortSpeedArg, FPortSpeed, token)) return TStartEffect::PortSpeed;
  if (TakeValue(FSArg, FSValue, token)) return TStartEffect::SValue;
  if (TakeValue(FTitleArg, FTitle, token)) return TStartEffect::Title;
  if (Is(token, "/AUTO")) return FAutoRun = 1, TStartEffect::AutoRun;
  if (token.empty()) return TStartEffect::None;
  return TStartEffect::OpenFile;
}
