/*
 * Reads --section and --record, fits them to a view and draws the section's crossings.
 * ReadSectionOptions keeps the texts, and ResolveSection later parses them against the attractor's
 * own variables into a FlowRecord. DrawSection follows each orbit with that record and either sets
 * a pixel per crossing or counts crossings into cells, which are tone mapped once all orbits are
 * through. The orbits are stepped in place in the attractor's own points, so the attractor stays
 * locked from the reset to the last step.
 */
#include "tools/cli/section.h"

#include <QImage>
#include <new>

#include "model/extern.h"
#include "model/lifecycle.h"
#include "platform/imagedc.h"
#include "engine/densitycell.h"
#include "engine/tonemap.h"
#include "tools/cli/density.h"
#include "tools/cli/options.h"
#include "tools/cli/partmerge.h"
#include "tools/cli/progress.h"
#include "tools/cli/session.h"
#include "view/iterate.h"
#include "view/mapping.h"

std::vector<QCommandLineOption> SectionOptionList() {
  return {
      {QStringLiteral("section"),
       QStringLiteral("A flow's Poincare section: only where its orbits cross the plane "
                      "COORD=VALUE (a variable's letter, or c0, c1, ...), upwards, downwards "
                      "or both ways (default), the crossing placed inside its step (cubic "
                      "Hermite for rk4 and dopri5, straight for euler). A 2D or 3D view draws "
                      "them in its coordinates, as points, or with --density as their density "
                      "over --steps steps shared by its start points."),
       QStringLiteral("COORD=VALUE[,DIR]")},
      {QStringLiteral("record"),
       QStringLiteral("What a flow's bifurcation view records of each column in place of "
                      "every step: section:COORD=VALUE[,DIR] (its coordinate where the orbit "
                      "crosses that plane) or maxima (its coordinate's local maxima)."),
       QStringLiteral("WHAT")},
  };
}

int ReadSectionOptions(const CommandLine& line, SectionOptions& out) {
  out = SectionOptions{};
  if (line.isSet("section")) {
    out.section = true;
    out.sectionText = line.value("section");
  }
  if (line.isSet("record")) {
    out.record = true;
    out.recordText = line.value("record");
    const std::string& t = out.recordText;
    // Asking rfind to start at position 0 makes it a plain prefix test. The plane after the colon
    // stays unparsed here, because the letters it may use come from the attractor.
    if (t != "maxima" && t.rfind("section:", 0) != 0)
      return line.usage("bad record '%s' (section:COORD=VALUE[,DIR] or maxima)", t.c_str());
  }
  return kExitOk;
}

bool ResolveSection(const SectionOptions& o, const ViewState& v, FlowRecord& out) {
  out = FlowRecord{};
  // With neither option given, out keeps its default record and any attractor passes, maps
  // included.
  if (!o.section && !o.record) return true;
  const attraktor& a = Attractor[v.wAttr];
  // A flow's formula has an apostrophe as its second character, as in x'=..., and the first
  // formula decides for the whole attractor.
  if (a.formel[0][1] != '\'') {
    Error("--section and --record are for flows (formulas x'=...), not maps");
    return false;
  }
  const bool bifurcation = v.wType == kViewBifurcation;
  if (o.section && bifurcation) {
    Error("--section draws a 2D or 3D view; a bifurcation view takes --record section:...");
    return false;
  }
  if (o.record && !bifurcation) {
    Error("--record is for a bifurcation view; a 2D or 3D view takes --section");
    return false;
  }
  char letters[kMaxFormulas];
  const int n = CoordCount(a);
  // Each variable's letter is the first character of its formula, so letters[i] names coordinate i
  // for ParseSection.
  for (int i = 0; i < n; ++i) letters[i] = a.formel[i][0];
  if (o.record && o.recordText == "maxima") {
    out.kind = FlowRecord::Kind::kMaxima;
    out.coord = Coord(v.wCoor1);
    return true;
  }
  // The 8 is the length of "section:", which ReadSectionOptions has already made sure of:
  // "section:z=27,up" leaves "z=27,up".
  const std::string text = o.section ? o.sectionText : o.recordText.substr(8);
  std::string why;
  if (!ParseSection(text, letters, n, out, why)) {
    Error("bad section '%s': %s", text.c_str(), why.c_str());
    return false;
  }
  // On the section every point has the same value of out.coord, so a 2D view with that axis would
  // show a single line. A 3D view is let through, as it still has two free coordinates.
  if (v.wType == kView2D && (out.coord == Coord(v.wCoor1) || out.coord == Coord(v.wCoor2))) {
    Error("the section's coordinate is on the 2D view's axes, where its points make a line; "
          "take a view of the other coordinates");
    return false;
  }
  return true;
}

