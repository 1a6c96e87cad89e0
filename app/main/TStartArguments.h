#pragma once
// The rules of the program's command line, token by token (the program path already
// skipped). The first rule that matches a token applies; option words compare without
// regard to case:
//   "-n" / "-p" / "-s" / "-h"  arm their option
//   an armed option, in the order -n, -p, -s, -h, takes the next non-empty token as its value
//   "/AUTO"                    one unattended measurement
//   anything else              a trace file to open
// An option word met again re-arms it; a value is taken once per arming.
#include <string>

enum class TStartEffect {
  None,       // an option word, or an empty token
  PortName,   // "-n" value: TCP port type and port name into quorvex.ini, connect at start
  PortSpeed,  // "-p" value: TCP port type and port speed into quorvex.ini
  SValue,     // "-s" value: kept, used nowhere
  Title,      // "-h" value: window caption "OTDR <value>"
  AutoRun,    // "/AUTO"
  OpenFile,   // a trace file
};

struct TStartArguments {
  // 0 none, 1 armed, 2 taken
  int FPortNameArg = 0;
  int FPortSpeedArg = 0;
  int FSArg = 0;
  int FTitleArg = 0;
  std::string FPortName;
  std::string FPortSpeed = "20000";
  std::string FSValue;
  std::string FTitle;
  int FAutoRun = 0;

  // Applies the rule of one token and says what the caller still has to do with it.
  TStartEffect Take(const std::string& token);
};

// The port type the "-n" and "-p" options write into quorvex.ini [hardware].
inline constexpr const char* kCommandLinePortType = "TCPS";
