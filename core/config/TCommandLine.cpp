#include "core/config/TCommandLine.h"

TCommandLine::TCommandLine(char* line) : current(line) {}

char* TCommandLine::NextToken() {
  if (!current) return nullptr;
  while (*current == ' ') ++current;  // tabs are not separators
  if (!*current) return nullptr;
  char* token = current;
  char terminator = ' ';
  if (*current == '"') {
    terminator = '"';
    ++current;
  }
  while (*current && *current != terminator) ++current;
  if (terminator == '"' && *current) ++current;  // over the closing quote
  if (*current) *current++ = 0;  // after a closing quote this is whatever follows it
  return token;
}
