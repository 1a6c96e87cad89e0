#pragma once
// Version texts of a deliverable. Each binary (the program, every module, every tool)
// carries one version record, generated at build time by qv_add_version
// (cmake/Version.cmake) as an ELF note (section ".note.qv.version", owner "quorvex"). The
// note needs no exported symbol: TProjectRCVersion finds it among the program headers of the
// loaded file that holds a given address, so it reads any loaded module's record, whatever
// that module exports. A binary built without one answers false to every lookup.
#include <cstddef>
#include <cstdint>

#include "core/text/TString.h"

class TProjectRCVersion {
public:
  // module: null for the program itself (the executable, also when called from a module), or
  // any address inside a loaded module (a function or object of it): that module's record
  // and file name are taken.
  explicit TProjectRCVersion(const void* module = nullptr);
  TProjectRCVersion(const TProjectRCVersion&) = delete;
  TProjectRCVersion& operator=(const TProjectRCVersion&) = delete;

  // True and text pointing at the value (valid while this object lives), or false when
  // the binary has no record or the record no such value.
  bool GetFileVersion(const char*& text) const;
  bool GetLegalCopyright(const char*& text) const;
  bool GetWebSite(const char*& text) const;
  bool GetEMail(const char*& text) const;
  bool GetComments(const char*& text) const;
  // True and the module's file path, or false when it could not be found.
  bool GetModulePath(const char*& path) const;

  // The note that holds a record: owner name and type.
  static constexpr const char* kNoteOwner = "quorvex";
  static constexpr uint32_t kNoteType = 1;
  // Takes the texts from a note's descriptor: a byte whose bits 0..4 say which of FileVersion,
  // LegalCopyright, WebSite, E-Mail and Comments are given, then the five texts, each ending
  // with a zero byte (empty when not given); bytes after the fifth text are ignored. A
  // descriptor of another shape leaves the object without version data and gives false.
  bool ReadNote(const uint8_t* desc, size_t size);

private:
  enum Field { kFileVersion, kLegalCopyright, kWebSite, kEMail, kComments, kFieldCount };
  bool Answer(Field field, const char*& text) const;

  bool hasData = false;
  uint8_t given = 0;  // bit per field
  TString texts[kFieldCount];
  TString fileName;
};
