// The colour bar's labels read the tone map backwards: a pixel of a label's count
// gets the label's colour.
#include "engine/tonescale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/colormap.h"
#include "engine/splat.h"

namespace {

TEST(ToneScaleTest, ColourBarLabelsAreTheColoursTheirCountsGet) {
  const struct {
    double gamma, exposure;
    uint64_t unit;
  } cases[] = {{1, 1, 1}, {2.5, 1, 1}, {1, 3, 1}, {0.5, 0.4, 1}, {1, 1, kLineUnit}, {2, 2, kLineUnit}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.gamma << " " << c.exposure << " " << c.unit);
    // A picture whose pixels hold every nice count from 1 to 5e7 visits or cells'
    // lengths of line, beside a spread of others that set its reference.
    std::vector<uint64_t> counts;
    for (uint64_t ten = 1; ten <= 10000000; ten *= 10)
      for (uint64_t m : {1, 2, 5}) counts.push_back(m * ten * c.unit);
    for (uint64_t k = 1; k <= 3000; ++k) counts.push_back(k * k % 977 + 1);
    const auto width = uint16_t(counts.size());
    ToneSettings tone;
    tone.map = FindColorMap("viridis");
    tone.gamma = c.gamma;
    tone.exposure = c.exposure;
    std::vector<uint32_t> pixels(width);
    ToneExtent extent;
    ToneMap(counts.data(), width, 1, 1, tone, pixels.data(), width, &extent);
    ASSERT_GT(extent.reference, 0u);
    const int gap = 12;
    const std::vector<BarLabel> labels = ColourBarLabels(extent, tone, c.unit, gap);
    ASSERT_GE(labels.size(), 3u);
    int checked = 0;
    for (size_t i = 0; i < labels.size(); ++i) {
      if (i) {
        EXPECT_GE(labels[i].entry - labels[i - 1].entry, gap);
      }
      const double raw = labels[i].value * double(c.unit);
      if (raw != std::floor(raw)) continue;  // no pixel holds a fraction of a count
      bool found = false;
      for (uint16_t x = 0; x < width && !found; ++x)
        if (double(counts[x]) == raw) {
          found = true;
          EXPECT_EQ(pixels[x], ColorMapPixel(*tone.map, labels[i].entry)) << labels[i].value;
        }
      EXPECT_TRUE(found) << labels[i].value;
      ++checked;
    }
    EXPECT_GE(checked, 3);
    // The labels go up to the map's top, or with a low exposure to the largest
    // count there is; they start no lower than one raw count.
    const double top = labels.back().value * double(c.unit);
    EXPECT_TRUE(labels.back().entry == 255 || top * 10 > double(extent.largest)) << top;
    EXPECT_LE(top, double(extent.largest));
    EXPECT_GE(labels.front().value * double(c.unit), 1.0);
  }
  EXPECT_TRUE(ColourBarLabels(ToneExtent{}, ToneSettings{}, 1, 10).empty());
}

}  // namespace
