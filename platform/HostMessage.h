#pragma once
// Message boxes that a module asks the program to show. A module has no toolkit of its own:
// the program exports QvHostMessage (ui/TPrompter.cpp), which shows the box through the
// program's prompter in the window thread, and a module finds it by name in the process.
enum THostMessageIcon : int { hmInformation = 0, hmWarning = 1, hmError = 2 };

// Hands the box to the program; false when the process offers none (a tool, a test without
// a window thread), so the caller keeps its log line as the only trace.
bool HostMessage(const char* text, const char* caption, THostMessageIcon icon);
