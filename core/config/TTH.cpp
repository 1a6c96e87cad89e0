#include "core/config/TTH.h"

#include <string>

#include "core/config/TIni.h"
#include "platform/ProgramFolder.h"

TTH::TTH(const char* fileName) : FileName(fileName ? fileName : "ThresH.ini") {}

void TTH::ReadSection(TIniSection& section) {
  THLoss = section.ReadDouble("THLoss", THLoss);
  THRef = section.ReadDouble("THRef", THRef);
  THEnd = section.ReadDouble("THEnd", THEnd);
  Event = section.ReadDouble("Event", Event);
  dBkm = section.ReadDouble("dBkm", dBkm);
  polar = section.ReadDouble("polar", polar);
  RefSat = section.ReadDouble("RefSat", RefSat);
  MinPin = section.ReadInteger("MinPin", MinPin, 1);
}

void TTH::WriteSection(TIniSection& section) {
  section.WriteDouble("THLoss", THLoss);
  section.WriteDouble("THRef", THRef);
  section.WriteDouble("THEnd", THEnd);
  section.WriteDouble("Event", Event);
  section.WriteDouble("dBkm", dBkm);
  section.WriteDouble("polar", polar);
  section.WriteDouble("RefSat", RefSat);
  section.WriteInteger("MinPin", MinPin);
}

int TTH::ReadWrite(const char* section, const char* mode) {
  char m = mode ? mode[0] : 0;
  if (m != 'r' && m != 'w') return 1;
  // A bare name is a file of the program folder, never of the current folder.
  const std::string path = ProgramFile(FileName.c_str());
  TIni ini(path.c_str());
  if (m == 'r') {
    if (ini.Load()) return 0;
    ReadSection(*ini.GetSection(section));
    return 1;
  }
  // A file that exists but cannot be read is not replaced by one holding only this
  // section: that would lose the thresholds of every other unit.
  if (!LoadForWriting(ini)) return UnreadableSaveResult(ini);
  WriteSection(*ini.GetSection(section));
  return ini.Save();
}

TdTH::TdTH(const char* fileName) : FileName(fileName ? fileName : "Monitor.ini") {}
