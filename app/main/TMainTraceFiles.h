#pragma once
// The file-format manager as the trace windows see it: reads and writes go through
// TModuleFiles, names are converted between TString and std::string.
#include "view/child/MainContext.h"

class TModuleFiles;

class TMainTraceFiles : public TTraceFiles {
public:
  explicit TMainTraceFiles(TModuleFiles& files) : files(files) {}

  int Save(TTrc* trc) override;
  int SaveList(TTrcList* list, bool ownOnly) override;
  int SaveLinkedSet(TTrcList* list, const TString& baseName, bool ownOnly) override;
  void StripIndexSuffix(TString& name) override;
  void NextNumberedName(TString& name, int mode) override;
  int ChooseSaveName(TString& name, bool extendedDialog) override;

private:
  TModuleFiles& files;
};
