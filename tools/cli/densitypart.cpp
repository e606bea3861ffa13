#include "tools/cli/densitypart.h"

#include <QImage>
#include <cstring>
#include <string_view>

#include "model/bytes.h"
#include "tools/cli/density.h"
#include "tools/cli/parts.h"
#include "tools/cli/progress.h"
#include "tools/cli/session.h"
#include "engine/colormap.h"
#include "engine/density.h"
#include "engine/share.h"
#include "view/viewstate.h"

namespace {

// What a density merge needs to draw: the tone and how the cells lie.
struct DensityLayout {
  int supersample = 1;
  bool banded = false;  // a bifurcation view: each part holds its cell columns only
  ToneSettings tone;
};

std::vector<uint8_t> DensitySettingsBytes(const DensityLayout& l) {
  std::vector<uint8_t> out;
  ByteWriter w(out);
  w.u8(uint8_t(l.supersample));
  w.u8(l.banded ? 1 : 0);
  w.f64(l.tone.gamma);
  w.f64(l.tone.exposure);
  w.u8(l.tone.hasBackground ? 1 : 0);
  w.u32(l.tone.background);
  const char* name = (l.tone.map ? *l.tone.map : DefaultColorMap()).name;
  const size_t n = std::strlen(name);
  w.u8(uint8_t(n));
  w.raw(reinterpret_cast<const uint8_t*>(name), n);
  return out;
}

bool ReadDensitySettings(const std::vector<uint8_t>& bytes, DensityLayout& l, std::string& why) {
  ByteReader r(bytes.data(), bytes.size());
  l.supersample = r.u8();
  const uint8_t banded = r.u8();
  l.tone.gamma = r.f64();
  l.tone.exposure = r.f64();
  const uint8_t background = r.u8();
  l.tone.background = r.u32();
  const uint8_t n = r.u8();
  const uint8_t* name = r.bytes(n);
  if (r.cutShort() || r.remaining() != 0 || l.supersample < 1 || l.supersample > kMaxSupersample ||
      banded > 1 || background > 1) {
    why = "damaged part file: density settings out of range";
    return false;
  }
  l.banded = banded == 1;
  l.tone.hasBackground = background == 1;
  l.tone.map = FindColorMap(std::string_view(reinterpret_cast<const char*>(name), n));
  if (!l.tone.map) {
    why = "damaged part file: unknown colour map";
    return false;
  }
  return true;
}

// Counts as unsigned LEB128: 7 bits a byte, low first; a zero is one byte, a
// count below 16384 two.
void PutCount(std::vector<uint8_t>& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(uint8_t(v) | 0x80);
    v >>= 7;
  }
  out.push_back(uint8_t(v));
}
bool GetCount(const uint8_t*& p, const uint8_t* end, uint64_t& v) {
  v = 0;
  for (int shift = 0; p < end && shift < 64; shift += 7) {
    const uint8_t b = *p++;
    if (shift == 63 && b > 1) return false;  // beyond 64 bits
    v |= uint64_t(b & 0x7F) << shift;
    if (!(b & 0x80)) return true;
  }
  return false;
}

// The cell columns a density part holds: a bifurcation view's band, else all of
// them. Its payload is those cells, row by row from the top.
Share DensityColumns(const DensityLayout& l, uint64_t cellsWide, const PartFile& p) {
  return l.banded ? ShareOf(cellsWide, p.part, p.parts) : Share{0, cellsWide};
}

// Adds a density part's counts into the cells; false when its payload is not
// exactly the counts of its share.
bool AddDensityCounts(const PartFile& p, const DensityLayout& l, std::vector<uint64_t>& cells,
                      std::string& why) {
  const uint64_t cellsWide = uint64_t(p.width) * uint64_t(l.supersample);
  const uint64_t cellsHigh = uint64_t(p.height) * uint64_t(l.supersample);
  const Share columns = DensityColumns(l, cellsWide, p);
  const uint8_t* at = p.payload.data();
  const uint8_t* end = at + p.payload.size();
  for (uint64_t y = 0; y < cellsHigh; ++y)
    for (uint64_t x = columns.begin; x < columns.end; ++x) {
      uint64_t c = 0;
      uint64_t& cell = cells[size_t(y * cellsWide + x)];
      if (!GetCount(at, end, c) || cell + c < cell) {
        why = "damaged part file: counts cut short or out of range";
        return false;
      }
      cell += c;
    }
  if (at != end) {
    why = "damaged part file: data after the counts";
    return false;
  }
  return true;
}

}  // namespace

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
  ByteWriter w(options);
  w.u64(s.steps);
  w.u32(job.orbits);
  w.u32(job.transient);
  w.u64(job.stepsPerTask);
  w.u64(job.extraSteps);
  w.f64(s.jitter);
  out.job = ViewJobHash(PartKind::kDensity, v, options);

  const uint64_t cellsWide = uint64_t(job.cellsWide), cellsHigh = uint64_t(job.cellsHigh);
  std::vector<uint64_t> counts(size_t(cellsWide * cellsHigh), 0);
  // An empty share counts nothing.
  if (job.endTask > job.firstTask) {
    const RunEnd end = CountDensity(job, progress, counts);
    if (end == RunEnd::kCut) Error("the density run did not end");
    if (end != RunEnd::kEnded) return false;
  }
  const Share columns = DensityColumns(layout, cellsWide, out);
  out.payload.clear();
  out.payload.reserve(size_t(columns.size() * cellsHigh));
  for (uint64_t y = 0; y < cellsHigh; ++y)
    for (uint64_t x = columns.begin; x < columns.end; ++x)
      PutCount(out.payload, counts[size_t(y * cellsWide + x)]);
  return true;
}

bool MergedDensityPicture(const std::vector<PartFile>& parts, const std::vector<std::string>& names,
                          QImage& image, std::string& reason) {
  const PartFile& ref = parts.at(0);
  DensityLayout layout;
  if (!ReadDensitySettings(ref.settings, layout, reason)) {
    reason = names[0] + ": " + reason;
    return false;
  }
  std::vector<uint64_t> cells(size_t(ref.width) * size_t(layout.supersample) *
                                  size_t(ref.height) * size_t(layout.supersample),
                              0);
  for (size_t k = 0; k < parts.size(); ++k) {
    PartFile p;
    if (!ReloadPart(names[k], parts[k], p, reason)) return false;
    if (!AddDensityCounts(p, layout, cells, reason)) {
      reason = names[k] + ": " + reason;
      return false;
    }
  }
  ToneMap(cells.data(), ref.width, ref.height, layout.supersample, layout.tone,
          reinterpret_cast<uint32_t*>(image.bits()), size_t(image.bytesPerLine()) / 4);
  return true;
}
