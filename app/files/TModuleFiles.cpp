/*
 * Picks a converter module or the SOR code for each trace file, by extension, and keeps the file
 * dialogs in step with that choice. LoadFormats fills the format table first; the filters,
 * FindFormat and ChooseSaveName then walk it in the same order, so a filter item number can be
 * turned back into an entry. Reading tries the converter and falls back to SOR. Saving does the
 * same, but a converter that took the file and failed ends the attempt. The preview reads into a
 * trace of its own, which the open dialog's hooks share.
 */
#include "app/files/TModuleFiles.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "app/dialogs/sd_Save.h"
#include "app/files/FileNames.h"
#include "plugin/TModuleDll.h"
#include "app/modules/TModules.h"
#include "core/config/TIni.h"
#include "core/config/TLenUnit.h"
#include "core/system/TFileReplace.h"
#include "core/system/TLogFile.h"
#include "core/text/TStringResource.h"
#include "plugin/TAutoData.h"
#include "ui/TLanguageBox.h"
#include "trace/TSorFilter.h"
#include "trace/TTrc.h"
#include "trace/TTrcList.h"
#include "platform/ProgramFolder.h"

namespace {

// The order of these three pairs fixes items 1 to 3 of the save dialog, which ChooseSaveName
// returns as the revision chosen.
constexpr const char* kSorRevisionsFilter =
    "Bellcore rev. 2.0 (.SOR)|*.sor|Bellcore rev. 1.1 (.SOR)|*.sor|Bellcore rev. 1.0 (.SOR)|*.sor";

void LogFileError(const char* text, const std::string& fileName) {
  if (g_Log) g_Log->Error('D', text, fileName.c_str());
}

// A language text as 8-bit text (the dialogs' filters are built from such texts).
std::string Language(int32_t id, const char* builtIn) {
  // Without a loaded language file the built-in English text is used, so the filters are complete
  // before any language is chosen.
  if (!g_StringResource || g_StringResource->FileName.Length() == 0) return builtIn;
  return g_StringResource->GetString(id).c_str();
}

// What identifies one state of a file: a converter's write must leave the file changed.
struct TFileStamp {
  bool exists = false;
  struct stat info {};
};
TFileStamp StampOf(const std::string& path) {
  TFileStamp stamp;
  // A folder or other special file counts as absent. The info fields mean something only when
  // exists is true.
  stamp.exists = ::stat(path.c_str(), &stamp.info) == 0 && S_ISREG(stamp.info.st_mode);
  return stamp;
}
bool WrittenSince(const TFileStamp& before, const TFileStamp& after) {
  if (!after.exists) return false;
  if (!before.exists) return true;
  // One difference is enough. A converter that replaces the file by renaming another over it gives
  // a new inode even when size and time agree, and one that rewrites it in place shows in the size
  // or the nanosecond time.
  return after.info.st_ino != before.info.st_ino || after.info.st_size != before.info.st_size ||
         after.info.st_mtim.tv_sec != before.info.st_mtim.tv_sec ||
         after.info.st_mtim.tv_nsec != before.info.st_mtim.tv_nsec;
}

}  // namespace

TModuleFiles::TModuleFiles(TModuleDll& dll, const std::string& baseFolder)
    : BaseFolder(baseFolder), dll(dll), saveAsEx(std::make_unique<TfrmSaveAsEx>()) {
  executeSaveAsEx = [](TfrmSaveAsEx& dialog) { return dialog.exec() == QDialog::Accepted; };
  // Names are appended directly to BaseFolder, so "/opt/app" must become "/opt/app/". An empty
  // folder stays empty and leaves such names relative to the working folder.
  if (!BaseFolder.empty() && BaseFolder.back() != '/') BaseFolder += '/';
}

