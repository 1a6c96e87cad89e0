/*
 * Reads, writes, copies and prints nested threshold data: the block holds levels, a level holds a
 * default set and its per-event sets, and a set holds four thresholds. ReadBody walks down this
 * tree, checks each count against the bytes left before sizing a list, and keeps the records read
 * without a stream error. The block hands its revision to a level first, since the level's layout
 * depends on it. TNL, TNTS and ParameterCount stand beside their lists, and WriteBody goes by
 * them. When key events change, the OnEvent methods make the same change in each level.
 */
#include "core/sor/TSorBlockRFTSParameters.h"

#include <cinttypes>

namespace {

// Smallest file record of a level: Enabled, the name's terminator, the default set, TNTS,
// and the closing threshold from revision 203.
uint32_t LevelMinSize(uint16_t rev) { return 2 + 1 + TThresholdsRFTSSet::kFileSize + 2 + (rev >= 203 ? 6 : 0); }
// Smallest universal parameter: the name's terminator, Value, Scale.
const uint32_t kParameterMinSize = 1 + 4 + 2;

// Counts come from the file: a count whose records cannot fit in the bytes left is refused
// before anything is allocated for it, at every level of nesting.
void CheckCount(TSorFile& stream, uint32_t count, uint32_t bytesEach, const char* what) {
  // Multiplied in 64 bits so that a large count cannot wrap round to a small product. An exact fit
  // passes: 3 records of 26 bytes need 78, and 78 bytes left are enough.
  if (count > 0 && static_cast<uint64_t>(count) * bytesEach > stream.Remaining())
    throw TSorException(what, static_cast<int>(count));
}

}  // namespace

// ---- TShortThreshold ----

TShortThreshold::TShortThreshold(const TShortThreshold& other) : TSorBlock(other) { Assign(other); }

TShortThreshold& TShortThreshold::operator=(const TShortThreshold& other) {
  Assign(other);
  return *this;
}

void TShortThreshold::Assign(const TShortThreshold& other) {
  if (this == &other) return;
  revision = other.revision;
  Absolute = other.Absolute;
  AbsoluteThreshold = other.AbsoluteThreshold;
  RelativeThreshold = other.RelativeThreshold;
}

void TShortThreshold::ReadBody(TSorFile& stream) {
  stream.ReadWord(Absolute);
  stream.ReadWord(AbsoluteThreshold);
  stream.ReadWord(RelativeThreshold);
}

void TShortThreshold::WriteBody(TSorFile& stream) {
  stream.WriteWord(Absolute);
  stream.WriteWord(AbsoluteThreshold);
  stream.WriteWord(RelativeThreshold);
}

void TShortThreshold::Dump(FILE* out) {
  SorDumpRule(out, '-');
  std::fputs("// TShortThreshold \n", out);
  std::fprintf(out, "Absolute=%hu\t", Absolute);
  std::fprintf(out, "AbsoluteThreshold=%hu\t", AbsoluteThreshold);
  std::fprintf(out, "RelativeThreshold=%hu\t", RelativeThreshold);
  SorDumpRule(out, '-');
}

// ---- TThresholdsRFTSSet ----

TThresholdsRFTSSet::TThresholdsRFTSSet(const TThresholdsRFTSSet& other) : TSorBlock(other) { Assign(other); }

TThresholdsRFTSSet& TThresholdsRFTSSet::operator=(const TThresholdsRFTSSet& other) {
  Assign(other);
  return *this;
}

void TThresholdsRFTSSet::Assign(const TThresholdsRFTSSet& other) {
  if (this == &other) return;
  revision = other.revision;
  Enabled = other.Enabled;
  for (int i = 0; i < 4; ++i) Thresholds[i].Assign(other.Thresholds[i]);
}

void TThresholdsRFTSSet::ReadBody(TSorFile& stream) {
  // Enabled takes 2 bytes and the four thresholds 6 each, which gives the 26 of kFileSize. The
  // count checks rely on that constant, so it must follow any change to this layout.
  stream.ReadWord(Enabled);
  for (TShortThreshold& t : Thresholds) t.ReadBody(stream);
}

void TThresholdsRFTSSet::WriteBody(TSorFile& stream) {
  stream.WriteWord(Enabled);
  for (TShortThreshold& t : Thresholds) t.WriteBody(stream);
}

