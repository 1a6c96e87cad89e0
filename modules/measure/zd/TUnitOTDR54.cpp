/*
 * Starts from built-in unit values and replaces them with the memory text when ReadText answers 1;
 * on any other answer nothing is parsed.
 */
#include "modules/measure/zd/TUnitOTDR54.h"

#include "core/config/TIni.h"
#include "modules/measure/zd/TSM24.h"

TUnitOTDR54::TUnitOTDR54() {
  ID = "Unit54 ?";
  VH = 3000;
  VL = 0;
  GainSwitch = 0;
  Rkom = 165;
  BW = 1000;
}

int TUnitOTDR54::ReadFromMemory(TPort* port, int kind) {
  char text[TSM24::kTextBuffer];
  int result;
  {
    TSM24 reader(port, kind);
    result = reader.ReadText(text);
  }
  if (result != 1) return result;
  ModuleText = text;
  TIni ini("");
  ini.ParseText(text);
  Read(ini);
  return 1;
}
