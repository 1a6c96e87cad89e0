#pragma once
// A "._sa" set-up file of the extended save dialog: the dialog's caption, the folder
// browser's title and the items from which a trace file name is composed: each a free text
// or a choice from a list (each choice standing for a fixed piece of name), optionally
// ending a folder level. Reading and composing are plain functions, so they are tested
// without the dialog.
#include <cstdint>
#include <string>
#include <vector>

#include "core/text/TString.h"

class TIni;

struct TSaveAsItem {
  int32_t ItemCount = 0;  // choices; 0 or less: a free-text item
  int32_t IsDirEnd = 0;   // a folder separator follows the item's piece
  int32_t Visible = 1;    // 0: no control, nothing added to the name
  TString Description;    // label left of the control
  std::vector<TString> Labels;  // the choices as shown
  std::vector<TString> Values;  // the piece of name of each choice

  bool IsFreeText() const { return ItemCount <= 0; }
};

// What the user gave for one item: the typed text of a free-text item (UTF-16), or the index
// of the chosen entry of a list item.
struct TSaveAsEntry {
  std::u16string text;
  int32_t selected = 0;
};

class TSaveAsSetup {
public:
  // The file's counts are held to what the dialog can show: a damaged or hostile file must
  // not make it build controls without end.
  static constexpr int32_t kMaxItems = 64;
  static constexpr int32_t kMaxChoices = 99;  // "Item01" .. "Item99"

  // Reads the file; a missing or unreadable file gives no items.
  void Load(const char* path);
  void Read(TIni& ini);
  void Clear();

  // The items that have a control; the set-up counts only when there is at least one.
  int32_t VisibleCount() const;

  TString Caption;
  TString BrowseTitle;
  std::vector<TSaveAsItem> Items;  // in set-up order, the invisible ones included
};

// The file name, in UTF-16: folder (as the system names it), a separator, then for each
// visible item its piece (the typed text, or the value of the chosen entry, decoded from code
// page 1251 as the set-up file holds it; nothing for an entry out of range) followed by a
// separator when the item ends a folder level, then the default extension. entries runs
// parallel to setup.Items; a missing entry adds nothing. Composing in UTF-16 keeps folder
// names of any script whole: the caller hands the name to the file system in its own spelling.
std::u16string ComposeSaveAsName(const std::u16string& folder, const TSaveAsSetup& setup,
                                 const std::vector<TSaveAsEntry>& entries, const std::u16string& defaultExt);

// The folder separator of composed names.
constexpr char kSaveAsSeparator = '/';
