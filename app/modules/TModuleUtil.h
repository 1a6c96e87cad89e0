#pragma once
// The utility menu: one entry per quorvex.ini [util] key, each a module that is loaded on the
// first click and called with the utility request (the connected instrument's port, device
// record and instrument object):
//   count=N
//   util_01=<module>|<caption>[|<caption text id>]
#include <QObject>

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/TModuleDll.h"
#include "plugin/TUtilModuleArgs.h"
#include "core/text/TString.h"

class QAction;
class QMenu;
class TIni;

struct TModuleUtilInfo {
  TString Module;           // module file name
  TString Caption;          // caption under the built-in language
  QAction* Item = nullptr;  // its menu item, owned by the menu's owner; null for no item
  int32_t CaptionId = -1;   // language text id of the caption; -1 none
  TModuleSlot Handle;       // the module, null until first use
};

// At most this many entries are read from [util].
constexpr int32_t kMaxUtilEntries = 99;

// The entries of [util] (no menu items yet). A count outside 0..kMaxUtilEntries is held
// inside it; an entry without a '|' has no module (it gets no item).
std::vector<TModuleUtilInfo> ReadUtilEntries(TIni& ini);
// One entry from the text of its key.
void ParseUtilEntry(const char* text, TModuleUtilInfo& entry);

class TModuleUtil : public QObject {
  Q_OBJECT
public:
  // dll: the loader the entry modules go through; baseDir: the program folder.
  TModuleUtil(TModuleDll& dll, const std::string& baseDir);
  // Releases every loaded entry module, then the entries.
  ~TModuleUtil() override;

  // Builds the entries from quorvex.ini in the program folder and one item per usable entry
  // under parent; parent is shown only when it has items.
  void BuildMenu(QMenu* parent);
  // The same from a settings document already read.
  void BuildMenu(QMenu* parent, TIni& ini);
  // The instrument the utility modules work with; all null without one.
  void SetContext(TPort* port, TXKMDevInfo* devInfo, TOTDR* device);
  // Runs the entry of the item: loads its module on first use and calls service 1 with the
  // utility request; an entry whose module does not load or has no service is disabled.
  void ItemClick(QAction* item);
  // Captions (and hints) for the current language.
  void UpdateCaptions();

  const TUtilModuleArgs& Args() const { return FArgs; }
  const std::vector<TModuleUtilInfo>& Entries() const { return FEntries; }

private:
  TModuleDll& dll;
  std::string FBaseDir;
  TUtilModuleArgs FArgs;
  std::vector<TModuleUtilInfo> FEntries;  // the entry count is its size
};
