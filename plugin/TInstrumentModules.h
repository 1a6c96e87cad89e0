#pragma once
// What an instrument object needs of the program's module manager: the loader its
// identification and measurement modules go through, and the utility menu, whose modules
// work with the connected instrument. The program's manager implements it; the instrument
// object is given one when it is made, so the instrument layer needs nothing of the program.
class TModuleDll;
class TOTDR;
class TPort;
class TXKMDevInfo;

class TInstrumentModules {
public:
  // The loader; null when none is available.
  virtual TModuleDll* Loader() = 0;
  // The utility modules work with this instrument from now on (all null: with none).
  virtual void SetUtilityDevice(TPort* port, TXKMDevInfo* devInfo, TOTDR* device) = 0;
  // The instrument the utility modules work with, or null.
  virtual const TOTDR* UtilityDevice() const = 0;

protected:
  ~TInstrumentModules() = default;
};
