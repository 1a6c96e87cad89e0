#pragma once
// The figures of the averaging window, as plain functions of a trace: the noise table that the
// instrument stores in the maker's parameter block (one step per doubling of the averages),
// the plot of the accumulated improvement against the accumulated averages on a log2 axis
// with the ideal averaging line, and the dynamic ranges taken from the trace and two marker
// distances. No toolkit: the window only draws and shows what these give.
#include <cstdint>
#include <string>
#include <vector>

class TSorData;
class TSorBlockXKMParameters;

// The sums of the noise table over its first n steps, as GetNoiseSum gives them, worked out in
// one pass (a long table would otherwise be summed again for every step).
class TNoiseSums {
public:
  explicit TNoiseSums(const TSorBlockXKMParameters& x);
  uint16_t Level(uint32_t n) const;      // 0.001 dB
  int32_t Averages(uint32_t n) const;    // NASF x the summed steps
  // Averages(n) / NASF (integer division); 0 when NASF is 0, where no count is known.
  int32_t Steps(uint32_t n) const;
  uint32_t Count() const { return count; }  // TNL as stored

private:
  std::vector<uint16_t> levels;   // index n: the sums over n steps
  std::vector<int32_t> averages;
  uint16_t nasf;
  uint32_t count;
};

struct TAvrLine {
  int X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
};

// What the window draws on its white image; empty when the first and the last step have the
// same number of averages (nothing to put on a log axis).
struct TAvrPlot {
  bool Drawn = false;
  std::vector<TAvrLine> Grid;                 // six horizontal lines, then six vertical ones
  std::vector<std::pair<int, int>> Curve;     // the measured improvement, step 1 first
  TAvrLine IdealFromLast, IdealFromFirst;     // the ideal averaging line through both ends
};

struct TAvrFigures {
  bool Done = false;  // false: the trace has fewer than 10 points and nothing changes
  std::string LabelX, LabelY, LabelDB, LabelDR98;
  TAvrPlot Plot;
};

// All labels and the plot for an image of width x height pixels.
TAvrFigures AvrFigures(const TSorData& d, double marker1Km, double marker3Km, int width, int height);

// The last label: the level reached by the highest 2 % of the last third of the trace,
// against the backscatter line between the markers taken back to the trace start.
std::string Dr98Text(const TSorData& d, double marker1Km, double marker3Km);

// Merges v into a list kept in descending order: from the first entry not above v, v and each
// entry below it change places; an equal entry stops the merge, so equal levels take one place.
void MergeDescending(std::vector<double>& list, double v);