void TThresholdsRFTSSet::Dump(FILE* out) {
  SorDumpRule(out, '-');
  std::fputs("// TThresholdsRFTSSet \n", out);
  std::fprintf(out, "Enabled=%hu\t", Enabled);
  for (TShortThreshold& t : Thresholds) t.Dump(out);
  SorDumpRule(out, '-');
}

// ---- TRFTSLevel ----

TRFTSLevel::TRFTSLevel(const TRFTSLevel& other) : TSorBlock(other) {
  TNTS = 0;
  Assign(other);
}

void TRFTSLevel::Assign(const TRFTSLevel& other) {
  // Assigning a level to itself would otherwise empty Sets before the loop below could copy them.
  if (this == &other) return;
  revision = other.revision;
  Enabled = other.Enabled;
  LevelName = other.LevelName;
  DefaultSet.Assign(other.DefaultSet);
  Sets.Clear();
  // Each set is duplicated, so later edits of one level do not show in the other.
  for (int32_t i = 0; i < other.Sets.Count(); ++i) Sets.Add(new TThresholdsRFTSSet(*other.Sets.Get(i)));
  TNTS = other.TNTS;
  Threshold.Assign(other.Threshold);
}

void TRFTSLevel::ClearEventSets() {
  Sets.Clear();
  TNTS = 0;
}

TThresholdsRFTSSet* TRFTSLevel::InsertEventSet(TThresholdsRFTSSet* set, int32_t index) {
  Sets.Insert(set, index);
  // Recounted from the list after the insertion, because WriteBody writes as many sets as TNTS
  // says.
  TNTS = static_cast<uint16_t>(Sets.Count());
  return set;  // what now stands at the (clamped) index
}

void TRFTSLevel::DeleteEventSet(int32_t index) {
  Sets.Delete(index);
  TNTS = static_cast<uint16_t>(Sets.Count());
}

void TRFTSLevel::ReadBody(TSorFile& stream) {
  // Sets from an earlier read are removed first, so a count refused below leaves the level without
  // any.
  ClearEventSets();
  stream.ReadWord(Enabled);
  stream.ReadString(LevelName);
  DefaultSet.ReadBody(stream);
  uint16_t count = 0;
  stream.ReadWord(count);
  CheckCount(stream, count, TThresholdsRFTSSet::kFileSize, "RFTSParams: threshold set count exceeds the data");
  Sets.Resize(count);  // sized once; cut back to the sets complete when the data ends
  int32_t got = 0;
  while (got < count) {
    auto* set = new TThresholdsRFTSSet();
    set->ReadBody(stream);
    // A set that hit the end of the data is discarded whole, and only the complete ones before it
    // are kept.
    if (stream.error) {
      delete set;
      break;
    }
    Sets.Set(set, got++);
  }
  Sets.Resize(got);
  TNTS = static_cast<uint16_t>(Sets.Count());
  // The revision must have been set by the caller. Reading these 6 bytes at an older revision
  // would swallow the start of whatever follows the level.
  if (revision >= 203) Threshold.ReadBody(stream);
}

void TRFTSLevel::WriteBody(TSorFile& stream) {
  stream.WriteWord(Enabled);
  stream.WriteString(LevelName);
  DefaultSet.WriteBody(stream);
  stream.WriteWord(TNTS);
  // The number of records must match the TNTS just written, or a reader would lose its place. With
  // TNTS 4 and 3 sets, the fourth record is a default set: Enabled 1 and zero thresholds.
  for (int32_t i = 0; i < TNTS; ++i) {
    TThresholdsRFTSSet fallback;  // TNTS set past the list: a default record
    (i < Sets.Count() ? Sets.Get(i) : &fallback)->WriteBody(stream);
  }
  if (revision >= 203) Threshold.WriteBody(stream);
}

void TRFTSLevel::Dump(FILE* out) {
  SorDumpRule(out, '-');
  std::fputs("// TRFTSLevel \n", out);
  std::fprintf(out, "Enabled=%hu\t", Enabled);
  std::fprintf(out, "LevelName='%s'\n", LevelName.c_str());
  DefaultSet.Dump(out);
  std::fprintf(out, "TNTS=%hu\t", TNTS);
  for (int32_t i = 0; i < Sets.Count(); ++i) Sets.Get(i)->Dump(out);
  Threshold.Dump(out);
  SorDumpRule(out, '-');
}

