#pragma once
// The one place where trace documents are read from and written to files. A table of file
// formats (three SOR revisions, then the converter modules that quorvex.ini [ext] names)
// gives the dialogs' filters and chooses, by extension, the converter that reads or writes a
// file; everything else is SOR. It also composes file names (numbered names, linked sets,
// series) and answers the open dialog's preview.
//
// Window thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/files/PreviewText.h"
#include "app/files/TFileDialog.h"
#include "app/modules/TModuleFileExtInfo.h"

class TModuleDll;
class TTrc;
class TTrcList;
class TfrmSaveAsEx;

class TModuleFiles {
public:
  // dll: the common module loader; baseFolder: the program folder (with its trailing '/').
  TModuleFiles(TModuleDll& dll, const std::string& baseFolder);
  ~TModuleFiles();
  TModuleFiles(const TModuleFiles&) = delete;
  TModuleFiles& operator=(const TModuleFiles&) = delete;

  // Reads the format table from quorvex.ini [ext]; keeps the dialogs (not owned, may be
  // null). With an open dialog the preview trace is made.
  void LoadFormats(TFileDialog* openDialog, TFileDialog* saveDialog);
  // Both dialogs' filters (after every change of language).
  void BuildFilters();
  std::string OpenFilter() const;
  std::string SaveFilter() const;
  // The extended save dialog's set-up file (in the program folder), loaded at once.
  void SetSaveAsExSetup(const std::string& fileName);

  // 0 when there is no dialog or the user cancels; else name := the file and the result is
  // the chosen filter item.
  int ExecuteOpen(std::string& name);
  // The file named by the document into its trace: 1 read, 0 not (nothing shown).
  int ReadTrace(TTrc* trace);
  // ReadTrace, then the analysis completes a trace without events; a failure is logged and
  // shown (text 3101, the file as caption) unless report is false. 1 or 0.
  int LoadTrace(TTrc* trace, bool report = true);
  // Asks for the name to save under: 0 cancelled; else 1..3 the SOR revisions 2.0, 1.1, 1.0,
  // 4.. the writable formats in table order (1 from the extended dialog).
  int ChooseSaveName(std::string& name, bool extended);
  // Names the own traces of a measurement series base_<wavelength><ext>. Always 1.
  int NameSeriesFiles(TTrcList* list);
  // Saves each (own) trace of the list under its own name. 1, or 0 when one failed.
  int SaveList(TTrcList* list, bool ownOnly);
  // Saves the (own) traces as one linked set base_<wavelength>.sor, each naming the others.
  int SaveLinkedSet(TTrcList* list, const std::string& baseName, bool ownOnly);
  // One document: through the converter of its extension, else as SOR. 1 saved, 0 failed
  // (logged and shown, text 3102).
  int Save(TTrc* trace);
  // Always 1.
  int StripIndexSuffix(std::string& name);
  // mode -1: remember name as the last saved; -2: name := the last saved (0 both);
  // 0 and up: name := the next numbered name after the last saved (1), or 0 when none.
  int NextNumberedName(std::string& name, int mode);

  // The open dialog's preview. The dialog calls PreviewSelectionChange when the selection
  // changes, with its FileExistsFlag; the answer is the new flag, and description is set to
  // the lines to show while it is set.
  bool PreviewSelectionChange(const std::string& fileName, bool fileExistsFlag, std::string& description);
  // What the preview box paints (no trace while the selection is not a readable trace).
  TPreviewDrawing PreviewDrawing(bool fileExistsFlag) const;
  // The preview button: the information module shows the preview trace read-only.
  int PreviewButtonClick();

  const std::vector<TModuleFileExtInfo>& Formats() const { return formats; }
  int Count() const { return static_cast<int>(formats.size()); }
  TfrmSaveAsEx* SaveAsExDialog() const { return saveAsEx.get(); }

  std::string BaseFolder;
  // Shows the extended save dialog modally; true on OK. Tests replace it.
  std::function<bool(TfrmSaveAsEx&)> executeSaveAsEx;

private:
  // The configured entry for ext with a read (or write) code; -1 when none.
  int FindFormat(const std::string& ext, bool forWriting) const;
  // The entry's service function, its module loaded on first use; null when it cannot be.
  int (*ServiceOf(int index))(int, int*, TTrc*);
  // Through the converter of the document's extension: 1 written, 0 no converter took it,
  // -1 the converter failed.
  int SaveThroughConverter(TTrc* trace);
  int SaveAsSor(TTrc* trace);
  void ReportSaveFailure(const std::string& fileName);
  // The filter text of a configured entry in the current language.
  std::string FilterText(const TModuleFileExtInfo& entry) const;
  std::vector<TTrc*> Selected(TTrcList* list, bool ownOnly) const;

  TModuleDll& dll;
  std::vector<TModuleFileExtInfo> formats;
  TFileDialog* openDialog = nullptr;
  TFileDialog* saveDialog = nullptr;
  std::unique_ptr<TfrmSaveAsEx> saveAsEx;
  std::unique_ptr<TTrc> previewTrace;
};
