/*
 * Compares what a view draws, tick by tick, with expected lists of device calls, both as text. A
 * test makes an attractor from formulas, opens a view of known size and sets its mode and point
 * count; Run then starts the view and calls DrawTick with a fresh recording DC until the end is
 * reported. Start points, regions and remembered pixels sit in the shared Attractor table, which
 * the tests read and change directly. The last tests need no run: they feed mouse events to the
 * zoom functions or draw a frame or scale once.
 */
#include "view/drawing.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/model_fixture.h"
#include "support/recording_dc.h"
#include "view/3d.h"
#include "view/iterate.h"
#include "view/mapping.h"

namespace {

constexpr HWND kCmdDlg = 700;
constexpr HWND kJustDlg = 701;
// The log writes a COLORREF as a decimal number, so red reads 255 and green 65280; comparisons are
// of whole strings.
const std::string kRed = std::to_string(RGB(255, 0, 0));
const std::string kGreen = std::to_string(RGB(0, 255, 0));
const std::string kWhite = std::to_string(RGB(255, 255, 255));
const std::string kGrey = std::to_string(RGB(64, 64, 64));

std::string Pixel(int x, int y, COLORREF c) {
  return "SetPixel " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(c);
}
std::string Move(int x, int y) { return "MoveTo " + std::to_string(x) + " " + std::to_string(y); }
std::string Line(int x, int y) { return "LineTo " + std::to_string(x) + " " + std::to_string(y); }

using Tick = std::vector<std::string>;

class DrawingTest : public ModelTest {
 protected:
  uint16_t Make(std::initializer_list<const char*> formulas,
                std::initializer_list<std::pair<char, double>> constants = {}) {
    return MakeAttractor(formulas, constants);
  }
  using ModelTest::OpenView;
  // A view whose world square 0..128 covers its 128 x 128 pixels one to one.
  ViewState& OpenView(uint16_t type) {
    // Picks the three-argument overload of the base class, which this one-argument version would
    // hide without the using declaration above.
    ViewState& v = OpenView(type, 128, 128);
    // One unit per pixel and no flip: the world point (41, 2) belongs at column 41, row 2.
    representation& r = Attractor[v.wAttr].repr[v.wWin];
    r.dConMin = r.dVarMin = 0;
    r.dConMax = r.dVarMax = 128;
    return v;
  }
  // Orbit s owns the kCoords values from index s * kCoords on; coordinates not listed keep their
  // value.
  void SetStart(uint16_t w, int s, std::initializer_list<double> p) {
    int i = 0;
    for (double c : p) Attractor[w].dStart[s * kCoords + i++] = c;
  }
  // Starts the view and runs it to its end, a fresh DC per tick; the calls of each tick.
  std::vector<Tick> Run(ViewState& v, int limit = 100) {
    RecordingDC start;
    EXPECT_TRUE(StartRun(v, start));
    std::vector<Tick> ticks;
    // A run that never reports its end fails at the limit instead of hanging the test.
    for (int t = 0; t < limit; ++t) {
      RecordingDC dc;
      const bool ended = DrawTick(v, dc);
      // The ending tick is kept even when it drew nothing, so the length of the result shows when
      // the run ended.
      ticks.push_back(dc.calls);
      if (ended) {
        EXPECT_EQ(v.dwActPoint, 0u);
        StopRun(v);
        return ticks;
      }
    }
    ADD_FAILURE() << "the run did not end";
    StopRun(v);
    return ticks;
  }
  static Tick Only(const Tick& t, const std::string& prefix) {
    Tick out;
    for (const std::string& c : t)
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
  }
};

// wNumStart is the index of the last start point, so 2 means three orbits. At 25 steps a tick, 30
// steps give 75 pixels and then 15, the orbits taking turns. Orbit 2 starts at (20, 20), so its
// first pixel is (21, 22).
TEST_F(DrawingTest, PointsTakeTheColourOfTheirOrbit) {
  const uint16_t w = Make({"x=x+1", "y=y+2"});
  Attractor[w].wNumStart = 2;
  for (int s = 0; s < 3; ++s) SetStart(w, s, {10.0 * s, 10.0 * s});
  ViewState& v = OpenView(kView2D);
  v.dwNumPoints = 30;
  const std::vector<Tick> ticks = Run(v);
  ASSERT_EQ(ticks.size(), 2u);
  Tick all = ticks[0];
  EXPECT_EQ(all.size(), 75u);
  all.insert(all.end(), ticks[1].begin(), ticks[1].end());
  Tick expected;
  for (int k = 0; k < 30; ++k)
    for (int s = 0; s < 3; ++s) expected.push_back(Pixel(10 * s + k + 1, 10 * s + 2 * (k + 1), rgbPalette[s]));
  EXPECT_EQ(all, expected);
  // Red, green and blue for the first three orbits.
  EXPECT_EQ(rgbPalette[0], RGB(255, 0, 0));
  EXPECT_EQ(rgbPalette[1], RGB(0, 255, 0));
  EXPECT_EQ(rgbPalette[2], RGB(0, 0, 255));
}

// The first step only records where each orbit is, so three steps give two lines an orbit. Orbit 1
// starts at (50, 0): step 0 leaves (51, 2), step 1 draws to (52, 4) and step 2 to (53, 6), which
// stays in k1pix and y1pix.
TEST_F(DrawingTest, LinesJoinEachPointToTheLastOneOfItsOrbitFromStepOne) {
  const uint16_t w = Make({"x=x+1", "y=y+2"});
  Attractor[w].wNumStart = 1;
  SetStart(w, 1, {50, 0});
  ViewState& v = OpenView(kView2D);
  v.wMode = kModeLines;
  v.dwNumPoints = 3;
  const std::vector<Tick> ticks = Run(v);
  ASSERT_EQ(ticks.size(), 1u);
  const Tick expected = {"SelectPen " + kRed,   Move(1, 2),  Line(2, 4),
                         "SelectPen " + kGreen, Move(51, 2), Line(52, 4),
                         "SelectPen " + kRed,   Move(2, 4),  Line(3, 6),
                         "SelectPen " + kGreen, Move(52, 4), Line(53, 6)};
  EXPECT_EQ(ticks[0], expected);
  EXPECT_EQ(Attractor[w].k1pix[1], 53);
  EXPECT_EQ(Attractor[w].y1pix[1], 6);
}

// One step a tick, joining the current points of all orbits and closing back to the first. The old
// outline is painted over in white before the new one is drawn; the other way round would cut
// holes where they cross.
TEST_F(DrawingTest, PolygonsEraseThePreviousOneAndDrawInTheFirstColour) {
  const uint16_t w = Make({"x=x+1", "y=y+2"});
  Attractor[w].wNumStart = 2;
  SetStart(w, 1, {40, 0});
  SetStart(w, 2, {20, 60});
  ViewState& v = OpenView(kView2D);
  v.wMode = kModePolygons;
  v.dwNumPoints = 2;
  const std::vector<Tick> ticks = Run(v);
  ASSERT_EQ(ticks.size(), 3u);  // two steps, and the tick after ends the run
  const Tick first = {"SelectPen " + kRed, Move(1, 2), Line(41, 2), Line(21, 62), Line(1, 2)};
  EXPECT_EQ(ticks[0], first);
  const Tick second = {"SelectPen " + kWhite, Move(1, 2),   Line(41, 2), Line(21, 62),
                       Line(1, 2),            "SelectPen " + kRed, Move(2, 4),
                       Line(42, 4),           Line(22, 64), Line(2, 4)};
  EXPECT_EQ(ticks[1], second);
  EXPECT_TRUE(ticks[2].empty());  // the last polygon stays
}

TEST_F(DrawingTest, PolygonOfOneStartPointIsASinglePoint) {
  Make({"x=x+1", "y=y+2"});
  ViewState& v = OpenView(kView2D);
  v.wMode = kModePolygons;
  v.dwNumPoints = 2;
  const std::vector<Tick> ticks = Run(v);
  ASSERT_EQ(ticks.size(), 3u);
  EXPECT_EQ(ticks[1], (Tick{"SelectPen " + kWhite, Move(1, 2), Line(1, 2), "SelectPen " + kRed,
                            Move(2, 4), Line(2, 4)}));
}

// Here each tick does one column: its parameter, 10 hidden steps from 0.1, then 4 drawn ones. The
// expected rows go through BifuParameter and MapBifuRow, so the test checks the sweep and not the
// mapping. wProgress is the next column, hence 8 at the end.
TEST_F(DrawingTest, BifurcationSweepDrawsEveryValueInPureRed) {
  const uint16_t w = Make({"x=a*x*(1-x)"}, {{'a', 0}});
  ViewState& v = OpenView(kViewBifurcation, 8, 64);
  v.dwNumPoints = 4;
  v.dwUF = 10;
  const representation& r = Attractor[w].repr[0];
  const std::vector<Tick> ticks = Run(v);
  ASSERT_EQ(ticks.size(), 9u);  // eight columns, then the tick that ends the sweep
  for (int c = 0; c < 8; ++c) {
    const double a = BifuParameter(r, 8, uint16_t(c));
    double x = 0.1;
    for (int k = 0; k < 10; ++k) x = a * x * (1 - x);
    Tick expected;
    for (int k = 0; k < 4; ++k) {
      x = a * x * (1 - x);
      int row;
      ASSERT_TRUE(MapBifuRow(r, 64, x, row));
      expected.push_back(Pixel(c, row, RGB(255, 0, 0)));
    }
    EXPECT_EQ(ticks[c], expected) << c;
  }
  EXPECT_TRUE(ticks[8].empty());
  EXPECT_EQ(v.wProgress, 8);
}

// A column of more steps than one tick takes goes on over the following ticks and
// draws what the whole column draws; a resize meanwhile starts the sweep afresh.
TEST_F(DrawingTest, LongBifurcationColumnsGoOnOverSeveralTicks) {
  // The sweep needs a constant to vary, but 0*a takes away its effect, so all columns hold the
  // same values and can be predicted.
  const uint16_t w = Make({"x=x+1+0*a"}, {{'a', 0}});
  ViewState& v = OpenView(kViewBifurcation, 2, 64);
  v.dwUF = uint32_t(kBifuStepsPerTick) - 4;  // four recorded values fit in the first tick
  v.dwNumPoints = 10;
  representation& r = Attractor[w].repr[0];
  // After the hidden steps x is 0.1 + dwUF, so the range is moved up to there; recorded value 0
  // lies 1.1 above its lower edge.
  r.dVarMin = v.dwUF;
  r.dVarMax = r.dVarMin + 64;
  // Recorded value k of every column: start 0.1 plus one per step.
  const auto values = [&](int column, uint32_t from, uint32_t to) {
    Tick t;
    for (uint32_t k = from; k < to; ++k) {
      int row;
      EXPECT_TRUE(MapBifuRow(r, 64, 0.1 + v.dwUF + k + 1, row));
      t.push_back(Pixel(column, row, RGB(255, 0, 0)));
    }
    return t;
  };
  const std::vector<Tick> ticks = Run(v);
  // Ten recorded values split into 4 and 6: a column's first tick spends most of its steps on the
  // hidden part.
  EXPECT_EQ(ticks, (std::vector<Tick>{values(0, 0, 4), values(0, 4, 10), values(1, 0, 4),
                                      values(1, 4, 10), {}}));

  RecordingDC dc;
  ASSERT_TRUE(StartRun(v, dc));
  for (int t = 0; t < 3; ++t) DrawTick(v, dc);  // column 0, and the first piece of 1
  ASSERT_EQ(v.wProgress, 1);
  v.widthpix = 3;  // what the window does when it is resized
  // Going back to column 0 must also drop the half-done column 1; otherwise the next tick would
  // continue at recorded value 4.
  v.wProgress = 0;
  RecordingDC after;
  DrawTick(v, after);
  EXPECT_EQ(after.calls, values(0, 0, 4));
  EXPECT_EQ(v.wProgress, 0);
  StopRun(v);
}

struct AxesCase {
  bool justify, justifyChecked, central, centralChecked, axes;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AxesCase.
void PrintTo(const AxesCase& c, std::ostream* os) {
  *os << "justify " << (c.justify ? c.justifyChecked ? "checked" : "unchecked" : "closed")
      << ", command " << (c.central ? c.centralChecked ? "checked" : "unchecked" : "closed");
}

class AxesTest : public DrawingTest, public ::testing::WithParamInterface<AxesCase> {};

// The formulas keep the orbit in place, and Points mode draws no lines, so each LineTo belongs to
// an axis. The 25 pixels of the first tick show that the axes are drawn in addition to the points.
TEST_P(AxesTest, FirstTickOfA3DRunDrawsTheAxesByTheAxisBoxes) {
  const AxesCase& c = GetParam();
  Make({"x=x", "y=y", "z=z"});
  ViewState& v = OpenView(kView3D);
  v.dwNumPoints = 30;
  if (c.justify) hJustifyDlg = kJustDlg;
  if (c.central) hCentralDlg = kCmdDlg;
  ui.checkedButtons[{kJustDlg, kCmdAxisBox}] = c.justifyChecked;
  ui.checkedButtons[{kCmdDlg, kCmdAxisBox}] = c.centralChecked;
  const std::vector<Tick> ticks = Run(v);
  ASSERT_EQ(ticks.size(), 2u);
  const Tick letters = {"x", "y", "z"};
  Tick texts;
  for (const std::string& t : Only(ticks[0], "TextOut ")) texts.push_back(t.substr(t.rfind(' ') + 1));
  EXPECT_EQ(texts, c.axes ? letters : Tick{});
  EXPECT_EQ(Only(ticks[0], "LineTo ").size(), c.axes ? 3u : 0u);
  EXPECT_TRUE(Only(ticks[1], "TextOut ").empty());
  EXPECT_TRUE(Only(ticks[1], "LineTo ").empty());
  EXPECT_EQ(Only(ticks[0], "SetPixel ").size(), 25u);
}

// The command dialog's box counts only while the justify dialog is closed: in the fifth case it is
// clear and the axes appear, in the last it is checked and they do not.
INSTANTIATE_TEST_SUITE_P(
    Boxes, AxesTest,
    ::testing::Values(AxesCase{false, false, false, false, false},
                      AxesCase{false, false, true, true, true},
                      AxesCase{false, false, true, false, false},
                      AxesCase{true, true, false, false, true},
                      AxesCase{true, true, true, false, true},
                      AxesCase{true, false, true, true, false}));  // the justify box decides

TEST_F(DrawingTest, PolygonsIn3DDrawTheAxesOnEveryTick) {
  const uint16_t w = Make({"x=x+1", "y=y", "z=z"});
  // Changed after Make has read the formulas, so the orbit still runs and only the label turns
  // into a question mark.
  Attractor[w].formel[2][0] = '9';  // an axis whose formula names no letter
  Attractor[w].wNumStart = 1;
  ViewState& v = OpenView(kView3D);
  v.wMode = kModePolygons;
  v.dwNumPoints = 3;
  const std::vector<Tick> ticks = Run(v);
  ASSERT_EQ(ticks.size(), 4u);
  for (const Tick& t : ticks) {
    const Tick texts = Only(t, "TextOut ");
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[2].back(), '?');
  }
  // Corners are kept relative to the centre.
  int k, y;
  // Three steps lead to (3, 0, 0). Half the view, 64 pixels, is subtracted here, whereas the 2D
  // lines test finds the whole pixel in k1pix.
  ASSERT_TRUE(Map3D(Attractor[w].repr[0].lpThree, 128, 128, 3, 0, 0, k, y));
  EXPECT_EQ(Attractor[w].k1pix[0], k - 64);
  EXPECT_EQ(Attractor[w].y1pix[0], y - 64);
}

// y is not a number exactly when the old x is 3 (0 times infinity); every other
// point has pixel (x, y).
TEST_F(DrawingTest, PointsThatAreNotFiniteAreSkippedWithoutFalseLines) {
  // With old x = 3 the quotient is infinite and 0 times it is not a number; otherwise the added
  // term is 0. Neither formula reads y, so the orbit recovers at once and only the point (4, 3) is
  // lost.
  const char* const formulas[] = {"x=x+1", "y=x+0*(1/(x-3))"};
  {
    const uint16_t w = Make({formulas[0], formulas[1]});
    ViewState& v = OpenView(kView2D);
    v.dwNumPoints = 7;
    const std::vector<Tick> ticks = Run(v);
    ASSERT_EQ(ticks.size(), 1u);
    EXPECT_EQ(ticks[0], (Tick{Pixel(1, 0, rgbPalette[0]), Pixel(2, 1, rgbPalette[0]),
                              Pixel(3, 2, rgbPalette[0]), Pixel(5, 4, rgbPalette[0]),
                              Pixel(6, 5, rgbPalette[0]), Pixel(7, 6, rgbPalette[0])}));
    CloseAttractor(w);
  }
  {
    const uint16_t w = Make({formulas[0], formulas[1]});
    ViewState& v = OpenView(kView2D);
    v.wMode = kModeLines;
    v.dwNumPoints = 7;
    const std::vector<Tick> ticks = Run(v);
    ASSERT_EQ(ticks.size(), 1u);
    const std::string pen = "SelectPen " + kRed;
    // One lost point costs two lines, the one into it and the one out of it; (3, 2) and (5, 4)
    // must not be joined.
    EXPECT_EQ(ticks[0], (Tick{pen, Move(1, 0), Line(2, 1), pen, Move(2, 1), Line(3, 2),
                              pen, Move(5, 4), Line(6, 5), pen, Move(6, 5), Line(7, 6)}));
    CloseAttractor(w);
  }
  {
    const uint16_t w = Make({formulas[0], formulas[1]});
    Attractor[w].wNumStart = 2;
    SetStart(w, 1, {10, 0});
    SetStart(w, 2, {20, 0});
    ViewState& v = OpenView(kView2D);
    v.wMode = kModePolygons;
    v.dwNumPoints = 5;
    const std::vector<Tick> ticks = Run(v);
    ASSERT_EQ(ticks.size(), 6u);
    // Step 3: orbit 0 has no corner, so the polygon joins orbits 1 and 2 only.
    EXPECT_EQ(ticks[3], (Tick{"SelectPen " + kWhite, Move(3, 2), Line(13, 12), Line(23, 22),
                              Line(3, 2), "SelectPen " + kRed, Move(14, 13), Line(24, 23),
                              Line(14, 13)}));
    // Step 4 erases that two-corner polygon and draws all three again.
    EXPECT_EQ(ticks[4], (Tick{"SelectPen " + kWhite, Move(14, 13), Line(24, 23), Line(14, 13),
                              "SelectPen " + kRed, Move(5, 4), Line(15, 14), Line(25, 24),
                              Line(5, 4)}));
    CloseAttractor(w);
  }
}

// Of the six points the fourth is missing, which leaves three lines. The expected pixels come from
// Map3D, so the test fixes which points are joined, not how they are projected.
TEST_F(DrawingTest, PointsOfA3DRunThatAreNotFiniteAreSkipped) {
  const uint16_t w = Make({"x=x+1", "y=x+0*(1/(x-3))", "z=z"});
  ViewState& v = OpenView(kView3D);
  v.wMode = kModeLines;
  v.dwNumPoints = 6;
  const std::vector<Tick> ticks = Run(v);
  ASSERT_EQ(ticks.size(), 1u);
  const LPTHREE t = Attractor[w].repr[0].lpThree;
  auto pix = [&](double x, double y) {
    int k, r;
    EXPECT_TRUE(Map3D(t, 128, 128, x, y, 0, k, r));
    return std::make_pair(k, r);
  };
  const auto p1 = pix(1, 0), p2 = pix(2, 1), p3 = pix(3, 2), p5 = pix(5, 4), p6 = pix(6, 5);
  const std::string pen = "SelectPen " + kRed;
  EXPECT_EQ(ticks[0], (Tick{pen, Move(p1.first, p1.second), Line(p2.first, p2.second), pen,
                            Move(p2.first, p2.second), Line(p3.first, p3.second), pen,
                            Move(p5.first, p5.second), Line(p6.first, p6.second)}));
}

// x alternates between 2900 and 2977: the standard view puts the second 32747
// pixels right of the centre, a 16-bit offset, but the centre pushes the column
// past 32767. Those points are dropped in every mode, and no line reaches them.
TEST_F(DrawingTest, A3DPixelBeyondTheSixteenBitRangeIsDroppedWithItsLines) {
  for (const uint16_t mode : {kModePoints, kModeLines}) {
    SCOPED_TRACE(mode);
    const uint16_t w = Make({"x=5877-x", "y=y", "z=z"});
    // The first step goes to 2977, so steps 0, 2 and 4 are dropped and steps 1, 3 and 5 map.
    SetStart(w, 0, {2900, 0, 0});
    ViewState& v = OpenView(kView3D);
    v.wMode = mode;
    v.dwNumPoints = 6;
    const LPTHREE t = Attractor[w].repr[0].lpThree;
    PREPAREDRAWING(t);
    int16_t X, Y;
    TRANSFORM(t, 2977, 0, 0, &X, &Y);
    // 32747 + 64 is 32811, which an int16_t cannot hold; the sum is made in int and does not wrap.
    ASSERT_GT(X + 64, 32767);  // the fixture's premise: the offset fits, the pixel not
    int k, y;
    EXPECT_FALSE(Map3D(t, 128, 128, 2977, 0, 0, k, y));
    ASSERT_TRUE(Map3D(t, 128, 128, 2900, 0, 0, k, y));

    const std::vector<Tick> ticks = Run(v);
    ASSERT_EQ(ticks.size(), 1u);
    // Every second point maps; each one's predecessor did not, so no line at all.
    EXPECT_EQ(Only(ticks[0], "LineTo ").size(), 0u);
    const Tick pixels = Only(ticks[0], "SetPixel ");
    if (mode == kModePoints) {
      EXPECT_EQ(pixels, Tick(3, Pixel(k, y, rgbPalette[0])));
    } else {
      EXPECT_TRUE(pixels.empty());
    }
    CloseAttractor(w);
  }
}

// The box bounds the points after each of the 30 steps, so x runs from 1 to 30, y from 0.5 to 15
// and z from -0.25 down to -7.5; the start point is not included.
TEST_F(DrawingTest, CubeDrawsTheBoxOfThePreRunOnceThenRunsAsPoints) {
  const uint16_t w = Make({"x=x+1", "y=y+0.5", "z=z-0.25"});
  ViewState& v = OpenView(kView3D);
  v.wMode = kModeCube;
  v.dwNumPoints = 30;
  const std::vector<Tick> cube = Run(v);
  ASSERT_EQ(cube.size(), 2u);

  // Twelve edges of the box from (1, 0.5, -7.5) to (30, 15, -0.25), in dark grey,
  // before the points, the previous pen restored after.
  const LPTHREE t = Attractor[w].repr[0].lpThree;
  const double lo[3] = {1, 0.5, -7.5}, hi[3] = {30, 15, -0.25};
  int px[8], py[8];
  // The bits of i choose the high x, y and z in turn, so corner 5 is (30, 0.5, -0.25).
  for (int i = 0; i < 8; ++i)
    ASSERT_TRUE(Map3D(t, 128, 128, i & 1 ? hi[0] : lo[0], i & 2 ? hi[1] : lo[1],
                      i & 4 ? hi[2] : lo[2], px[i], py[i]));
  // An edge joins corners that differ in one bit, from clear to set: corner 0 begins three edges,
  // corner 7 none. Comparing sets leaves the order of the edges free, but not their direction.
  std::multiset<std::string> edges;
  for (int i = 0; i < 8; ++i)
    for (int b = 1; b < 8; b <<= 1)
      if (!(i & b)) edges.insert(Move(px[i], py[i]) + "|" + Line(px[i | b], py[i | b]));
  ASSERT_EQ(edges.size(), 12u);
  // A pen selection, 12 pairs of MoveTo and LineTo and the restored pen make 26 calls, at indices
  // 0 to 25.
  ASSERT_GE(cube[0].size(), 26u);
  EXPECT_EQ(cube[0][0], "SelectPen " + kGrey);
  std::multiset<std::string> drawn;
  for (int e = 0; e < 12; ++e) drawn.insert(cube[0][1 + 2 * e] + "|" + cube[0][2 + 2 * e]);
  EXPECT_EQ(drawn, edges);
  EXPECT_EQ(cube[0][25], "SelectPen " + std::to_string(kBlack));
  EXPECT_EQ(Only(cube[1], "SelectPen ").size(), 0u);

  // The points are those of a Points run: the pre-run left the orbits where they began.
  Tick cubePoints = Only(cube[0], "SetPixel ");
  const Tick rest = Only(cube[1], "SetPixel ");
  cubePoints.insert(cubePoints.end(), rest.begin(), rest.end());
  v.wMode = kModePoints;
  const std::vector<Tick> points = Run(v);
  ASSERT_EQ(points.size(), 2u);
  Tick all = points[0];
  all.insert(all.end(), points[1].begin(), points[1].end());
  EXPECT_EQ(all.size(), 30u);
  EXPECT_EQ(cubePoints, all);
}

// Adding and then subtracting infinity leaves x not a number from the first step on. There is
// nothing to bound, so not even a pen is selected.
TEST_F(DrawingTest, CubeWithoutAFinitePointDrawsNoBox) {
  Make({"x=x+1/0-1/0", "y=y", "z=z"});
  ViewState& v = OpenView(kView3D);
  v.wMode = kModeCube;
  v.dwNumPoints = 5;
  const std::vector<Tick> ticks = Run(v);
  ASSERT_EQ(ticks.size(), 1u);
  EXPECT_TRUE(ticks[0].empty());
}

TEST_F(DrawingTest, CubeAndUnknownModesOfA2DViewDrawAsPoints) {
  Make({"x=x+1", "y=y+2"});
  ViewState& v = OpenView(kView2D);
  v.dwNumPoints = 3;
  const Tick expected = {Pixel(1, 2, rgbPalette[0]), Pixel(2, 4, rgbPalette[0]),
                         Pixel(3, 6, rgbPalette[0])};
  for (uint16_t mode : {uint16_t(kModeCube), uint16_t(0), uint16_t(1234)}) {
    v.wMode = mode;
    const std::vector<Tick> ticks = Run(v);
    ASSERT_EQ(ticks.size(), 1u) << mode;
    EXPECT_EQ(ticks[0], expected) << mode;
  }
}

TEST_F(DrawingTest, IdleViewTickDrawsNothing) {
  Make({"x=x+1", "y=y+2"});
  ViewState& v = OpenView(kView2D);
  RecordingDC dc;
  EXPECT_FALSE(DrawTick(v, dc));
  EXPECT_TRUE(dc.calls.empty());
  EXPECT_EQ(v.dwActPoint, 0u);
}

// Two formulas, but coordinates 9, 10 and 65535 in eight orbits. An unchecked index would read
// outside an orbit's row; what gets drawn is left open.
TEST_F(DrawingTest, CoordinateIndicesBeyondTheFormulasStayInsideTheRow) {
  const uint16_t w = Make({"x=x+1", "y=y+2"});
  Attractor[w].wNumStart = 7;
  ViewState& v = OpenView(kView3D);
  v.wCoor1 = 9;
  v.wCoor2 = 10;
  v.wCoor3 = 65535;
  v.wMode = kModeLines;
  v.dwNumPoints = 3;
  EXPECT_EQ(Run(v).size(), 1u);  // the sanitizers watch the reads
}

std::vector<std::string> Frame(int x1, int y1, int x2, int y2) {
  return {Move(x1, y1), Line(x2, y1), Line(x2, y2), Line(x1, y2), Line(x1, y1)};
}

TEST_F(DrawingTest, FrameRectPenOutlinesTheRectangle) {
  RecordingDC dc;
  FrameRectPen(dc, PackPoint(30, 40), PackPoint(10, 5));
  EXPECT_EQ(dc.calls, Frame(30, 40, 10, 5));
}

struct ZoomCase {
  const char* what;
  uint16_t type;
  uint16_t x0, y0, x1, y1;
  bool zooms;
  double conMin, conMax, varMin, varMax;  // the region after the drag
};

void PrintTo(const ZoomCase& c, std::ostream* os) { *os << c.what; }

class ZoomTest : public DrawingTest, public ::testing::WithParamInterface<ZoomCase> {};

// Press, move and release each get their own DC, so their calls can be compared apart. In these
// cases a drag zooms once it spans 15 pixels in one direction: 14 by 14 is too small, 3 by 15 is
// enough. The new edges are the values under the two corners: columns 100 and 120 give 100/128 =
// 0.78125 and 120/128 = 0.9375, row 50 gives -1 + 50/64 = -0.21875.
TEST_P(ZoomTest, DragRules) {
  const ZoomCase& c = GetParam();
  const uint16_t w = Make({"x=x+a", "y=y+2"}, {{'a', 1}});
  ViewState& v = OpenView(c.type, 256, 128);
  hCentralDlg = kCmdDlg;
  ui.dialogCalls.clear();
  representation& r = Attractor[w].repr[0];
  r.dConMin = 0;
  r.dConMax = 2;
  r.dVarMin = -1;
  r.dVarMax = 1;
  const representation before = r;

  RecordingDC down, move, up;
  ZoomButtonDown(v, down, c.x0, c.y0);
  ZoomMouseMove(v, move, c.x1, c.y1, true);
  const bool zoomed = ZoomButtonUp(v, up);
  EXPECT_EQ(zoomed, c.zooms) << c.what;
  EXPECT_TRUE(down.calls.empty());
  if (c.type == kView3D) {
    EXPECT_EQ(v.wDrag, 0);
    EXPECT_TRUE(move.calls.empty());
    EXPECT_TRUE(up.calls.empty());
    EXPECT_EQ(r.dConMin, before.dConMin);
    return;
  }
  EXPECT_EQ(v.wDrag, 1);
  Tick expectedMove = {"SetROP2 6"};
  // A move takes away the last frame by drawing it again, then draws the new one. The press drew
  // nothing, so this first one has no size.
  for (const auto& s : Frame(c.x0, c.y0, c.x0, c.y0)) expectedMove.push_back(s);
  for (const auto& s : Frame(c.x0, c.y0, c.x1, c.y1)) expectedMove.push_back(s);
  expectedMove.push_back("SetROP2 13");
  EXPECT_EQ(move.calls, expectedMove) << c.what;
  Tick expectedUp = {"SetROP2 6"};
  // The release removes the frame by repeating it, even when the drag is too small to zoom.
  for (const auto& s : Frame(c.x0, c.y0, c.x1, c.y1)) expectedUp.push_back(s);
  expectedUp.push_back("SetROP2 13");
  EXPECT_EQ(up.calls, expectedUp) << c.what;

  // Exact comparison works because the edges are multiples of 1/128 and 1/64, which a double holds
  // exactly.
  EXPECT_EQ(r.dConMin, c.conMin) << c.what;
  EXPECT_EQ(r.dConMax, c.conMax) << c.what;
  EXPECT_EQ(r.dVarMin, c.varMin) << c.what;
  EXPECT_EQ(r.dVarMax, c.varMax) << c.what;
  const std::string update =
      "update 700 " + std::to_string(c.type) + " " + std::to_string(w) + " 0";
  EXPECT_EQ(ui.dialogCalls, c.zooms ? Tick{update} : Tick{}) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Drags, ZoomTest,
    // From the region 0..2 by -1..1 in 256 x 128 pixels: 1/128 and 1/64 a pixel.
    ::testing::Values(
        ZoomCase{"10 by 10", kView2D, 100, 50, 110, 60, false, 0, 2, -1, 1},
        ZoomCase{"14 by 14 backwards", kView2D, 100, 50, 86, 36, false, 0, 2, -1, 1},
        ZoomCase{"20 by 3", kView2D, 100, 50, 120, 53, true, 0.78125, 0.9375, -0.21875,
                 -0.171875},
        ZoomCase{"3 by 15", kView2D, 100, 50, 103, 65, true, 0.78125, 0.8046875, -0.21875,
                 0.015625},
        // Right to left and bottom to top: both ranges reversed.
        ZoomCase{"mirrored", kView2D, 192, 64, 64, 32, true, 1.5, 0.5, 0, -0.5},
        ZoomCase{"bifurcation", kViewBifurcation, 10, 10, 60, 90, true, 0.078125, 0.46875,
                 -0.84375, 0.40625},
        ZoomCase{"3D", kView3D, 10, 10, 60, 90, false, 0, 2, -1, 1}));

TEST_F(DrawingTest, ReleaseWithoutPressAndMoveWithoutButton) {
  const uint16_t w = Make({"x=x+1", "y=y+2"});
  ViewState& v = OpenView(kView2D);
  const representation before = Attractor[w].repr[0];
  RecordingDC dc;
  EXPECT_FALSE(ZoomButtonUp(v, dc));  // the press happened elsewhere
  // A held button alone starts no drag; without a press here there is no first corner.
  ZoomMouseMove(v, dc, 50, 50, true);
  EXPECT_TRUE(dc.calls.empty());
  EXPECT_EQ(v.wDrag, 0);

  ZoomButtonDown(v, dc, 10, 10);
  ZoomMouseMove(v, dc, 60, 70, true);
  RecordingDC gone;
  // The frame to (60, 70) is removed and none is drawn to (80, 90). The drag ends here, so the
  // later release must not zoom.
  ZoomMouseMove(v, gone, 80, 90, false);  // released outside the window
  Tick erase = {"SetROP2 6"};
  for (const auto& s : Frame(10, 10, 60, 70)) erase.push_back(s);
  erase.push_back("SetROP2 13");
  EXPECT_EQ(gone.calls, erase);
  EXPECT_EQ(v.wDrag, 0);
  RecordingDC after;
  EXPECT_FALSE(ZoomButtonUp(v, after));
  EXPECT_TRUE(after.calls.empty());
  EXPECT_EQ(Attractor[w].repr[0].dConMin, before.dConMin);
  EXPECT_EQ(Attractor[w].repr[0].dVarMax, before.dVarMax);
}

TEST_F(DrawingTest, Scale2DDrawsTheFrameTicksNumbersAndLetters) {
  RecordingDC dc;
  // A colour that Scale2D does not use itself, so the last expected call proves that the old pen
  // came back.
  dc.pen = RGB(1, 2, 3);
  Scale2D(dc, 201, 101, -0.4, 1.3, -0.5, 1.2, 'x', 'y');
  // The lower right corner of the frame lies 17 pixels in: 201 - 17 = 184 and 101 - 17 = 84. The
  // middle ticks stand at 201 / 2 = 100 and 101 / 2 = 50 and carry the middle of each range, (-0.4
  // + 1.3) / 2 = 0.45 and (-0.5 + 1.2) / 2 = 0.35. The smaller vertical value is on top.
  const Tick expected = {
      "SelectPen " + kRed,
      Move(10, 17), Line(5, 17), Line(5, 84), Line(184, 84), Line(184, 79),
      Move(100, 79), Line(100, 84),
      Move(5, 50), Line(10, 50),
      "TextOut 12 86 -0.400000",
      "TextOut 126 86 1.300000",
      "TextOut 70 86 0.450000",
      "TextOut 12 9 -0.500000",
      "TextOut 12 65 1.200000",
      "TextOut 12 42 0.350000",
      "TextOut 188 75 x",
      "TextOut 5 1 y",
      "SelectPen " + std::to_string(RGB(1, 2, 3)),
  };
  EXPECT_EQ(dc.calls, expected);
}

}  // namespace