// ---- TRFTSUniversalParameter ----

void TRFTSUniversalParameter::ReadBody(TSorFile& stream) {
  // Value and Scale are stored side by side as read; the scale is not applied here.
  stream.ReadString(Name);
  stream.ReadLong(Value);
  stream.ReadWord(Scale);
}

void TRFTSUniversalParameter::WriteBody(TSorFile& stream) {
  stream.WriteString(Name);
  stream.WriteLong(Value);
  stream.WriteWord(Scale);
}

void TRFTSUniversalParameter::Dump(FILE* out) {
  SorDumpRule(out, '-');
  std::fputs("// TRFTSUniversalParameter \n", out);
  std::fprintf(out, "Name=%s\t", Name.c_str());
  std::fprintf(out, "Value=%" PRId32 "\t", Value);
  std::fprintf(out, "Scale=%hu\t", Scale);
  SorDumpRule(out, '-');
}

// ---- the parameter block ----

TSorBlockRFTSParameters::TSorBlockRFTSParameters() {
  id = "RFTSParams";
  revision = GetVersion();
}

TSorBlockRFTSParameters::TSorBlockRFTSParameters(const TSorBlockRFTSParameters& other) : TSorBlock(other) {
  Assign(other);
}

TSorBlockRFTSParameters& TSorBlockRFTSParameters::operator=(const TSorBlockRFTSParameters& other) {
  Assign(other);
  return *this;
}

void TSorBlockRFTSParameters::Assign(const TSorBlockRFTSParameters& other) {
  // The lists are cleared below before they are refilled, so a block must not be copied onto
  // itself.
  if (this == &other) return;
  revision = other.revision;
  DefaultSet.Assign(other.DefaultSet);
  ActiveLevel = other.ActiveLevel;
  Levels.Clear();
  // Copies the whole tree: the level's copy constructor duplicates its sets in turn. TNL is
  // carried over, not recounted.
  for (int32_t i = 0; i < other.Levels.Count(); ++i) Levels.Add(new TRFTSLevel(*other.Levels.Get(i)));
  TNL = other.TNL;
  ParameterTag = other.ParameterTag;
  Parameters.Clear();
  for (int32_t i = 0; i < other.Parameters.Count(); ++i)
    Parameters.Add(new TRFTSUniversalParameter(*other.Parameters.Get(i)));
  ParameterCount = other.ParameterCount;
}

void TSorBlockRFTSParameters::ClearLevels() {
  Levels.Clear();
  TNL = 0;
}

void TSorBlockRFTSParameters::ClearParameters() {
  Parameters.Clear();
  ParameterCount = 0;
}

void TSorBlockRFTSParameters::OnEventInserted(int32_t index) {
  for (int32_t i = 0; i < Levels.Count(); ++i) {
    TRFTSLevel* level = Levels.Get(i);
    // Each level gets a set of its own, copied from that level's default and not from the block's,
    // because the level takes ownership of it. Without levels the loop does nothing.
    level->InsertEventSet(new TThresholdsRFTSSet(level->DefaultSet), index);
  }
}

void TSorBlockRFTSParameters::OnEventDeleted(int32_t index) {
  // The same index goes to each level, so set i keeps describing key event i in all of them.
  for (int32_t i = 0; i < Levels.Count(); ++i) Levels.Get(i)->DeleteEventSet(index);
}

void TSorBlockRFTSParameters::OnEventsCleared() {
  for (int32_t i = 0; i < Levels.Count(); ++i) Levels.Get(i)->ClearEventSets();
}

