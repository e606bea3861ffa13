/*
 * Checks the bounded history of view framings: which steps are recorded, in what order they come
 * back, and which fields make two framings differ. The first two tests work on bare ViewRegion
 * values; the last copies a live 3D slot out and back through the attractor table.
 */
#include "view/regionhistory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "support/model_fixture.h"

namespace {

ViewRegion Flat(double conMin) { return ViewRegion{conMin, 1, 2, 3, false, {}}; }

using RegionHistoryTest = ModelTest;

TEST_F(RegionHistoryTest, KeepsTheLastStepsNewestFirstAndOnlyRealChanges) {
  RegionHistory h;
  h.record(Flat(0), Flat(0));  // a step that changed nothing
  EXPECT_TRUE(h.empty());
  const size_t steps = RegionHistory::kDepth + 8;
  // Step i runs from i to i + 1 and the history keeps the region before it, so pop returns i.
  // Regions 0 to 7 are the oldest and have been pushed out by the end.
  for (size_t i = 0; i < steps; ++i) h.record(Flat(double(i)), Flat(double(i + 1)));
  ASSERT_EQ(h.size(), RegionHistory::kDepth);
  for (size_t i = steps; i-- > steps - RegionHistory::kDepth;) EXPECT_EQ(h.pop().dConMin, double(i));
  EXPECT_TRUE(h.empty());
}

TEST_F(RegionHistoryTest, SameFramingIsBitForBitWithoutTheProjection) {
  ViewRegion a{};
  a.bThree = true;
  a.dConMin = std::nan("");
  ViewRegion b = a;
  EXPECT_TRUE(SameRegion(a, b));  // a NaN region is itself
  b.context.PMatrix[3] = 7;       // PREPAREDRAWING's doing, not a step's
  EXPECT_TRUE(SameRegion(a, b));
  for (double* field : {&b.context.Matrix[5], &b.context.zoom, &b.context.y, &b.dVarMax}) {
    const double kept = *field;
    *field = std::nextafter(kept, 1e9);
    EXPECT_FALSE(SameRegion(a, b));
    *field = kept;
  }
  b.dConMax = -0.0;  // 0 and -0 frame alike but are not the same value
  EXPECT_FALSE(SameRegion(a, b));
}

TEST_F(RegionHistoryTest, TakesAndRestoresASlotWholeContextIncluded) {
  const uint16_t w = MakeAttractor({"x=y", "y=z", "z=x"});
  ui.viewWidth = 200;
  ui.viewHeight = 100;
  ASSERT_NE(NewView(kView3D), 0);
  representation& r = Attractor[w].repr[0];
  const ViewRegion start = TakeRegion(w, 0);
  ASSERT_TRUE(start.bThree);
  EXPECT_EQ(std::memcmp(&start.context, r.lpThree, sizeof(three)), 0);
  // Turning and preparing change both Matrix and PMatrix, so the byte comparison after the restore
  // fails if either is left behind.
  ROTATION(r.lpThree, 'x', 0.3);
  PREPAREDRAWING(r.lpThree);
  r.dConMin = 5;
  RestoreRegion(w, 0, start);
  EXPECT_EQ(std::memcmp(&start.context, r.lpThree, sizeof(three)), 0);
  EXPECT_EQ(r.dConMin, start.dConMin);
  // Outside the tables: nothing taken, nothing written.
  EXPECT_FALSE(TakeRegion(w, kMaxViews).bThree);
  RestoreRegion(kMaxAttractors, 0, start);
}

}  // namespace
