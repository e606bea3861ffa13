/*
 * Traces a view's orbits, its last polygon or a bifurcation sweep into path data and writes that
 * as an SVG file. WriteSvg steps the attractor under its lock, turns each computed point into
 * pixels and hands it to a Drawing, which appends dots or line vertices to a Group's path. The
 * Drawing counts the marks of all groups together and takes no more once it is full. The text is
 * built and written only after the tracing has ended, so an interrupted or overfull drawing leaves
 * the target untouched.
 */
#include "tools/cli/svg.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <algorithm>
#include <unordered_set>
#include <vector>

#include "model/atomicfile.h"
#include "model/lifecycle.h"
#include "tools/cli/progress.h"
#include "tools/cli/session.h"
#include "view/3d.h"
#include "view/iterate.h"
#include "view/mapping.h"

namespace {

// Places further out than this many pixels are no place: a line breaks there.
constexpr double kFarOut = 1e6;

// One colour's path, its coordinates in hundredths of a pixel.
struct Group {
  COLORREF colour = 0;
  std::string d;
  std::unordered_set<uint64_t> dots;  // the places of its dots so far
  bool lifted = true;                 // the next vertex starts a subpath
  int64_t lastX = 0, lastY = 0;
};

int64_t Centi(double pixels) { return std::llround(pixels * 100); }

// A coordinate in pixels, at most two decimals, trailing zeros dropped.
void AppendCenti(std::string& s, int64_t c) {
  // The sign goes out first, because the whole part alone would lose it: -5 becomes "-0.05".
  // Likewise 1205 becomes "12.05", 1250 "12.5" and 1200 "12".
  if (c < 0) {
    s += '-';
    c = -c;
  }
  s += std::to_string(c / 100);
  const int f = int(c % 100);
  if (f == 0) return;
  s += '.';
  s += char('0' + f / 10);
  if (f % 10) s += char('0' + f % 10);
}

void AppendPoint(std::string& s, int64_t x, int64_t y) {
  AppendCenti(s, x);
  s += ' ';
  AppendCenti(s, y);
}

class Drawing {
 public:
  Drawing(uint16_t width, uint16_t height) : w_(width), h_(height) {}

  // Becomes true one mark past the limit, so a drawing of exactly kMaxSvgMarks is still written,
  // and a full one is known to have had more.
  bool full() const { return marks_ > kMaxSvgMarks; }

  // A dot at (x, y) pixels in group g's colour; outside the picture it is left out.
  void Dot(Group& g, double x, double y) {
    if (full()) return;
    // Written as a negated range test so that NaN, which fails each comparison, is left out too.
    // The margin of one pixel keeps dots whose round cap may reach into the picture.
    if (!(x >= -1 && x <= w_ + 1.0 && y >= -1 && y <= h_ + 1.0)) return;
    const int64_t cx = Centi(x), cy = Centi(y);
    // The range test lets through nothing below -100 hundredths, so adding 1000 makes both halves
    // positive and the lower one cannot spill into the upper. The largest, 65536 pixels plus the
    // offset, is 6554600 and fits in 32 bits.
    const uint64_t key = uint64_t(cx + 1000) << 32 | uint64_t(cy + 1000);
    if (!g.dots.insert(key).second) return;
    ++marks_;
    g.d += 'M';
    AppendPoint(g.d, cx, cy);
    // A subpath of zero length is drawn as its round line cap, a dot as wide as the stroke.
    g.d += "h0";
  }

  // The next vertex of group g's line; a place that is not one lifts the pen.
  void Vertex(Group& g, bool mapped, double x, double y) {
    if (full()) return;
    if (!mapped || !(std::fabs(x) <= kFarOut && std::fabs(y) <= kFarOut)) {
      g.lifted = true;
      return;
    }
    const int64_t cx = Centi(x), cy = Centi(y);
    // A vertex that rounds to the same hundredth as the last adds nothing to the line. After a
    // break it is kept, as the new subpath needs its starting place.
    if (!g.lifted && cx == g.lastX && cy == g.lastY) return;
    ++marks_;
    // Pairs that follow an M without a letter of their own are lines to those places, so "M1 2 3
    // 4" draws from 1,2 to 3,4.
    g.d += g.lifted ? 'M' : ' ';
    AppendPoint(g.d, cx, cy);
    g.lifted = false;
    g.lastX = cx;
    g.lastY = cy;
  }

