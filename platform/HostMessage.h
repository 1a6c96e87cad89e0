#pragma once
// Message boxes and beeps that a module asks the program for. A module has no toolkit of its
// own: the program exports QvHostMessage and QvHostBeep (ui/TPrompter.cpp), which show the box
// through the program's prompter and sound the desktop's beep in the window thread, and a
// module finds them by name in the process.
enum THostMessageIcon : int { hmInformation = 0, hmWarning = 1, hmError = 2 };

// Hands the box to the program; false when the process offers none (a tool, a test without
// a window thread), so the caller keeps its log line as the only trace.
bool HostMessage(const char* text, const char* caption, THostMessageIcon icon);

// The simple beep: the program's when the process offers one (true); else (a tool) the
// terminal's bell, written to the standard error when that is a terminal (false).
bool HostBeep();