RunEnd DrawSection(ViewState& v, QImage& image, const FlowRecord& r, Progress& progress,
                   const DensityOptions* density) {
  image.fill(Qt::white);
  attraktor& a = Attractor[v.wAttr];
  const representation& rep = a.repr[v.wWin];
  if (v.wType == kView3D && !rep.lpThree) return RunEnd::kNotStarted;
  const uint16_t w = v.widthpix, h = v.heightpix;
  // A density counts into the cells of a density run of this view (its size and
  // supersampling), placed as that run places its points.
  DensityJob cells;
  if (density && !MakeViewDensityJob(v, density->settings, cells)) return RunEnd::kNotStarted;
  std::vector<uint64_t> counts;
  try {
    // The sides are widened before they are multiplied, so the product is not formed in int.
    // Without a density counts stays empty, and the callback below must not touch it.
    if (density) counts.resize(size_t(cells.cellsWide) * size_t(cells.cellsHigh));
  } catch (const std::bad_alloc&) {
    Error("%s (%dx%d cells of counts)", NoPictureReason(w, h).c_str(), cells.cellsWide,
          cells.cellsHigh);
    return RunEnd::kRefused;
  }
  ImageDC dc(image);
  LockAttractor(v.wAttr);
  Stepper st;
  st.Load(AttractorSource(a));
  // The orbits start afresh here, since the loop below moves the points in dPoint itself.
  ResetOrbits(v.wAttr);
  const int c1 = Coord(v.wCoor1), c2 = Coord(v.wCoor2), c3 = Coord(v.wCoor3);
  // The orbits divide a density's steps, rounded down: 1000000 steps over 3 orbits make 333333
  // each. When there are more orbits than steps, each still gets one.
  const int orbits = OrbitCount(a);
  // Steps per orbit: the view's points, or a density's counted steps shared out.
  const uint64_t steps = density ? std::max<uint64_t>(1, density->settings.steps / uint64_t(orbits))
                                 : uint64_t(v.dwNumPoints);
  RunEnd end = RunEnd::kEnded;
  for (int s = 0; s < orbits && end == RunEnd::kEnded; ++s) {
    double* p = a.dPoint + s * kCoords;
    // Only a density skips a transient; drawn points include crossings from the very first step.
    if (density) st.Run(p, dIteration, density->settings.transient);
    // In pieces, so that Ctrl+C and the progress are seen.
    constexpr uint64_t kPiece = 4096;
    // p carries the orbit's state from one piece to the next. The last piece is cut to what is
    // left: 10000 steps run as 4096, 4096 and 1808.
    for (uint64_t done = 0; done < steps; done += kPiece) {
      if (progress.interrupted()) {
        end = RunEnd::kInterrupted;
        break;
      }
      FollowEvents(st, p, dIteration, std::min<uint64_t>(kPiece, steps - done), r,
                   [&](const double* at) {
                     if (density) {
                       // A negative cell means that the crossing lies in none of the cells, and it
                       // is not counted.
                       const int64_t cell = DensityCellOf(cells, at);
                       if (cell >= 0) ++counts[size_t(cell)];
                       return true;
                     }
                     int x, y;
                     const bool in = v.wType == kView2D
                                         ? Map2D(rep, w, h, at[c1], at[c2], x, y)
                                         : Map3D(rep.lpThree, w, h, at[c1], at[c2], at[c3], x, y);
                     // A mapped place can still lie outside the picture, so the bounds are checked
                     // before the pixel is set.
                     if (in && x >= 0 && y >= 0 && x < w && y < h) dc.SetPixel(x, y, rgbPalette[s]);
                     return true;
                   });
      progress.update(uint64_t(s) * steps + done, uint64_t(orbits) * steps);
    }
  }
  UnlockAttractor(v.wAttr);
  // An interrupted density is not tone mapped, whereas interrupted points leave those drawn so
  // far. ToneMap takes its row stride in 32-bit pixels, hence the bytes per line divided by 4.
  if (density && end == RunEnd::kEnded)
    ToneMap(counts.data(), w, h, cells.supersample, density->tone, reinterpret_cast<uint32_t*>(image.bits()),
            size_t(image.bytesPerLine() / 4));
  return end;
}