  // The file: groups named id, or "id-K" when numbered (one per start point).
  std::string Text(const std::vector<Group>& groups, const char* id, bool numbered,
                   bool lines) const {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const std::string w = std::to_string(w_), h = std::to_string(h_);
    s += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + w +
         "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h + "\">\n";
    s += "<rect width=\"" + w + "\" height=\"" + h + "\" fill=\"#ffffff\"/>\n";
    for (size_t k = 0; k < groups.size(); ++k) {
      const Group& g = groups[k];
      // An empty group is left out but its number is not reused, so "orbit-2" is start point 2
      // even when orbit-1 drew nothing.
      if (g.d.empty()) continue;
      // Room for '#', six hex digits and the terminator.
      char colour[8];
      std::snprintf(colour, sizeof colour, "#%02x%02x%02x", GetRValue(g.colour),
                    GetGValue(g.colour), GetBValue(g.colour));
      s += "<g id=\"" + std::string(id) + (numbered ? "-" + std::to_string(k) : "") +
           "\" fill=\"none\" stroke=\"" + colour +
           "\" stroke-width=\"1\" stroke-linecap=\"round\"" +
           (lines ? " stroke-linejoin=\"round\"" : "") + ">\n<path d=\"" + g.d + "\"/>\n</g>\n";
    }
    s += "</svg>\n";
    return s;
  }

 private:
  uint16_t w_, h_;
  uint64_t marks_ = 0;
};

bool Write(const std::string& path, const std::string& text) {
  if (ReplaceFileAtomically(path, std::span<const uint8_t>(
                                      reinterpret_cast<const uint8_t*>(text.data()), text.size())))
    return true;
  FileError(path, "cannot write: %s", std::strerror(errno));
  return false;
}

}  // namespace

bool IsSvgTarget(const std::string& path) {
  // The length test keeps the pointer from going before the text. Case does not matter, so "A.SVG"
  // counts too.
  return path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".svg") == 0;
}

