#pragma once
// Splits a command line into tokens in place: blanks separate, a token that begins with a
// double quote runs to the next double quote and keeps both quotes (the caller removes them).

class TCommandLine {
public:
  // line: the caller's writable text, changed by NextToken; null gives no tokens.
  explicit TCommandLine(char* line);

  // The next token, or null when only blanks remain.
  char* NextToken();

private:
  char* current;  // the scan position; the start of the line is the first token
};
