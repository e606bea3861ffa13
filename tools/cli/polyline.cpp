/*
 * Runs a 3D view and writes its orbits as connected lines to a Wavefront OBJ or ASCII PLY file.
 * Points are first gathered in memory as one shared vertex list plus lists of indices into it,
 * then turned into text and written in one replacement of the target. An interrupt or too many
 * points therefore ends the export before the target is touched.
 */
#include "tools/cli/polyline.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#include "model/atomicfile.h"
#include "model/lifecycle.h"
#include "tools/cli/progress.h"
#include "tools/cli/session.h"
#include "view/iterate.h"

namespace {

// Vertices a file holds at most: some hundred megabytes of text.
constexpr size_t kMaxVertices = size_t(1) << 22;

// The comparison ignores case, so "ORBIT.PLY" is accepted as well.
bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

void Append(std::string& out, const char* format, double a, double b, double c) {
  // Three numbers of up to 24 characters with the "v " prefix, separators and line end need under
  // 80 bytes.
  char buf[96];
  std::snprintf(buf, sizeof buf, format, a, b, c);
  out += buf;
}

}  // namespace

bool IsPolylineTarget(const std::string& path) {
  return EndsWith(path, ".obj") || EndsWith(path, ".ply");
}

bool WritePolylines(uint16_t attr, ViewState& v, const std::string& path, Progress& progress) {
  if (v.wType != kView3D) {
    Error("%s: .obj and .ply take a 3D view's orbits", path.c_str());
    return false;
  }
  const int ix = Coord(v.wCoor1), iy = Coord(v.wCoor2), iz = Coord(v.wCoor3);
  // Each orbit's runs of finite points, as lines of vertex indices.
  std::vector<double> xyz;
  std::vector<std::vector<size_t>> lines;
  // Holds an index into lines for each orbit, or -1 when its next finite point must start a new
  // line. Indices stay valid while lines grows, where pointers would not.
  std::vector<long> open(kMaxStarts, -1);  // an orbit's line in progress
  bool full = false;
  LockAttractor(attr);
  v.dwActPoint = 0;
  const uint64_t limit = uint64_t(v.dwNumPoints) + 2;
  bool done = true;
  for (uint64_t tick = 0; tick < limit; ++tick) {
    const bool ended = RunTick(attr, v, [&](uint32_t, uint16_t orbit, const double* p) {
      if (full || orbit >= kMaxStarts) return;
      if (!(std::isfinite(p[ix]) && std::isfinite(p[iy]) && std::isfinite(p[iz]))) {
        // A non-finite point is dropped and breaks the line: points 0 and 1, a NaN, then two more
        // give the lines {0,1} and {2,3}, with no segment across the gap.
        open[orbit] = -1;
        return;
      }
      if (xyz.size() / 3 >= kMaxVertices) {
        full = true;
        return;
      }
      if (open[orbit] < 0) {
        open[orbit] = long(lines.size());
        lines.emplace_back();
      }
      // The index is taken before the coordinates are appended, so it equals the number of
      // vertices already stored.
      lines[size_t(open[orbit])].push_back(xyz.size() / 3);
      xyz.insert(xyz.end(), {p[ix], p[iy], p[iz]});
    });
    // A full list ends the run without clearing done, so it gets its own message below rather than
    // the interrupt's.
    if (ended || full) break;
    if (progress.interrupted()) {
      done = false;
      break;
    }
    progress.update(v.dwActPoint, v.dwNumPoints);
  }
  v.dwActPoint = 0;
  UnlockAttractor(attr);
  if (!done) {
    Error("interrupted; %s not written", path.c_str());
    return false;
  }
  if (full) {
    Error("%s: more than %zu points; nothing written (fewer points, or a picture)", path.c_str(),
          kMaxVertices);
    return false;
  }
  const size_t vertices = xyz.size() / 3;
  std::string text;
  if (EndsWith(path, ".ply")) {
    size_t edges = 0;
    // A line of n vertices gives n - 1 edges. This total must match the edge rows written below,
    // as a PLY reader relies on the header's count.
    for (const auto& l : lines) edges += l.size() > 1 ? l.size() - 1 : 0;
    text = "ply\nformat ascii 1.0\ncomment tarvol orbits\nelement vertex " +
           std::to_string(vertices) +
           "\nproperty double x\nproperty double y\nproperty double z\nelement edge " +
           std::to_string(edges) + "\nproperty int vertex1\nproperty int vertex2\nend_header\n";
    for (size_t i = 0; i < vertices; ++i)
      Append(text, "%.17g %.17g %.17g\n", xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]);
    for (const auto& l : lines)
      for (size_t k = 1; k < l.size(); ++k)
        text += std::to_string(l[k - 1]) + ' ' + std::to_string(l[k]) + '\n';
  } else {
    text = "# tarvol orbits: one line per orbit\n";
    for (size_t i = 0; i < vertices; ++i)
      Append(text, "v %.17g %.17g %.17g\n", xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]);
    for (const auto& l : lines) {
      // A lone point makes no line element, but its vertex stays in the file so that later indices
      // remain right.
      if (l.size() < 2) continue;
      text += 'l';
      for (size_t i : l) text += ' ' + std::to_string(i + 1);  // OBJ counts from 1
      text += '\n';
    }
  }
  // The text is complete before the target is replaced.
  if (!ReplaceFileAtomically(path, std::span<const uint8_t>(
                                       reinterpret_cast<const uint8_t*>(text.data()), text.size()))) {
    FileError(path, "cannot write: %s", std::strerror(errno));
    return false;
  }
  return true;
}
