#pragma once
// The program folder: the folder that holds the program, every module, the settings, the
// log and the data files. Code compiled into the program answers the program's folder; code
// compiled into a module answers the module file's folder (modules lie beside the program).
// Files that the system opens by a bare name are opened here, never in the current folder.
#include <string>

// The folder, without a trailing '/' ("/" for the root); "." when it cannot be found.
std::string ProgramFolder();

// `name` inside the program folder. A name that already holds a '/' is returned unchanged
// (the caller named a path of its own).
std::string ProgramFile(const std::string& name);

// `name` inside `folder`, with one '/' between them whether or not `folder` ends in one
// (hosts hand their folder either way); an empty folder means the program folder.
std::string FolderFile(const std::string& folder, const std::string& name);
