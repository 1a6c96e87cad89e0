#pragma once
// The main window's exports of a trace: the tab-separated text table, and the spreadsheet
// workbook written after a trace window's save and at the end of a measurement run (when the
// "excel" setting of quorvex.ini [common] is on).
#include <functional>
#include <string>

class TSorData;

// The text table into fileName. A file that cannot be written is shown (caption text 3001,
// the file name + " - " + text 3102); false then.
bool WriteTraceText(const TSorData& trace, const std::string& fileName);

// The workbook of the trace into target (an existing one is replaced only by a complete new
// one). Silent: false and *error set on failure, for the status bar.
bool ExportTraceToExcel(const TSorData& trace, const std::string& target, std::string* error = nullptr);

// From any thread (the measurement thread at the end of a run): the export runs later on
// the window thread, on the trace that fetch answers there (null: nothing is exported);
// done, when given, gets the outcome there. Returns at once; no window is touched from the
// calling thread.
void PostExportTraceToExcel(std::function<const TSorData*()> fetch, std::string target,
                            std::function<void(bool, const std::string&)> done = {});
