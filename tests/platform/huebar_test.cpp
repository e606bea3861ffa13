// A colour-by picture's colour bar: the map's hues, labelled with the mean
// quantity at its place between the two ends.
#include <gtest/gtest.h>

#include <string>

#include "engine/colorby.h"
#include "engine/colormap.h"
#include "platform/picturedecor.h"

namespace {

TEST(HueColourBarTest, LabelsTheMeanQuantityAtItsEntries) {
  const struct {
    ColorBy by;
    double lo, hi;
    const char* caption;
    const char* label;  // one label the bar must have
    int entry;          // and its entry
  } cases[] = {
      // Direction in degrees: -180 at the bottom, 0 in the middle, 180 at the top.
      {ColorBy::kDirection, -3.14159265358979323846, 3.14159265358979323846,
       "mean direction, degrees", "0", 128},
      {ColorBy::kSpeed, 1, 3, "mean speed, length a step", "2", 128},
      {ColorBy::kAge, 0, 1000, "mean age, steps", "0", 0},
      {ColorBy::kCoord, -10, 10, "mean z", "10", 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    const ColourBarScale bar =
        HueColourBar(*FindColorMap("twilight"), c.by, "z", c.lo, c.hi, 480, 12);
    ASSERT_EQ(bar.entries.size(), 256u);
    EXPECT_EQ(bar.entries[0], ColorMapPixel(*FindColorMap("twilight"), 0));
    EXPECT_EQ(bar.caption, c.caption);
    ASSERT_GE(bar.labels.size(), 3u);
    bool found = false;
    for (size_t i = 0; i < bar.labels.size(); ++i) {
      if (i > 0) {
        EXPECT_GT(bar.labels[i].entry, bar.labels[i - 1].entry);
      }
      if (bar.labels[i].text == c.label) {
        found = true;
        EXPECT_NEAR(bar.labels[i].entry, c.entry, 1);
      }
    }
    EXPECT_TRUE(found) << c.label;
  }
  // A picture whose pixels all have one mean: the hues without numbers.
  EXPECT_TRUE(HueColourBar(*FindColorMap("viridis"), ColorBy::kSpeed, "", 2, 2, 480, 12)
                  .labels.empty());
}

}  // namespace