void TSorBlockRFTSParameters::ReadBody(TSorFile& stream) {
  if (!ReadHeader(stream)) return;
  const uint16_t r = revision;
  // Below revision 201 the thresholds and levels already in the block stay as they are, and below
  // 202 so do the parameters.
  if (r >= 201) {
    DefaultSet.ReadBody(stream);
    stream.ReadShort(ActiveLevel);
    ClearLevels();
    uint16_t count = 0;
    stream.ReadWord(count);
    // The smallest level takes 31 bytes before revision 203 and 37 from it on, so two levels at
    // 203 need at least 74. Names and sets can make a level longer, so the loop must still watch
    // for the end of the data.
    CheckCount(stream, count, LevelMinSize(r), "RFTSParams: level count exceeds the data");
    Levels.Resize(count);
    int32_t got = 0;
    while (got < count) {
      auto* level = new TRFTSLevel();
      // Must come before ReadBody, which looks at it to decide whether the closing threshold is
      // present. With the wrong revision the next level would be read 6 bytes off.
      level->revision = r;
      // The level's own set count can be refused with an exception. The level is not in the list
      // yet, so it is freed here, and the list is cut back to the levels already complete before
      // the exception goes on.
      try {
        level->ReadBody(stream);
      } catch (...) {
        delete level;
        Levels.Resize(got);
        throw;
      }
      // The end of the data is not an exception: the unfinished level is dropped and the earlier
      // ones stay.
      if (stream.error) {
        delete level;
        break;
      }
      Levels.Set(level, got++);
    }
    Levels.Resize(got);
    TNL = static_cast<uint16_t>(Levels.Count());
  }
  if (r >= 202) {
    stream.ReadShort(ParameterTag);
    ClearParameters();
    uint16_t count = 0;
    stream.ReadWord(count);
    // A parameter with an empty name takes 1 + 4 + 2 = 7 bytes, so a count of 10 needs at least
    // 70.
    CheckCount(stream, count, kParameterMinSize, "RFTSParams: parameter count exceeds the data");
    Parameters.Resize(count);
    int32_t got = 0;
    while (got < count) {
      auto* parameter = new TRFTSUniversalParameter();
      parameter->ReadBody(stream);
      if (stream.error) {
        delete parameter;
        break;
      }
      Parameters.Set(parameter, got++);
    }
    // Removes the slots that were sized for parameters the data did not contain; ParameterCount
    // then follows the real length.
    Parameters.Resize(got);
    ParameterCount = static_cast<uint16_t>(Parameters.Count());
  }
}

// Written with the reader's gates, so that a block written at a revision reads back whole
// at it; the trace writes revision 203, the full layout.
void TSorBlockRFTSParameters::WriteBody(TSorFile& stream) {
  const uint16_t r = revision;
  if (r >= 200) stream.WriteString(id);
  if (r >= 201) {
    DefaultSet.WriteBody(stream);
    stream.WriteShort(ActiveLevel);
    stream.WriteWord(TNL);
    // Levels past TNL are not written, and a TNL past the list is filled up with default levels.
    for (int32_t i = 0; i < TNL; ++i) {
      TRFTSLevel fallback;  // TNL set past the list: a default record
      TRFTSLevel* level = i < Levels.Count() ? Levels.Get(i) : &fallback;
      // Set on the stored level itself, so writing leaves each written level at the block's
      // revision. A level added by hand could otherwise be written in another layout than its
      // neighbours.
      level->revision = r;
      level->WriteBody(stream);
    }
  }
  if (r >= 202) {
    stream.WriteShort(ParameterTag);
    stream.WriteWord(ParameterCount);
    // Follows the count already written; a record past the list goes out with the name "?", value
    // 0 and scale 1.
    for (int32_t i = 0; i < ParameterCount; ++i) {
      TRFTSUniversalParameter fallback;  // ParameterCount set past the list: a default record
      (i < Parameters.Count() ? Parameters.Get(i) : &fallback)->WriteBody(stream);
    }
  }
}

void TSorBlockRFTSParameters::Dump(FILE* out) {
  SorDumpRule(out, '=');
  std::fputs("// TSorBlockRFTSParameters \n", out);
  std::fprintf(out, "BID='%s'\n", id.c_str());
  DefaultSet.Dump(out);
  // Printed as unsigned, so the default of -1 shows as 65535.
  std::fprintf(out, "ActiveLevel=%hu\t", static_cast<uint16_t>(ActiveLevel));
  std::fprintf(out, "TNL=%hu\t", TNL);
  // Goes by the list and not by TNL, so it shows the levels really held even when the two differ.
  for (int32_t i = 0; i < Levels.Count(); ++i) Levels.Get(i)->Dump(out);
  for (int32_t i = 0; i < Parameters.Count(); ++i) Parameters.Get(i)->Dump(out);
  SorDumpRule(out, '=');
}
