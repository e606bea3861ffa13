// The colour maps' table and counts to pixels.
#include "engine/tonemap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/colormap.h"

namespace {

TEST(ColorMapTest, EndPointsArePublishedValues) {
  struct End {
    const char* name;
    float first[3], last[3];
  };
  const End ends[] = {
      {"grey", {0, 0, 0}, {1, 1, 1}},
      {"inferno", {0.001462f, 0.000466f, 0.013866f}, {0.988362f, 0.998364f, 0.644924f}},
      {"magma", {0.001462f, 0.000466f, 0.013866f}, {0.987053f, 0.991438f, 0.749504f}},
      {"viridis", {0.267004f, 0.004874f, 0.329415f}, {0.993248f, 0.906157f, 0.143936f}},
      {"twilight", {0.885750f, 0.850009f, 0.887974f}, {0.885712f, 0.850022f, 0.885725f}},
  };
  for (const End& e : ends) {
    const ColorMap* m = FindColorMap(e.name);
    ASSERT_NE(m, nullptr) << e.name;
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(m->rgb[0][c], e.first[c], 1e-6) << e.name;
      EXPECT_NEAR(m->rgb[255][c], e.last[c], 1e-6) << e.name;
    }
  }
  EXPECT_EQ(ColorMapPixel(*FindColorMap("inferno"), 255), 0xfffcffa4u);
  EXPECT_EQ(FindColorMap("jet"), nullptr);
}

// The box filter: an edge through the middle of a pixel gives it a colour between
// the background and the full one; an edge on a pixel boundary gives none.
TEST(ToneMapTest, SupersampledEdgesAreSoft) {
  // 4 x 2 pixels at supersampling 2: cells 0..4 of every cell row hit 16 times.
  const int s = 2, w = 4, h = 2;
  std::vector<uint64_t> counts(size_t(w * s * h * s), 0);
  for (int y = 0; y < h * s; ++y)
    for (int x = 0; x < 5; ++x) counts[size_t(y * w * s + x)] = 16;
  ToneSettings tone;
  tone.map = FindColorMap("grey");
  tone.hasBackground = true;
  tone.background = 0x0000ff;
  std::vector<uint32_t> px(size_t(w * h));
  ToneMap(counts.data(), w, h, s, tone, px.data(), w);
  for (int y = 0; y < h; ++y) {
    EXPECT_EQ(px[size_t(y * w + 0)], 0xffffffffu);
    EXPECT_EQ(px[size_t(y * w + 1)], 0xffffffffu);
    const uint32_t edge = px[size_t(y * w + 2)] & 0xff;
    EXPECT_GT(edge, 0u);
    EXPECT_LT(edge, 255u);
    EXPECT_EQ(px[size_t(y * w + 3)], 0xff0000ffu);  // no hit: the background
  }
}

TEST(ToneMapTest, ReferenceIsAHighPercentileOfTheHitPixels) {
  std::vector<uint64_t> ramp(1000);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = 1000 - i;  // in no order that helps
  std::vector<uint64_t> sparse = {0, 0, 7, 0};
  const struct {
    const char* name;
    std::vector<uint64_t> sums;
    uint64_t reference;
  } cases[] = {
      {"nothing hit", {0, 0, 0}, 0},
      {"one pixel", sparse, 7},
      {"a ramp 1..1000: the 995th", ramp, 995},
      {"one hot pixel among few", {1, 1, 1, 1000000}, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(ReferenceCount(c.sums.data(), c.sums.size()), c.reference) << c.name;
  EXPECT_EQ(ReferenceCount(nullptr, 0), 0u);
}

// The reference is the very sum a sort puts at that rank, whatever the spread of
// the sums: small ones, ones past 2^32 (several narrowing passes), many equal.
TEST(ToneMapTest, ReferenceIsTheSortedSumAtItsRank) {
  std::mt19937_64 random(7);
  for (const uint64_t spread : {uint64_t(3), uint64_t(70000), uint64_t(1) << 40, ~uint64_t(0)}) {
    std::vector<uint64_t> sums(20011);
    for (uint64_t& v : sums) v = random() % 4 == 0 ? 0 : 1 + random() % spread;
    std::vector<uint64_t> hit;
    for (uint64_t v : sums)
      if (v) hit.push_back(v);
    std::sort(hit.begin(), hit.end());
    const size_t k = size_t(std::floor(kTonePercentile * double(hit.size() - 1)));
    EXPECT_EQ(ReferenceCount(sums.data(), sums.size()), hit[k]) << spread;
  }
}

// A run a hundred times as long gives the same picture, and a few hot pixels do
// not darken the rest (as the largest count as the scale's top did).
TEST(ToneMapTest, LongerRunsAndHotPixelsKeepThePicture) {
  const int w = 20, h = 20;
  std::vector<uint64_t> base(size_t(w * h));
  for (size_t i = 0; i < base.size(); ++i) base[i] = (i * 37) % 400 + (i % 3 == 0 ? 0 : 1);
  base[5] = 0;  // background
  std::vector<uint64_t> longer = base;
  for (uint64_t& c : longer) c *= 100;
  std::vector<uint64_t> hot = base;
  hot[5] = 1000000000;
  ToneSettings tone;
  tone.map = FindColorMap("grey");
  tone.gamma = 1.5;
  auto picture = [&](const std::vector<uint64_t>& counts) {
    std::vector<uint32_t> px(counts.size());
    ToneMap(counts.data(), w, h, 1, tone, px.data(), w);
    return px;
  };
  const std::vector<uint32_t> a = picture(base), b = picture(longer), c = picture(hot);
  EXPECT_EQ(a, b);
  for (size_t i = 0; i < a.size(); ++i) {
    if (i == 5) continue;
    EXPECT_LE(std::abs(int(a[i] & 0xff) - int(c[i] & 0xff)), 2) << i;
  }
  EXPECT_EQ(c[5] & 0xff, 255u);
}

// The names in help texts and messages are the table's, in its order, and the one
// default is among them: a map added to the table shows everywhere.
TEST(ColorMapTest, NamesAndDefaultComeFromTheTable) {
  EXPECT_STREQ(ColorMapNames(), "grey, inferno, magma, viridis, twilight");
  std::string names;
  for (const ColorMap& m : ColorMaps()) {
    names += (names.empty() ? "" : ", ") + std::string(m.name);
    EXPECT_EQ(FindColorMap(m.name), &m);
  }
  EXPECT_EQ(names, ColorMapNames());
  EXPECT_EQ(&DefaultColorMap(), FindColorMap(kDefaultColorMap));
  EXPECT_EQ(std::string(DefaultColorMap().name), "inferno");

  // A picture without a map named is the default map's.
  const std::vector<uint64_t> counts = {0, 1, 5, 40};
  ToneSettings none, named;
  named.map = &DefaultColorMap();
  std::vector<uint32_t> a(4), b(4);
  ToneMap(counts.data(), 4, 1, 1, none, a.data(), 4);
  ToneMap(counts.data(), 4, 1, 1, named, b.data(), 4);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a[0], ColorMapPixel(DefaultColorMap(), 0));
  EXPECT_EQ(a[3], ColorMapPixel(DefaultColorMap(), 255));
}

}  // namespace