TModuleFiles::~TModuleFiles() {
  // The dialog may outlive this manager: it asks nothing of it any more.
  if (openDialog) {
    openDialog->PreviewSelectionChange = nullptr;
    openDialog->PreviewDrawing = nullptr;
    openDialog->PreviewButtonClick = nullptr;
  }
  // Only entries after the built-in ones can have a module loaded, because FindFormat never hands
  // out a lower index to ServiceOf.
  for (size_t i = kBuiltInFormats; i < formats.size(); ++i) TModuleDll::ReleaseModule(formats[i].Handle);
}

void TModuleFiles::LoadFormats(TFileDialog* open, TFileDialog* save) {
  TIni ini(FolderFile(BaseFolder, "quorvex.ini").c_str());
  ini.Load();  // a missing file reads as empty: the built-in entries only
  formats = ReadFormatTable(ini);
  openDialog = open;
  saveDialog = save;
  if (openDialog) {
    previewTrace = std::make_unique<TTrc>();
    // The three hooks capture this manager, which is why the destructor has to clear them while
    // the dialog still exists.
    openDialog->PreviewSelectionChange = [this](const std::string& fileName, bool exists, std::string& description) {
      return PreviewSelectionChange(fileName, exists, description);
    };
    openDialog->PreviewDrawing = [this](bool exists) { return PreviewDrawing(exists); };
    openDialog->PreviewButtonClick = [this] { PreviewButtonClick(); };
  }
}

std::string TModuleFiles::FilterText(const TModuleFileExtInfo& entry) const {
  // With a language in use the entry's own text stands in when it names no language text.
  if (!g_StringResource || g_StringResource->FileName.Length() == 0 || entry.DescriptionId == -1)
    return entry.Description.c_str();
  return g_StringResource->GetString(entry.DescriptionId).c_str();
}

std::string TModuleFiles::OpenFilter() const {
  std::string filter = Language(10001, "Bellcore files") + " (.SOR)|*.sor";
  // Only entries with an import code get an item here, and only those with an export code in
  // SaveFilter, so the same item number can mean different formats in the two dialogs.
  for (size_t i = kBuiltInFormats; i < formats.size(); ++i)
    if (formats[i].ImportCode != -1)
      filter += "|" + FilterText(formats[i]) + "|*." + formats[i].Ext.c_str();
  return filter + "|" + Language(10000, "All files") + "|*.*";
}

std::string TModuleFiles::SaveFilter() const {
  std::string filter = kSorRevisionsFilter;
  // ChooseSaveName counts the writable entries with the same loop and the same test. A change to
  // the order or the condition here must be made there too, or files get the wrong extension.
  for (size_t i = kBuiltInFormats; i < formats.size(); ++i)
    if (formats[i].ExportCode != -1)
      filter += "|" + FilterText(formats[i]) + "|*." + formats[i].Ext.c_str();
  return filter;
}

void TModuleFiles::BuildFilters() {
  if (openDialog) openDialog->Filter = OpenFilter();
  if (saveDialog) saveDialog->Filter = SaveFilter();
}

void TModuleFiles::SetSaveAsExSetup(const std::string& fileName) {
  saveAsEx->SetupFile = (BaseFolder + fileName).c_str();
  saveAsEx->DefaultExt = ".sor";
  saveAsEx->LoadSetup();
}

int TModuleFiles::ExecuteOpen(std::string& name) {
  if (!openDialog || !openDialog->Execute()) return 0;
  name = openDialog->FileName;
  return openDialog->FilterIndex;
}

// The comparison is exact and the first matching entry wins. Both callers pass the result of
// LowerExtension. An entry whose code is -1 for the wanted direction is passed over, so a format
// may be readable without being writable.
int TModuleFiles::FindFormat(const std::string& ext, bool forWriting) const {
  for (size_t i = kBuiltInFormats; i < formats.size(); ++i) {
    int32_t code = forWriting ? formats[i].ExportCode : formats[i].ImportCode;
    if (code != -1 && ext == formats[i].Ext.c_str()) return static_cast<int>(i);
  }
  return -1;
}

