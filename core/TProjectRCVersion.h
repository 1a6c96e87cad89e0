#pragma once
// Version texts of a deliverable. Each binary (the program, every module, every tool)
// carries one version record, generated at build time by qv_add_version
// (cmake/Version.cmake); TProjectRCVersion reads the record of the binary it is compiled
// into. A binary built without one answers false to every lookup.

#include "core/TString.h"

// The generated record: each text null when the build gave none.
struct TVersionRecord {
  const char* FileVersion;
  const char* LegalCopyright;
  const char* WebSite;
  const char* EMail;
  const char* Comments;
};

class TProjectRCVersion {
public:
  // module: null for the program itself, or any address inside a module (a function or
  // object of it), whose file name is then taken.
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

private:
  static bool Answer(const char* value, const char*& text);

  const TVersionRecord* data;
  TString fileName;
};
