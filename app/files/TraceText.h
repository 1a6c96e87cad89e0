#pragma once
// The data points of a trace as a table: the tab-separated text export, and the rows that
// the spreadsheet export writes into its workbook (the same cells).
//   TNDP<TAB>n
//   #<TAB><distance unit of FxdParams UD><TAB>dB
//   i<TAB>distance in km<TAB>level in dB      (one line per point, six decimals)
#include <cstdint>
#include <cstdio>
#include <string>

class TSorData;

// The points the table lists: those the data-points block really holds.
int32_t TraceTablePoints(const TSorData& trace);
// Point i's distance (km) and level (dB), each as the table prints it (six decimals).
double TraceTableDistance(const TSorData& trace, int32_t i);
double TraceTableLevel(const TSorData& trace, int32_t i);
// x as the table prints it (six decimals, ties to even) and read back: the double nearest to
// the printed decimal; -0 for a negative x that prints as "-0.000000".
double RoundToSixDecimals(double x);

// The whole table into an open stream; false when a write failed.
bool WriteTraceTable(const TSorData& trace, FILE* out);
// The table as text.
std::string TraceTableText(const TSorData& trace);
// The table into a new file (created or truncated); 0, or the errno of the failure.
int WriteTraceTextFile(const TSorData& trace, const char* fileName);