// The index must come from a successful FindFormat, since it is not checked here. The loaded
// handle stays in the table entry, so later calls skip the loading and the destructor can release
// it.
int (*TModuleFiles::ServiceOf(int index))(int, int*, TTrc*) {
  TModuleFileExtInfo& entry = formats[static_cast<size_t>(index)];
  // A module that failed to load is tried (and reported by the loader) again next time.
  if (!entry.Handle && !dll.LoadModule(entry.Handle, entry.Module.c_str(), 1)) return nullptr;
  return reinterpret_cast<TFormatServiceFn>(entry.Handle->Symbol("_ServiceFunction"));
}

int TModuleFiles::ReadTrace(TTrc* trace) {
  if (!trace) return 0;
  std::string fileName = trace->FileName.c_str();
  try {
    int index = FindFormat(LowerExtension(fileName), false);
    if (index >= 0) {
      if (TFormatServiceFn service = ServiceOf(index)) {
        // The converter fills a separate trace, so one that gives up halfway leaves the caller's
        // data alone. Only a nonzero answer copies the result over; zero goes on to the SOR
        // reading below.
        TTrc converted(fileName.c_str());
        int argument = index;
        if (service(formats[static_cast<size_t>(index)].ImportCode, &argument, &converted) != 0) {
          trace->Data->Assign(*converted.Data);
          return 1;
        }
      }
    }
    // This is reached for every extension without a converter, and also when the converter could
    // not be loaded or declined. The data goes straight into the caller's trace, and success is
    // judged by the stream's error state after the read.
    TSorFile stream(fileName.c_str(), "rb");
    trace->Data->Read(stream);
    if (stream.error != TSorFile::ErrNone) return 0;
    TSorFilter(trace->Data).ReapplyStored();
    return 1;
  } catch (...) {
    return 0;
  }
}

int TModuleFiles::LoadTrace(TTrc* trace, bool report) {
  if (ReadTrace(trace)) {
    // A trace that brings its own events keeps them: TNKE of 0 starts the analysis, TNKE of 1 does
    // not. The answer of the analysis is not looked at, so the trace counts as loaded either way.
    if (trace->Data->KeyEvents->TNKE <= 0 && g_Modules) {
      TAutoData request;
      request.trace = trace->Data;
      g_Modules->CallAuto(5, &request, -1);
    }
    return 1;
  }
  if (!report) return 0;
  std::string fileName = trace ? trace->FileName.c_str() : "";
  LogFileError("error loading data from file ", fileName);
  ShowLanguageError(nullptr, 3101, "Error reading file.", QString::fromLocal8Bit(fileName.c_str()));
  return 0;
}

int TModuleFiles::SaveThroughConverter(TTrc* trace) {
  std::string fileName = trace->FileName.c_str();
  int index = FindFormat(LowerExtension(fileName), true);
  if (index < 0) return 0;
  TFormatServiceFn service = ServiceOf(index);
  if (!service) return 0;
  // The stamp has to be taken before the service runs, or there is nothing to compare the written
  // file with.
  TFileStamp before = StampOf(fileName);
  int argument = index;
  // Answer 0 lets Save go on to SOR. Answer 1 gives 1 if the file changed and -1 if it did not,
  // and any other answer, such as 2, gives -1.
  int answer = service(formats[static_cast<size_t>(index)].ExportCode, &argument, trace);
  if (answer == 0) return 0;  // not taken: written as SOR instead
  // A converter may answer success for a file it could not write: it counts as written only
  // when the file is there and changed.
  return answer == 1 && WrittenSince(before, StampOf(fileName)) ? 1 : -1;
}

int TModuleFiles::SaveAsSor(TTrc* trace) {
  std::string fileName = trace->FileName.c_str();
  if (LowerExtension(fileName) != "sor") {
    // The extension is added, not exchanged: "run.txt" becomes "run.txt.sor". The document keeps
    // the new name even when the write then fails.
    fileName += ".sor";
    trace->FileName = fileName.c_str();
  }
  return trace->Data->SaveToFile(fileName.c_str(), "wb") == 0 ? 1 : 0;
}

