#pragma once
// Language strings: every caption, hint and message is looked up by a numeric id. The
// table is filled from the built-in English tables, then from an optional language: an
// INI file (".lng") or a text compiled into the program (TIni's embedded texts, type
// "RESLANG"). Texts are kept as the language file's bytes; DecodeText turns them into
// UTF-16 by the language's "charset" key.
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/text/TString.h"

class TIni;

// One entry of a built-in table.
struct TStringResourceItem {
  int32_t id;
  const char* text;
};

class TStringResource {
public:
  TStringResource();
  virtual ~TStringResource();
  TStringResource(const TStringResource&) = delete;
  TStringResource& operator=(const TStringResource&) = delete;

  // Removes all strings; version, charset, font name and FileName stay.
  virtual void Clear();
  // Reads the INI file named by FileName. -1 (and an error in the log) when it cannot be read.
  virtual int LoadFromFile();
  // Takes version, charset and font name from the unnamed section when it holds keys, and
  // every key whose name begins with a decimal number other than -1 as a string of that id.
  virtual int LoadFromIni(TIni& ini);
  // Reads the embedded text of that name and type (see TIni::LoadFromResource); -1 when
  // there is none.
  virtual int LoadFromResource(const void* module, const char* name, const char* type);
  virtual void LoadFromArray(const TStringResourceItem* items, int32_t count);
  // "\n" (backslash, n) in the text becomes a blank and a line feed. null stores "".
  virtual void SetString(int32_t id, const char* text);
  // The text of the id; a missing id gives "" and an error in the log.
  virtual TString GetString(int32_t id);
  virtual TString GetVersion();
  virtual TString GetCharset();
  virtual TString GetFontName();

  // The text (a language text, or one built from them) in UTF-16, decoded by the charset.
  TwString DecodeText(const TString& text) const;
  // text decoded by a "charset" value: "1251", "2312", or a character-set number 0..255.
  static TwString Decode(const TString& text, const TString& charset);
  // text decoded by a character-set number 0..255 (a font's, as CharsetNumber gives); the
  // default set, unknown numbers and numbers out of that range are code page 1251.
  static TwString DecodeCharset(const TString& text, int charsetNumber);

  // The character-set number a "charset" value stands for: "1251" (blanks trimmed) 204,
  // "2312" 134, an integer 0..255 itself, anything else 1 (the default set).
  static int CharsetNumber(const TString& charset);

  // The language file's full path, or the resource name; set by the caller before loading.
  TString FileName;

private:
  struct Entry {
    int32_t id;
    TString text;
  };
  std::vector<Entry> strings;  // unsorted, in the order of first definition, one entry per id
  // Where each id's entry is, so that a language of many ids loads in linear time.
  std::unordered_map<int32_t, size_t> byId;
  TString version;
  TString charset;
  TString fontname;
};

// The program's language table: created by the main window at start, null before.
extern TStringResource* g_StringResource;
