/*
 * Takes names apart and puts them together again as plain strings, keeping nothing between calls.
 * The functions that alter a given name go through SplitFileName, whose three parts joined in
 * order give the name back unchanged. Nothing here checks whether a file of the resulting name
 * already exists.
 */
#include "app/files/FileNames.h"

#include <cctype>
#include <cstdio>

#include "core/text/TLanguageFormat.h"

TFileNameParts SplitFileName(const std::string& name) {
  TFileNameParts parts;
  std::string::size_type slash = name.rfind('/');
  std::string::size_type start = slash == std::string::npos ? 0 : slash + 1;
  parts.folder = name.substr(0, start);
  std::string file = name.substr(start);
  // Only the file part is searched, so "d.1/trace" has no extension, while "a.b.sor" splits into
  // "a.b" and ".sor".
  std::string::size_type dot = file.rfind('.');
  parts.base = dot == std::string::npos ? file : file.substr(0, dot);
  parts.ext = dot == std::string::npos ? std::string() : file.substr(dot);
  return parts;
}

std::string LowerExtension(const std::string& name) {
  std::string ext = SplitFileName(name).ext;
  if (!ext.empty()) ext.erase(0, 1);
  // The cast matters for bytes above 127: tolower is undefined for negative values.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

std::string WithoutExtension(const std::string& name) {
  TFileNameParts parts = SplitFileName(name);
  return parts.folder + parts.base;
}

std::string StripIndexSuffix(const std::string& name) {
  TFileNameParts parts = SplitFileName(name);
  // Unlike NextNumberedName, this does not ask for digits: "north_line.sor" becomes "north.sor".
  std::string::size_type bar = parts.base.rfind('_');
  if (bar != std::string::npos) parts.base.erase(bar);
  return parts.folder + parts.base + parts.ext;
}

std::string NextNumberedName(const std::string& lastSaved) {
  if (lastSaved.empty()) return std::string();
  TFileNameParts parts = SplitFileName(lastSaved);
  long n = 0;
  std::string::size_type bar = parts.base.rfind('_');
  if (bar != std::string::npos) {
    std::string digits = parts.base.substr(bar + 1);
    bool allDigits = digits.size() <= 9;  // a longer run is a name, not a counter
    for (char c : digits) allDigits = allDigits && std::isdigit(static_cast<unsigned char>(c));
    if (allDigits) {
      // Nine digits fit even a 32-bit long, so stol cannot overflow. "a_09.sor" leads to
      // "a_10.sor" and "a_.sor" to "a_01.sor", but "a_b.sor" keeps its base and gives
      // "a_b_01.sor".
      n = digits.empty() ? 0 : std::stol(digits);
      parts.base.erase(bar);
    }
  }
  char number[32];
  std::snprintf(number, sizeof number, "%.2ld", n + 1);
  return parts.folder + parts.base + "_" + number + parts.ext;
}

std::vector<std::string> WavelengthNames(const std::string& base, const std::vector<int>& wavelengths,
                                         const std::string& ext) {
  std::vector<std::string> names;
  for (size_t i = 0; i < wavelengths.size(); ++i) {
    int earlier = 0;
    // Counts equal wavelengths before this one: for 1310, 1550, 1310 the third finds one and ends
    // in "_1310(2)".
    for (size_t j = 0; j < i; ++j) earlier += wavelengths[j] == wavelengths[i];
    std::string name = base + "_" + std::to_string(wavelengths[i]);
    if (earlier > 0) name += "(" + std::to_string(earlier + 1) + ")";
    names.push_back(name + ext);
  }
  return names;
}

std::string MeasurementName(int counter) {
  TString format = LanguageFormat(2520, "meas%02d.sor");
  char name[512];
  // A text longer than 511 characters is cut to fit.
  std::snprintf(name, sizeof name, format.c_str(), counter);
  return name;
}

std::string WorkbookNameFor(const std::string& savedName) { return WithoutExtension(savedName) + ".xlsx"; }
