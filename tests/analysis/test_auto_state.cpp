// The analysis object as a service call creates it, and its segment list.
#include <gtest/gtest.h>

#include "modules/analysis/TAuto.h"

namespace {

TEST(TAutoState, ANewAnalysisStartsEmptyWithDefaults) {
  TAuto a;
  ASSERT_NE(a.lines, nullptr);
  EXPECT_EQ(a.lines->Count(), 0);
  EXPECT_EQ(a.maxSlope, 20.0);
  EXPECT_EQ(a.trace, nullptr);
  EXPECT_EQ(a.comment.Length(), 0);
  EXPECT_STREQ(a.th.FileName.c_str(), "ThresH.ini");
  EXPECT_EQ(a.th.THLoss, 0.2);
  EXPECT_EQ(a.th.MaxWindow, 100);
  EXPECT_EQ(a.PointsHeld(), 0);
}

TEST(TAutoState, TheSegmentListOwnsAndKeepsOrder) {
  TAuto a;
  auto make = [](double start) {
    auto* s = new TEventLine();
    s->start = start;
    s->end = start + 1;
    s->startLevel = -5;
    s->endLevel = -5.2;
    return s;
  };
  a.lines->Add(make(0));
  a.lines->Add(make(2));
  a.lines->Insert(make(1), 1);
  a.lines->Insert(make(9), 99);  // beyond the count: appended
  ASSERT_EQ(a.lines->Count(), 4);
  EXPECT_EQ(a.lines->Get(1)->start, 1);
  EXPECT_EQ(a.lines->Get(3)->start, 9);
  EXPECT_NEAR(a.lines->Get(0)->Slope(), 0.2, 1e-12);
  TEventLine copy = *a.lines->Get(2);  // a copy carries all seven values
  EXPECT_EQ(copy.start, 2);
  EXPECT_EQ(copy.endLevel, -5.2);
  a.lines->Resize(2);  // the segments beyond are deleted with the list's ownership
  EXPECT_EQ(a.lines->Count(), 2);
  a.lines->Delete(0);
  EXPECT_EQ(a.lines->Get(0)->start, 1);
}

}  // namespace
