/*
 * Runs one share of a view's density run and packs it as a part: sizes, settings, job hash and
 * counts. The job is made first, because the layout, the hash and the cell grid are all read from
 * it; the encoding of the cells comes last. The payload holds only the columns DensityColumns
 * names, so a banded part leaves out the cells outside its band.
 */
#include "tools/cli/densitypart.h"

#include <new>

#include "model/bytes.h"
#include "tools/cli/density.h"
#include "tools/cli/densitycounts.h"
#include "tools/cli/partmerge.h"
#include "tools/cli/parts.h"
#include "tools/cli/progress.h"
#include "tools/cli/session.h"
#include "engine/density.h"
#include "engine/share.h"
#include "view/viewstate.h"

bool ComputeDensityShare(ViewState& v, const PartSpec& split, const DensityOptions& d,
                         Progress& progress, PartFile& out) {
  DensitySettings s = d.settings;
  s.part = split.part;
  s.parts = split.parts;
  DensityJob job;
  if (!MakeViewDensityJob(v, s, job)) return false;
  DensityLayout layout;
  layout.supersample = job.supersample;
  layout.banded = job.type == kViewBifurcation;
  layout.tone = d.tone;
  out.kind = PartKind::kDensity;
  out.width = v.widthpix;
  out.height = v.heightpix;
  out.part = split.part;
  out.parts = split.parts;
  out.settings = DensitySettingsBytes(layout);
  // The run as the whole job resolves it: every part must agree on these.
  std::vector<uint8_t> options = out.settings;
  // The run's numbers go into a copy, so the hash covers them while out.settings keeps only what
  // the merge needs to draw.
  ByteWriter w(options);
  w.u64(s.steps);
  w.u32(job.orbits);
  w.u32(job.transient);
  w.u64(job.stepsPerTask);
  w.u64(job.extraSteps);
  w.f64(s.jitter);
  // Point runs keep the hash they always had; line runs never merge with them,
  // nor lines by length with lines by time.
  if (job.lines) w.u8(job.weight == SplatWeight::kTime ? 2 : 1);
  out.job = ViewJobHash(PartKind::kDensity, v, options);

  const uint64_t cellsWide = uint64_t(job.cellsWide), cellsHigh = uint64_t(job.cellsHigh);
  std::vector<uint64_t> counts;
  // An empty share counts nothing.
  if (job.endTask > job.firstTask) {
    const RunEnd end = CountDensity(job, progress, counts);
    if (end == RunEnd::kCut) Error("the density run did not end");
    if (end != RunEnd::kEnded) return false;
  }
  const Share columns = DensityColumns(layout, cellsWide, out);
  try {
    // After an empty share counts still has no elements; this fills it with zeros, so such a part
    // writes one zero byte for each cell it holds.
    counts.resize(size_t(cellsWide * cellsHigh), 0);
    out.payload.clear();
    // One byte a cell is the least the encoding takes; counts of 128 and more make the payload
    // grow past it.
    out.payload.reserve(size_t(columns.size() * cellsHigh));
    for (uint64_t y = 0; y < cellsHigh; ++y)
      for (uint64_t x = columns.begin; x < columns.end; ++x)
        PutCount(out.payload, counts[size_t(y * cellsWide + x)]);
  } catch (const std::bad_alloc&) {
    Error("%s (%llux%llu cells of counts)", NoPictureReason(v.widthpix, v.heightpix).c_str(),
          static_cast<unsigned long long>(cellsWide), static_cast<unsigned long long>(cellsHigh));
    return false;
  }
  return true;
}
