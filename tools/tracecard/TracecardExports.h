#pragma once
// The exports of tracecardlib.so as its callers (the launcher, the tests) look them up.
class TLogFile;
class TTrc;

// Keeps the host's log and gives it back.
using TTracecardDllInitFn = TLogFile* (*)(TLogFile* log);
// 1 editable, 2 read-only on the document's trace; 1 when the dialog closed with OK.
using TTracecardServiceFn = int (*)(int type, int* value, TTrc* document);
// The dialog on a SOR file; 1 when the file was written by OK or fields were pasted, 0 when
// closed otherwise, -1 when the file could not be read or written.
using TShowTracecardFn = int (*)(char* fileName, char* displayName, int readOnly, int toolWindow);

// The library's file name in the program folder.
inline constexpr const char* kTracecardLibrary = "tracecardlib.so";
