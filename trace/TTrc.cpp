/*
 * Creates, copies and frees a trace document together with the TSorData it owns.
 */
#include "trace/TTrc.h"

TTrc::TTrc() { Init(); }

TTrc::TTrc(const char* fileName) {
  Init();
  FileName = fileName;
}

TTrc::~TTrc() { delete Data; }

void TTrc::Init() {
  Data = new TSorData();
  Hidden = 0;
  Compared = 0;
  Empty = 0;
  NoFile = 0;
  FileName = "";
  Text = "";
  Color = 0;
  Shift = 0.0;
}

void TTrc::Assign(const TTrc& source) {
  if (this == &source) return;
  Color = source.Color;
  // Copies into the existing object, so pointers obtained from GetSorData stay valid.
  Data->Assign(*source.Data);
  FileName = source.FileName;
  Compared = source.Compared;
  Text = source.Text;
  Empty = 0;
}
