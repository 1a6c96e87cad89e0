/*
 * Appends tagged lines to a text log. The three severity methods each check their own flag and
 * pass on to WriteEntry, which does the writing under the lock. The first entry of a run brings a
 * dated header with it, so a run that logs nothing adds no text to the file.
 */
#include "core/system/TLogFile.h"

#include <ctime>

TLogFile* g_Log = nullptr;

namespace {
const char kRule[] = "-------------------------------------------------------------\n";  // 61 '-'
}

TLogFile::TLogFile(const char* path) {
  file = path ? std::fopen(path, "a") : nullptr;
  opened = file != nullptr;
}

TLogFile::~TLogFile() {
  if (file) std::fclose(file);
}

// Bit 0 admits errors, bit 1 warnings and bit 2 messages: a mask of 5 keeps errors and messages
// and drops warnings.
void TLogFile::SetLevel(int mask) {
  errorsOn = (mask & 1) != 0;
  warningsOn = (mask & 2) != 0;
  messagesOn = (mask & 4) != 0;
}

void TLogFile::Error(char category, const char* text, const char* argument) {
  if (errorsOn) WriteEntry(category, 'E', text, argument);
}
void TLogFile::Message(char category, const char* text, const char* argument) {
  if (messagesOn) WriteEntry(category, 'M', text, argument);
}
void TLogFile::Warning(char category, const char* text, const char* argument) {
  if (warningsOn) WriteEntry(category, 'W', text, argument);
}

void TLogFile::WriteEntry(char category, char severity, const char* text, const char* argument) {
  if (!opened) return;
  std::lock_guard<std::mutex> guard(lock);
  if (!headerWritten) {
    std::time_t now = std::time(nullptr);
    char stamp[64];  // ctime form, which ends with its own line feed; never localised
    if (!ctime_r(&now, stamp)) stamp[0] = 0;
    std::fputs(kRule, file);
    std::fputs(stamp, file);
    std::fputs(kRule, file);
    headerWritten = 1;
  }
  std::fprintf(file, "%c %c\t %s %s\n", category, severity, text ? text : "", argument ? argument : "");
  // Without this flush, entries still in the stdio buffer would be lost if the process crashed.
  std::fflush(file);
}
