#pragma once
// The utility request: what a utility module gets of the connected instrument. The program
// owns what the three pointers point to; without an instrument all three are null. Shared
// with the utility modules, which read it through the pointer they are given.
class TPort;
class TXKMDevInfo;
class TOTDR;

struct TUtilModuleArgs {
  TPort* Port = nullptr;           // the open port object
  TXKMDevInfo* DevInfo = nullptr;  // the 552-byte device record
  TOTDR* Device = nullptr;         // the instrument object
};