void TModuleFiles::ReportSaveFailure(const std::string& fileName) {
  LogFileError("error writting data to file ", fileName);
  ShowLanguageError(nullptr, 3102, "Error writing file.", QString::fromLocal8Bit(fileName.c_str()));
}

int TModuleFiles::Save(TTrc* trace) {
  if (!trace) return 0;
  std::string fileName = trace->FileName.c_str();
  try {
    std::string folder = SplitFileName(fileName).folder;
    std::error_code ignored;  // a folder that cannot be made shows as a failed write below
    if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
    // A file the user may not write stays as it is, whichever format it has: a converter
    // that refused it would otherwise have the trace written as SOR beside it.
    if (FileReplaceRefusal(fileName.c_str()) != 0) {
      ReportSaveFailure(fileName);
      return 0;
    }
    // Only 0 leads to the SOR attempt. After -1 the converter had accepted the document, so the
    // failure is reported and no SOR file is written in its place.
    int converted = SaveThroughConverter(trace);
    if (converted == 1) return 1;
    if (converted == 0 && SaveAsSor(trace)) return 1;
    // SaveAsSor may have added ".sor", so the name is fetched again and the report shows the file
    // that was really tried.
    fileName = trace->FileName.c_str();
  } catch (...) {
  }
  ReportSaveFailure(fileName);
  return 0;
}

// The pointers still belong to the list. Null entries are left out, and a null list gives an empty
// result, which SaveList and SaveLinkedSet count as success.
std::vector<TTrc*> TModuleFiles::Selected(TTrcList* list, bool ownOnly) const {
  std::vector<TTrc*> traces;
  if (!list) return traces;
  for (TTrc* trace : list->Items)
    if (trace && (!ownOnly || !trace->Compared)) traces.push_back(trace);
  return traces;
}

int TModuleFiles::SaveList(TTrcList* list, bool ownOnly) {
  int result = 1;
  for (TTrc* trace : Selected(list, ownOnly)) {
    // One failure does not stop the others. NoFile is cleared only for a trace that was really
    // written.
    if (Save(trace)) trace->NoFile = 0;
    else result = 0;
  }
  return result;
}

int TModuleFiles::SaveLinkedSet(TTrcList* list, const std::string& baseName, bool ownOnly) {
  std::vector<TTrc*> traces = Selected(list, ownOnly);
  if (traces.empty()) return 1;
  std::string base = WithoutExtension(baseName);
  std::vector<int> wavelengths;
  for (TTrc* trace : traces) wavelengths.push_back(trace->Data->GenParams->NW);
  // These names carry no extension; SaveAsSor adds ".sor" later, which for a non-empty base gives
  // the names put into linked. All of them are needed before the first save, because each file
  // stores the names of the others.
  std::vector<std::string> names = WavelengthNames(base, wavelengths, "");
  // The whole set is written in the revision of the list's first item, whatever revision each
  // trace had.
  uint16_t revision = list->GetSorData(0)->revision;
  // Each trace names the others by the files they are about to get (or already have).
  std::vector<std::string> linked;
  for (size_t i = 0; i < traces.size(); ++i)
    linked.push_back(base.empty() ? std::string(traces[i]->FileName.c_str()) : names[i] + ".sor");
  int result = 1;
  for (size_t i = 0; i < traces.size(); ++i) {
    TTrc* trace = traces[i];
    trace->FileName = names[i].c_str();
    trace->Data->revision = revision;
    TSorBlockXKMParameters* x = trace->Data->XKMParams;
    // The count must be set before the names are filled in. With three traces it is 2, and for i =
    // 1 the names of traces 0 and 2 go into slots 0 and 1; k skips the trace itself.
    x->SetWavelengthNameCount(static_cast<uint16_t>(traces.size() - 1));
    size_t k = 0;
    for (size_t j = 0; j < traces.size(); ++j) {
      if (j == i) continue;
      x->names[k] = linked[j].c_str();
      x->wnames[k] = x->names[k].ToWString();
      ++k;
    }
    if (Save(trace)) trace->NoFile = 0;
    else result = 0;
  }
  return result;
}

