/*
 * Turns the [util] settings into menu items and runs the module behind an item when it is clicked.
 * BuildMenu replaces FEntries and tags each new item with its entry's index; ItemClick finds the
 * entry again by that tag, loads its module if needed and calls its service. SetContext fills the
 * FArgs that the service receives. UpdateCaptions sets the item texts, so it has to run again
 * after a language change.
 */
#include "app/modules/TModuleUtil.h"

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/config/TIni.h"
#include "core/text/TStringResource.h"
#include "ui/TLanguageBox.h"
#include "platform/ProgramFolder.h"
#include "ui/ProgramText.h"

namespace {

// A menu caption as it reads: the mnemonic markers go, and "&&" (a written '&') is one '&'.
QString WithoutMnemonic(const QString& caption) {
  QString text;
  text.reserve(caption.size());
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&') {
      // A lone or trailing '&' is dropped, and a pair gives one: "&Cut && Paste" becomes "Cut &
      // Paste".
      if (i + 1 >= caption.size() || caption[i + 1] != '&') continue;
      ++i;
    }
    text += caption[i];
  }
  return text;
}

}  // namespace

void ParseUtilEntry(const char* text, TModuleUtilInfo& entry) {
  std::string value = text ? text : "";
  // An empty text leaves the entry exactly as it came in, CaptionId included.
  if (value.empty()) return;
  entry.CaptionId = -1;
  std::string::size_type first = value.find('|');
  if (first == std::string::npos) return;  // no module: no item
  std::string::size_type second = value.find('|', first + 1);
  if (second != std::string::npos) {
    int id = -1;
    if (std::sscanf(value.c_str() + second + 1, "%d", &id) == 1) entry.CaptionId = id;
    value.erase(second);
  }
  entry.Module = value.substr(0, first).c_str();
  entry.Caption = value.substr(first + 1).c_str();
}

std::vector<TModuleUtilInfo> ReadUtilEntries(TIni& ini) {
  TIniSection* section = ini.FindSection("util");
  if (!section) return {};
  int32_t count = std::clamp(section->ReadInteger("count", 0, 0), 0, kMaxUtilEntries);
  std::vector<TModuleUtilInfo> entries(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "%s%02d", "util_", i + 1);
    TIniKey* found = section->FindKey(key);
    ParseUtilEntry(found ? found->Value().c_str() : "", entries[static_cast<size_t>(i)]);
  }
  return entries;
}

TModuleUtil::TModuleUtil(TModuleDll& loader, const std::string& baseDir) : dll(loader), FBaseDir(baseDir) {
  // Empty is tested first because back() needs at least one character; an empty folder becomes
  // "/".
  if (FBaseDir.empty() || FBaseDir.back() != '/') FBaseDir += '/';
}

TModuleUtil::~TModuleUtil() {
  for (TModuleUtilInfo& entry : FEntries) TModuleDll::ReleaseModule(entry.Handle);
  FEntries.clear();
}

void TModuleUtil::BuildMenu(QMenu* parent) {
  TIni ini(FolderFile(FBaseDir, "quorvex.ini").c_str());
  ini.Load();
  BuildMenu(parent, ini);
}

void TModuleUtil::BuildMenu(QMenu* parent, TIni& ini) {
  // Modules of the previous build are released before the assignment below replaces the slots that
  // hold them.
  for (TModuleUtilInfo& entry : FEntries) TModuleDll::ReleaseModule(entry.Handle);
  FEntries = ReadUtilEntries(ini);
  if (!parent) return;
  QObject* owner = parent->parent() ? parent->parent() : parent;
  for (size_t i = 0; i < FEntries.size(); ++i) {
    TModuleUtilInfo& entry = FEntries[i];
    // A skipped entry keeps its place in FEntries, so the tags are entry indexes and can differ
    // from menu positions.
    if (entry.Module.Length() == 0 && entry.Caption.Length() == 0) continue;
    auto* item = new QAction(owner);
    item->setData(static_cast<int>(i));  // the entry's index, as the item's tag
    connect(item, &QAction::triggered, this, [this, item] { ItemClick(item); });
    parent->addAction(item);
    entry.Item = item;
  }
  UpdateCaptions();
  parent->menuAction()->setVisible(!parent->actions().isEmpty());
}

void TModuleUtil::SetContext(TPort* port, TXKMDevInfo* devInfo, TOTDR* device) {
  FArgs.Port = port;
  FArgs.DevInfo = devInfo;
  FArgs.Device = device;
}

void TModuleUtil::ItemClick(QAction* item) {
  if (!item) return;
  bool ok = false;
  int index = item->data().toInt(&ok);
  if (!ok || index < 0 || static_cast<size_t>(index) >= FEntries.size()) return;
  TModuleUtilInfo& entry = FEntries[static_cast<size_t>(index)];
  // The slot keeps the module after a successful load, so later clicks go straight to the symbol
  // lookup.
  if (!entry.Handle) dll.LoadModule(entry.Handle, entry.Module.c_str(), 1);
  auto service = entry.Handle ? reinterpret_cast<TUtilServiceFn>(entry.Handle->Symbol("_ServiceFunction")) : nullptr;
  if (!service) {
    // Reached when the load left the slot null and also when the module lacks the symbol; a
    // disabled item can't be clicked into another try.
    item->setEnabled(false);
    return;
  }
  int value = 1;
  // FArgs is passed by address at click time, so a new SetContext takes effect on the next click
  // without rebuilding the menu.
  service(1, &value, &FArgs);
}

void TModuleUtil::UpdateCaptions() {
  // No string resource, or one without a file name, counts as the built-in language; otherwise the
  // text is looked up by CaptionId.
  bool builtIn = !g_StringResource || g_StringResource->FileName.Length() == 0;
  for (TModuleUtilInfo& entry : FEntries) {
    if (!entry.Item) continue;
    QString caption;
    if (builtIn) {
      caption = TraceToQt(entry.Caption);  // the built-in captions are code page 1251
    } else {
      caption = LanguageText(entry.CaptionId, "");
    }
    // The menu shows the mnemonic; the status bar and the tooltip show the caption as it reads.
    entry.Item->setText(caption);
    entry.Item->setToolTip(WithoutMnemonic(caption));
    entry.Item->setStatusTip(WithoutMnemonic(caption));
  }
}
