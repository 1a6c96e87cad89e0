#pragma once
// File-name arithmetic of the trace files: extensions, the index suffix of a name, the next
// numbered name, the names of a linked set or a measurement series, the automatic names of
// new measurements and the workbook beside a saved trace. Plain text in, plain text out;
// '/' is the folder separator.
#include <string>
#include <vector>

// A name split into its folder (with its trailing '/'), its base and its extension (with the
// dot; "" when the file part holds no dot).
struct TFileNameParts {
  std::string folder;
  std::string base;
  std::string ext;
};
TFileNameParts SplitFileName(const std::string& name);

// The extension without the dot, lower-cased ("TRC" and "trc" both give "trc").
std::string LowerExtension(const std::string& name);
// The name without its extension.
std::string WithoutExtension(const std::string& name);

// The last '_' of the base and everything after it removed; a base without '_' unchanged.
std::string StripIndexSuffix(const std::string& name);

// The name after lastSaved: the digits after the base's last '_' (none counts as 0) go up by
// one, formatted with at least two digits; a base without such a number gets "_01". Empty
// when lastSaved is empty.
std::string NextNumberedName(const std::string& lastSaved);

// The names of traces measured or saved together: base + "_" + nominal wavelength (nm) + ext,
// one per wavelength, in order. A wavelength that stands twice would give two traces one
// file: the later ones get "(2)", "(3)", ... after the wavelength.
std::vector<std::string> WavelengthNames(const std::string& base, const std::vector<int>& wavelengths,
                                         const std::string& ext);

// The automatic name of a new measurement: the language text 2520 (built-in "meas%02d.sor")
// with the counter.
std::string MeasurementName(int counter);

// The workbook exported beside a saved trace: its extension replaced by ".xlsx".
std::string WorkbookNameFor(const std::string& savedName);
