/*
 * Pins the arithmetic of the 3D view context. Resets, turns, shifts and zooms edit Matrix in
 * place, with angle, shift and zoom fields kept beside it; PREPAREDRAWING derives PMatrix from
 * Matrix, and TRANSFORM reads PMatrix to turn a world point into 16-bit screen offsets. A test
 * that edits Matrix therefore prepares before it projects. Points are row vectors, so row 3 of the
 * matrix holds the shift and column 3 the weight W. Expected values include the results of 16-bit
 * wrapping.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/recording_dc.h"
#include "view/3d.h"

namespace {

// Rounded to seven decimals and compared exactly with the angles a mode 4 reset stores, so M_PI
// would not do here. It lies about 4.6e-8 above pi.
constexpr double kHalfTurn = 3.1415927;

// A failed ASSERT returns from the test at once; owning the context this way frees it on that path
// too.
struct ContextDeleter {
  void operator()(three* h) const { DELETE3DCONTEXT(h); }
};
using Context = std::unique_ptr<three, ContextDeleter>;

// A negative mode skips the reset and hands out the context exactly as it was created.
Context Make(int16_t mode = -1) {
  Context h(CREATE3DCONTEXT());
  if (mode >= 0) RESET3DCONTEXT(h.get(), mode);
  return h;
}

double M(const three& t, int r, int c) { return t.Matrix[4 * r + c]; }

// The row vector (x, y, z, 1) times Matrix, column c.
double Apply(const three& t, double x, double y, double z, int c) {
  return x * M(t, 0, c) + y * M(t, 1, c) + z * M(t, 2, c) + M(t, 3, c);
}

// A tolerance of 0 demands equal values, though 0 and -0 still pass as equal.
void ExpectMatrixNear(const three& t, const double (&want)[16], double tol) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(t.Matrix[i], want[i], tol) << "element " << i;
}

// The outputs start at 99 so that a TRANSFORM that wrote nothing could not pass for a result of
// (0, 0).
std::pair<int, int> Project(LPTHREE t, double x, double y, double z) {
  int16_t X = 99, Y = 99;
  TRANSFORM(t, x, y, z, &X, &Y);
  return {X, Y};
}

TEST(ThreeTest, NewContextIsZeroAndProjectsEverythingToTheCentre) {
  Context h = Make();
  const unsigned char zero[kThreeBytes] = {};
  LPTHREE t = ThreeCells(h.get());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(std::memcmp(t, zero, kThreeBytes), 0);

  // Prepared or not, an all-zero matrix gives W = 0, guarded to 1, and zero numerators.
  EXPECT_EQ(Project(t, 3, -7, 100), std::make_pair(0, 0));
  PREPAREDRAWING(t);
  EXPECT_EQ(Project(t, 3, -7, 100), std::make_pair(0, 0));
  // With a NaN coordinate the sums are NaN, not zero; the centre is reached here because the
  // conversion to 16 bits turns NaN into 0.
  EXPECT_EQ(Project(t, 1e300, -1e300, NAN), std::make_pair(0, 0));
  DELETE3DCONTEXT(nullptr);
}

TEST(ThreeTest, StandardViewValues) {
  Context h = Make();
  LPTHREE t = ThreeCells(h.get());
  for (double& p : t->PMatrix) p = 7.5;  // the reset leaves PMatrix alone
  t->transx = 3, t->transy = 4, t->transz = 5, t->zoom = 9, t->x = 1, t->y = 2, t->z = 3;
  RESET3DCONTEXT(h.get(), 4);

  EXPECT_EQ(t->zoom, 11);
  EXPECT_EQ(t->x, 0);
  EXPECT_EQ(t->y, kHalfTurn);
  EXPECT_EQ(t->z, kHalfTurn);
  EXPECT_EQ(t->transx, 0);
  EXPECT_EQ(t->transy, 0);
  EXPECT_EQ(t->transz, 0);
  // The half turn's error enters the cosines squared, about 1e-15, but the sines directly: 4.6e-8
  // times 11 is about 5e-7. Hence 1e-12 for these two and 1e-6 for the matrix as a whole.
  EXPECT_NEAR(t->Matrix[5], -11, 1e-12);
  EXPECT_NEAR(t->Matrix[10], -11, 1e-12);
  const double diag[16] = {11, 0, 0, 0, 0, -11, 0, 0, 0, 0, -11, 0, 0, 0, 0, 1};
  ExpectMatrixNear(*t, diag, 1e-6);
  for (int r = 0; r < 4; ++r) EXPECT_EQ(M(*t, r, 3), r == 3 ? 1.0 : 0.0);
  for (double p : t->PMatrix) EXPECT_EQ(p, 7.5);
}

// Every mode here writes a diagonal matrix over the old one. Only mode 1 also clears the shift,
// only mode 2 sets the zoom, and none touches the angles, which mode 4 does.
TEST(ThreeTest, ResetModes) {
  struct Case {
    int16_t mode;
    double diag;        // of rows 0..2 (row 3 is always 1)
    bool clearsShift;
    double zoom;        // expected zoom field
  };
  const Case cases[] = {
      {0, 1, false, 9},   {1, 1, true, 9},    {2, 11, false, 11},
      {3, 1, false, 9},   {5, 1, false, 9},   {100, 1, false, 9},
      {-1, 1, false, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    Context h = Make();
    LPTHREE t = ThreeCells(h.get());
    // No element equals the value wanted for it, so one the reset skipped would show.
    for (int i = 0; i < 16; ++i) t->Matrix[i] = i + 0.5;
    t->transx = 3, t->transy = 4, t->transz = 5, t->zoom = 9, t->x = 1, t->y = 2, t->z = 3;
    RESET3DCONTEXT(h.get(), c.mode);
    const double want[16] = {c.diag, 0, 0, 0, 0, c.diag, 0, 0, 0, 0, c.diag, 0, 0, 0, 0, 1};
    ExpectMatrixNear(*t, want, 0);
    EXPECT_EQ(t->transx, c.clearsShift ? 0 : 3);
    EXPECT_EQ(t->transy, c.clearsShift ? 0 : 4);
    EXPECT_EQ(t->transz, c.clearsShift ? 0 : 5);
    EXPECT_EQ(t->zoom, c.zoom);
    EXPECT_EQ(t->x, 1);
    EXPECT_EQ(t->y, 2);
    EXPECT_EQ(t->z, 3);
  }
  RESET3DCONTEXT(nullptr, 4);
}

TEST(ThreeTest, StandardViewProjection) {
  Context h = Make(4);
  LPTHREE t = ThreeCells(h.get());
  // The reset does not fill PMatrix, which is still zero from creation; without this call each
  // point would land on the centre.
  PREPAREDRAWING(t);
  // The numerator -54.99... truncates to -54, W is 1.
  EXPECT_EQ(Project(t, 0, 5, 0), std::make_pair(0, -54));
  EXPECT_EQ(Project(t, 0, 0, 0), std::make_pair(0, 0));
  // y points up on the screen, x to the right.
  EXPECT_LT(Project(t, 0, 2, 0).second, 0);
  EXPECT_GT(Project(t, 2, 0, 0).first, 0);
}

TEST(ThreeTest, PrepareDrawingFoldsThePerspectiveIntoColumnThree) {
  Context h = Make();
  LPTHREE t = ThreeCells(h.get());
  for (int i = 0; i < 16; ++i) t->Matrix[i] = i + 1;
  PREPAREDRAWING(t);
  // Column 3 gains column 2 divided by the eye distance of 2500: row 0 becomes 4 + 3 / 2500 =
  // 4.0012. Matrix itself must stay as it was, or preparing twice would add the perspective twice.
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(t->PMatrix[4 * r + c], 4 * r + c + 1);
    EXPECT_EQ(t->PMatrix[4 * r + 3], (4 * r + 4) + (4 * r + 3) / 2500.0);
  }
  for (int i = 0; i < 16; ++i) EXPECT_EQ(t->Matrix[i], i + 1);
}

TEST(ThreeTest, TransformPerspectiveAndConversions) {
  struct Case {
    const char* what;
    double m00, m11, m22, m23;  // the rest is the identity
    double x, y, z;
    int X, Y;
  };
  // With the rest of the identity, W is 1 + z * (m23 + m22 / 2500). In the first case that is 1 +
  // 25 * 0.04 = 2, so the numerators 300 and 400 become 150 and 200.
  const Case cases[] = {
      // Zoom 100: W = 1 + z * 100 / 2500.
      {"in front", 100, 100, 100, 0, 3, 4, 25, 150, 200},
      {"at the eye: W 0 becomes 1", 100, 100, 100, 0, 3, 4, -25, 300, 400},
      {"behind the eye: mirrored", 100, 100, 100, 0, 3, 4, -50, -300, -400},
      {"truncation toward zero", 1, 1, 0, 0, -2.9, 2.9, 0, -2, 2},
      // Numerator 40000 wraps to -25536 before the division by W = 2.
      {"numerator converted first", 40000, 1, 0, 1, 1, 0, 1, -12768, 0},
      // 30000 / 0.5 = 60000, which wraps after the division.
      {"quotient converted after", 30000, 1, 0, -0.5, 1, 0, 1, -5536, 0},
      {"numerator 40000 with W 1", 40000, 40000, 0, 0, 1, 1, 0, -25536, -25536},
      {"infinite numerator", 1e10, 1, 0, 0, 1e300, 5, 0, 0, 5},
      {"numerator beyond 64 bits", 1, 1, 0, 0, 1e20, -1e19, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Context h = Make(0);
    LPTHREE t = ThreeCells(h.get());
    t->Matrix[0] = c.m00;
    t->Matrix[5] = c.m11;
    t->Matrix[10] = c.m22;
    t->Matrix[11] = c.m23;
    PREPAREDRAWING(t);
    EXPECT_EQ(Project(t, c.x, c.y, c.z), std::make_pair(c.X, c.Y));
  }
}

// The value is cut toward zero to a 64-bit integer, of which the low 16 bits are kept: 40000 -
// 65536 = -25536. What does not fit in 64 bits, NaN included, gives 0.
TEST(ThreeTest, Int16Trunc) {
  // Exact as a double. Its neighbours are 1024 below and 2048 above, so the cases built on it sit
  // right at the edge of the 64-bit range.
  const double two63 = 9223372036854775808.0;
  const struct {
    double v;
    int16_t want;
  } cases[] = {
      {0, 0},
      {1.9, 1},
      {-1.9, -1},
      {32767.9, 32767},
      {32768, -32768},
      {40000, -25536},
      {-32769, 32767},
      {65536, 0},
      {65537.7, 1},
      {-65537.7, -1},
      {4294967296.0 + 7, 7},
      {-two63, 0},                // fits: the lowest 64-bit value
      {two63 - 1024, -1024},      // the largest double below 2^63
      {two63, 0},                 // beyond 64 bits
      {two63 + 2048, 0},          // would keep 2048 if converted as unsigned
      {-two63 - 2048, 0},
      {1e300, 0},
      {INFINITY, 0},
      {-INFINITY, 0},
      {NAN, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Int16Trunc(c.v), c.want) << c.v;
}

// A turn mixes two columns, and both new values need both old ones. Starting from the identity,
// row 0 turned about z must be (c, s); reading the already replaced first element would give c *
// s, 0.49 instead of 0.64 for this angle.
TEST(ThreeTest, RotationUsesEachRowsOldValues) {
  const double a = 0.7, s = std::sin(a), c = std::cos(a);
  struct Case {
    char axis;
    double want[16];
    double angles[3];
  };
  const Case cases[] = {
      {'x', {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1}, {a, 0, 0}},
      {'y', {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1}, {0, a, 0}},
      {'z', {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {0, 0, a}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string("axis ") + k.axis);
    Context h = Make(0);
    LPTHREE t = ThreeCells(h.get());
    ROTATION(t, k.axis, a);
    ExpectMatrixNear(*t, k.want, 1e-15);
    EXPECT_EQ(t->x, k.angles[0]);
    EXPECT_EQ(t->y, k.angles[1]);
    EXPECT_EQ(t->z, k.angles[2]);
  }
}

TEST(ThreeTest, RotationTurnsAboutTheShiftedOrigin) {
  Context h = Make(0);
  LPTHREE t = ThreeCells(h.get());
  TRANSLATION(t, 3, 4, 0);
  ROTATION(t, 'z', M_PI / 2);
  // M T(-t) R T(t): world (1, 0, 0) goes to view (4, 4), back to (1, 0), turns to
  // (0, 1) and is shifted again to (3, 5).
  EXPECT_NEAR(Apply(*t, 1, 0, 0, 0), 3, 1e-12);
  EXPECT_NEAR(Apply(*t, 1, 0, 0, 1), 5, 1e-12);
  EXPECT_NEAR(Apply(*t, 0, 0, 0, 0), 3, 1e-12);
  EXPECT_NEAR(Apply(*t, 0, 0, 0, 1), 4, 1e-12);
  EXPECT_EQ(t->transx, 3);
  EXPECT_EQ(t->transy, 4);
  // The checks above allow a tiny error, but the projection truncates: a sum just below 3 would
  // come out as 2.
  PREPAREDRAWING(t);
  EXPECT_EQ(Project(t, 1, 0, 0), std::make_pair(3, 5));
}

TEST(ThreeTest, TranslationThenRotationKeepsTheShiftRow) {
  for (double angle : {0.3, 1.0, -2.0, kHalfTurn}) {
    SCOPED_TRACE(angle);
    Context h = Make(4);
    LPTHREE t = ThreeCells(h.get());
    TRANSLATION(t, 2, 0, 0);
    ROTATION(t, 'z', angle);
    // The shift row is the centre of the turn: less the shift it is zero, which no angle moves,
    // and then the 2 is added back.
    EXPECT_NEAR(M(*t, 3, 0), 2, 1e-12);
    EXPECT_NEAR(M(*t, 3, 1), 0, 1e-12);
    EXPECT_NEAR(M(*t, 3, 2), 0, 1e-12);
    EXPECT_EQ(M(*t, 3, 3), 1);
    EXPECT_EQ(t->transx, 2);
    EXPECT_EQ(t->transy, 0);
    EXPECT_EQ(t->transz, 0);
    EXPECT_EQ(t->z, kHalfTurn + angle);

    // The zoom scales the shift row too, but not the bookkeeping.
    ZOOM(t, 2);
    EXPECT_NEAR(M(*t, 3, 0), 4, 1e-12);
    EXPECT_NEAR(M(*t, 3, 1), 0, 1e-12);
    EXPECT_EQ(M(*t, 3, 3), 1);
    EXPECT_EQ(t->transx, 2);
    EXPECT_EQ(t->zoom, 22);
  }
}

// The axis letter is case sensitive: 'X' and 'Z' are as unknown as 'w', and neither matrix nor
// angles may change.
TEST(ThreeTest, RotationAboutAnotherAxisChangesNothing) {
  for (char axis : {'w', 'X', '\0', 'Z'}) {
    Context h = Make(4);
    LPTHREE t = ThreeCells(h.get());
    const three before = *t;
    ROTATION(t, axis, 1.25);
    SCOPED_TRACE(int(axis));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(t->Matrix[i], before.Matrix[i]) << i;
    EXPECT_EQ(t->x, before.x);
    EXPECT_EQ(t->y, before.y);
    EXPECT_EQ(t->z, before.z);
    EXPECT_EQ(t->transx, 0);
  }
}

TEST(ThreeTest, ZoomAndTranslationUseColumnThree) {
  Context h = Make(0);
  LPTHREE t = ThreeCells(h.get());
  t->Matrix[7] = 2;  // row 1 carries weight 2
  TRANSLATION(t, 1, -1, 0.5);
  // Each row gains its weight times the shift: row 1, (0, 1, 0) with weight 2, becomes (2, -1, 1),
  // while rows 0 and 2 have weight 0 and stay put.
  const double shifted[16] = {1, 0, 0, 0, 2, -1, 1, 2, 0, 0, 1, 0, 1, -1, 0.5, 1};
  ExpectMatrixNear(*t, shifted, 0);
  TRANSLATION(t, 1, 0, 0);
  EXPECT_EQ(t->transx, 2);
  EXPECT_EQ(t->transy, -1);
  EXPECT_EQ(t->transz, 0.5);

  // Mode 0 does not set the zoom field, which ZOOM multiplies; left at the 0 of a new context it
  // would stay 0. The factors give 1 * 3 * 0.5 = 1.5, and column 3 is not scaled.
  t->zoom = 1;
  ZOOM(t, 3);
  ZOOM(t, 0.5);
  EXPECT_EQ(t->zoom, 1.5);
  const double zoomed[16] = {1.5, 0, 0, 0, 6, -1.5, 1.5, 2, 0, 0, 1.5, 0, 3, -1.5, 0.75, 1};
  ExpectMatrixNear(*t, zoomed, 0);
}

TEST(ThreeTest, ScaleDrawsTheThreeAxesWithTheirLetters) {
  // Zoom 11 without turns, shifted by (3, -2): the x and y axes lie in the depth 0
  // plane (W 1); the z axis shrinks from (3, -2) towards the centre.
  Context h = Make(2);
  LPTHREE t = ThreeCells(h.get());
  TRANSLATION(t, 3, -2, 0);
  RecordingDC dc;
  SCALE(dc, t, 'x', 'y', 'q', 100, 50);
  // Each axis runs from -1 to 5 around (100, 50): x starts at 100 + 3 - 11 = 92 and ends at 100 +
  // 3 + 55 = 158. At the far end of the third axis W is 1 + 55 / 2500 = 1.022, so (3, -2) shrinks
  // and truncates to (2, -1), giving 102 49.
  const std::vector<std::string> want = {
      "MoveTo 92 48",  "LineTo 158 48",  "TextOut 158 48 x",
      "MoveTo 103 37", "LineTo 103 103", "TextOut 103 103 y",
      "MoveTo 103 48", "LineTo 102 49",  "TextOut 102 49 q",
  };
  EXPECT_EQ(dc.calls, want);  // and no pen, font or mode of its own
  // SCALE prepared the perspective itself.
  EXPECT_EQ(t->PMatrix[11], 11 / 2500.0);
}

}  // namespace