int TModuleFiles::NameSeriesFiles(TTrcList* list) {
  if (!list || list->GetCount() == 0) return 1;
  TFileNameParts first = SplitFileName(list->GetTrace(0)->FileName.c_str());
  int own = list->CountOwn();
  std::vector<int> wavelengths;
  for (int i = 0; i < own; ++i) wavelengths.push_back(list->GetOwn(i)->Data->GenParams->NW);
  // Folder, base and extension all come from the list's first trace, while only the own traces are
  // renamed. Nothing is written to disk here.
  std::vector<std::string> names = WavelengthNames(first.folder + first.base, wavelengths, first.ext);
  for (int i = 0; i < own; ++i) list->GetOwn(i)->FileName = names[static_cast<size_t>(i)].c_str();
  return 1;
}

int TModuleFiles::ChooseSaveName(std::string& name, bool extended) {
  if (extended && saveAsEx->VisibleCount > 0) {
    if (!executeSaveAsEx(*saveAsEx)) return 0;
    name = saveAsEx->FileName.c_str();
    return 1;
  }
  if (!saveDialog) return 0;
  // The dialog's FileName also serves as the memory of the last saved name that NextNumberedName
  // reads, so it changes even if the user then cancels.
  saveDialog->FileName = name;
  if (!saveDialog->Execute()) return 0;
  int item = saveDialog->FilterIndex;
  std::string ext = "sor";
  if (item > 3) {
    int writable = 3;
    // The counter moves only on writable entries. With item 5 the first writable entry makes it 4
    // and the second makes it 5, so the second one's extension is taken.
    for (size_t i = kBuiltInFormats; i < formats.size(); ++i)
      if (formats[i].ExportCode != -1 && ++writable == item) ext = formats[i].Ext.c_str();
  }
  // The chosen filter decides the extension, not what was typed: "run.txt" with item 1 becomes
  // "run.sor".
  name = WithoutExtension(saveDialog->FileName) + "." + ext;
  return item;
}

int TModuleFiles::StripIndexSuffix(std::string& name) {
  // The leading :: selects the free function; without it this method would call itself without
  // end.
  name = ::StripIndexSuffix(name);
  return 1;
}

int TModuleFiles::NextNumberedName(std::string& name, int mode) {
  // The last saved name lives in the save dialog, so without a dialog both modes leave name alone
  // and numbering finds nothing.
  if (mode == -1 || mode == -2) {
    if (saveDialog) {
      if (mode == -1) saveDialog->FileName = name;
      else name = saveDialog->FileName;
    }
    return 0;
  }
  std::string next = saveDialog ? ::NextNumberedName(saveDialog->FileName) : std::string();
  if (next.empty()) return 0;
  name = next;
  return 1;
}

bool TModuleFiles::PreviewSelectionChange(const std::string& fileName, bool fileExistsFlag, std::string& description) {
  if (!fileExistsFlag) return false;
  if (!previewTrace) previewTrace = std::make_unique<TTrc>();
  previewTrace->FileName = fileName.c_str();
  // On a failed read the description stays untouched and the false answer becomes the dialog's
  // flag, which keeps PreviewDrawing from showing leftovers in the reused trace.
  if (!ReadTrace(previewTrace.get())) return false;
  description = PreviewDescription(*previewTrace->Data, ProgramLenUnit());
  return true;
}

TPreviewDrawing TModuleFiles::PreviewDrawing(bool fileExistsFlag) const {
  TPreviewDrawing drawing;
  if (fileExistsFlag && previewTrace) {
    // The drawing only borrows the trace; the next selection overwrites its contents.
    drawing.trace = previewTrace.get();
    drawing.color = previewTrace->Color;
  }
  return drawing;
}

int TModuleFiles::PreviewButtonClick() {
  if (!previewTrace || !g_Modules) return 0;
  return g_Modules->CallInfo(previewTrace.get(), 1);
}
