#pragma once
// Thresholds of the event analysis, kept per optical unit in ThresH.ini (one section per
// unit), and the smaller threshold record that travels in an analysis request.
#include <cstdint>

#include "core/text/TString.h"

class TIniSection;

class TTH {
public:
  // fileName null: "ThresH.ini". FileName keeps the name as given; ReadWrite opens a bare
  // name (no '/') in the program folder (platform/ProgramFolder.h), a path as it stands.
  explicit TTH(const char* fileName = nullptr);

  double THLoss = 0.2;   // event loss threshold, dB
  double THRef = -60;    // reflectance threshold, dB
  double THEnd = 6;      // end-of-fibre threshold, dB
  double Spare1 = -40;   // no key in the file; set here only
  double Event = 0.02;
  double dBkm = 0.25;    // fibre loss threshold, dB/km
  double Spare2 = 0.05;  // no key in the file; set here only
  double polar = 0.1;
  double RefSat = -0.2;  // reflection saturation level, dB
  int32_t Spare3 = 100;  // no key in the file; set here only
  int32_t MinPin = 10;
  int32_t MaxWindow = 100;    // the analysis's largest window, points (no key in the file)
  double NoiseOffset = -1.0;  // noise threshold below the noise floor, dB (no key in the file)
  TString FileName;

  // The eight keys THLoss, THRef, THEnd, Event, dBkm, polar, RefSat, MinPin, each with the
  // current value as default.
  void ReadSection(TIniSection& section);
  void WriteSection(TIniSection& section);
  // Mode "r": 0 when the file cannot be read (nothing changes), else reads the section and
  // gives 1. Mode "w": writes the section, keeping everything else in the file, and gives
  // the save's result (0 written, 1 cannot be written, 4 access denied). Other modes: 1.
  int ReadWrite(const char* section, const char* mode);
};

// Three further thresholds and a file name; no operation reads or writes that file.
class TdTH {
public:
  // fileName null: "Monitor.ini".
  explicit TdTH(const char* fileName = nullptr);

  double THLoss = 0.2;
  double THRef = -60;
  double dBkm = 0.25;
  TString FileName;
};