bool WriteSvg(uint16_t attr, ViewState& v, const std::string& path, Progress& progress) {
  attraktor& a = Attractor[attr];
  const representation& rep = a.repr[v.wWin];
  const bool sweep = v.wType == kViewBifurcation;
  if (!sweep && v.wMode != kModePoints && v.wMode != kModeLines && v.wMode != kModePolygons) {
    Error("%s: view in mode %u draws no orbits to trace (Points, Lines or Polygons do)",
          path.c_str(), unsigned(v.wMode));
    return false;
  }
  if (v.wType == kView3D && !rep.lpThree) return false;
  const uint16_t W = v.widthpix, H = v.heightpix;
  Drawing drawing(W, H);
  const int orbits = OrbitCount(a);
  // A sweep and a polygon each make one path; points and lines get a group for each start point,
  // in that point's palette colour.
  std::vector<Group> groups(sweep || v.wMode == kModePolygons ? 1 : size_t(orbits));
  for (size_t k = 0; k < groups.size(); ++k)
    groups[k].colour = sweep ? RGB(255, 0, 0) : rgbPalette[k];
  const int c1 = Coord(v.wCoor1), c2 = Coord(v.wCoor2), c3 = Coord(v.wCoor3);
  // A computed point's place in pixels, as the PNG picture's mapping before its
  // truncation to a pixel; false when it has none.
  auto place = [&](const double* p, double& x, double& y) {
    if (v.wType == kView3D) {
      if (!ProjectOffset(rep.lpThree->PMatrix, p[c1], p[c2], p[c3], x, y)) return false;
      // W / 2 is a whole-number division: a width of 641 puts the centre at 320, not 320.5.
      x += W / 2;
      y += H / 2;
    } else {
      x = AxisPosition(p[c1], rep.dConMin, rep.dConMax - rep.dConMin, W);
      y = AxisPosition(p[c2], rep.dVarMin, rep.dVarMax - rep.dVarMin, H);
    }
    return std::isfinite(x) && std::isfinite(y);
  };

  LockAttractor(attr);
  bool done = true;
  {
    // The inner block ends the hold before UnlockAttractor is called.
    const EngineHold hold(attr);
    if (sweep) {
      const double span = rep.dVarMax - rep.dVarMin;
      const uint64_t column = uint64_t(v.dwUF) + v.dwNumPoints;
      for (uint16_t k = 0; k < W && !drawing.full() && done; ++k) {
        // In pieces, so that Ctrl+C is heard within a long column too.
        for (uint64_t from = 0; from < column && !drawing.full(); from += kBifuStepsPerTick) {
          // The end of each piece is held to column, so the last one may be shorter. groups[0]
          // takes the dots of every column, with the column's number as x.
          BifuColumnSteps(attr, v, k, from, std::min(column, from + kBifuStepsPerTick),
                          [&](uint32_t, double y) {
                            drawing.Dot(groups[0], k, AxisPosition(y, rep.dVarMin, span, H));
                          });
          if (progress.interrupted()) {
            done = false;
            break;
          }
        }
        progress.update(k + 1u, W);
      }
    } else {
      if (v.wType == kView3D) PREPAREDRAWING(rep.lpThree);
      v.dwActPoint = 0;
      // The last step's corners of a polygon.
      std::vector<double> cornerX(static_cast<size_t>(orbits)), cornerY(static_cast<size_t>(orbits));
      std::vector<bool> corner(size_t(orbits), false);
      // Bounds the loop even if RunTick never reports an end: 1000 points allow at most 1002
      // ticks. The sum is made in 64 bits so that a large point count cannot wrap it.
      const uint64_t limit = uint64_t(v.dwNumPoints) + 2;
      for (uint64_t tick = 0; tick < limit && !drawing.full(); ++tick) {
        const bool ended = RunTick(attr, v, [&](uint32_t, uint16_t s, const double* p) {
          if (s >= groups.size() && v.wMode != kModePolygons) return;
          double x = 0, y = 0;
          const bool mapped = place(p, x, y);
          if (v.wMode == kModePoints) {
            if (mapped) drawing.Dot(groups[s], x, y);
          } else if (v.wMode == kModeLines) {
            drawing.Vertex(groups[s], mapped, x, y);
          } else if (s < orbits) {
            // Each tick overwrites the corners, so only the last computed place of each start
            // point remains. One that is unmapped or too far out is marked as no corner, even if
            // an earlier step had a place.
            corner[s] = mapped && std::fabs(x) <= kFarOut && std::fabs(y) <= kFarOut;
            cornerX[s] = x;
            cornerY[s] = y;
          }
        });
        if (ended) break;
        if (progress.interrupted()) {
          done = false;
          break;
        }
        progress.update(v.dwActPoint, v.dwNumPoints);
      }
      if (v.wMode == kModePolygons && v.dwNumPoints > 0) {
        bool any = false;
        for (int s = 0; s < orbits; ++s)
          if (corner[size_t(s)]) {
            // The missing corners were passed over, so the polygon joins its neighbours directly
            // and stays one subpath that a single Z can close.
            drawing.Vertex(groups[0], true, cornerX[size_t(s)], cornerY[size_t(s)]);
            any = true;
          }
        // With no corner at all the path must stay empty, or Text would write a group holding a
        // lone Z.
        if (any) groups[0].d += 'Z';
      }
      v.dwActPoint = 0;
    }
  }
  UnlockAttractor(attr);
  if (!done) {
    Error("interrupted; %s not written", path.c_str());
    return false;
  }
  if (drawing.full()) {
    Error("%s: more than %llu points; nothing written (fewer points, or a PNG picture)",
          path.c_str(), static_cast<unsigned long long>(kMaxSvgMarks));
    return false;
  }
  const bool polygon = !sweep && v.wMode == kModePolygons;
  const char* id = sweep ? "sweep" : polygon ? "polygon" : "orbit";
  return Write(path, drawing.Text(groups, id, !sweep && !polygon,
                                  !sweep && v.wMode != kModePoints));
}
