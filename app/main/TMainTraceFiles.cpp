/*
 * Passes saving and naming on to TModuleFiles, held by reference, which must outlive this object.
 * The naming calls work on a std::string copy and then write it back into the caller's TString.
 */
#include "app/main/TMainTraceFiles.h"

#include <string>

#include "app/files/TModuleFiles.h"

int TMainTraceFiles::Save(TTrc* trc) { return files.Save(trc); }

int TMainTraceFiles::SaveList(TTrcList* list, bool ownOnly) { return files.SaveList(list, ownOnly); }

int TMainTraceFiles::SaveLinkedSet(TTrcList* list, const TString& baseName, bool ownOnly) {
  return files.SaveLinkedSet(list, baseName.c_str(), ownOnly);
}

void TMainTraceFiles::StripIndexSuffix(TString& name) {
  std::string s = name.c_str();
  files.StripIndexSuffix(s);
  name = s.c_str();
}

void TMainTraceFiles::NextNumberedName(TString& name, int mode) {
  std::string s = name.c_str();
  files.NextNumberedName(s, mode);
  name = s.c_str();
}

int TMainTraceFiles::ChooseSaveName(TString& name, bool extendedDialog) {
  std::string s = name.c_str();
  const int filter = files.ChooseSaveName(s, extendedDialog);
  // A filter of 0 leaves the caller's name as it was, even if the copy has changed.
  if (filter != 0) name = s.c_str();
  return filter;
}
