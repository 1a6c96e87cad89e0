#include "tools/tracecard/TTracecardClipboard.h"

#include "core/config/TIni.h"

bool TTracecardClipboard::Load(const char* path) {
  TIni ini(path);
  const bool read = ini.Load() == 0;
  TSorBlockGeneralParameters& g = *Trace.GenParams;
  g.CID = ini.ReadString(kSection, "CID", "");
  g.FID = ini.ReadString(kSection, "FID", "");
  // The file is outside input: a number that does not fit the 16-bit field would come back
  // as another fibre type, so it gives the default instead.
  int32_t ft = ini.ReadInteger(kSection, "FT", 652);
  g.FT = (ft >= INT16_MIN && ft <= INT16_MAX) ? static_cast<int16_t>(ft) : 652;
  g.OL = ini.ReadString(kSection, "OL", "");
  g.TL = ini.ReadString(kSection, "TL", "");
  g.CCD = ini.ReadString(kSection, "CCD", "");
  g.CDF = ini.ReadString(kSection, "CDF", "BC");
  g.OP = ini.ReadString(kSection, "OP", "");
  g.CMT = ini.ReadString(kSection, "CMT", "");
  FileName = ini.ReadString(kSection, "FileName", "");
  return read;
}

int TTracecardClipboard::Save(const char* path) {
  // Not loaded first: the file ends up with this one section whatever it held before.
  TIni ini(path);
  const TSorBlockGeneralParameters& g = *Trace.GenParams;
  ini.WriteString(kSection, "CID", g.CID.c_str());
  ini.WriteString(kSection, "FID", g.FID.c_str());
  ini.WriteInteger(kSection, "FT", g.FT);
  ini.WriteString(kSection, "OL", g.OL.c_str());
  ini.WriteString(kSection, "TL", g.TL.c_str());
  ini.WriteString(kSection, "CCD", g.CCD.c_str());
  ini.WriteString(kSection, "CDF", g.CDF.c_str());
  ini.WriteString(kSection, "OP", g.OP.c_str());
  ini.WriteString(kSection, "CMT", g.CMT.c_str());
  ini.WriteString(kSection, "FileName", FileName.c_str());
  return ini.Save();
}
