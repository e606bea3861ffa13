/*
 * Holds the format of a density part file and the merge that adds such parts up.
 * DensitySettingsBytes and PutCount are the writing side; ReadDensitySettings, DensityPayload and
 * DensityMerge are the reading side and must agree with them byte for byte. DensityPayload judges
 * a part by its sizes alone, while DensityMerge decodes the counts, sums them cell by cell and
 * tone-maps the total in draw.
 */
#include "tools/cli/densitycounts.h"

#include <cstring>
#include <new>
#include <string_view>

#include "engine/colormap.h"
#include "model/bytes.h"
#include "tools/cli/partmerge.h"

namespace {

// The longest count: ten bytes of seven bits hold 64.
constexpr uint64_t kMaxCountBytes = 10;

// Kept in 64 bits because the product can pass 32: a side of 65535 pixels at supersample 4 is
// 262140 cells, and its square is about 68.7 billion.
struct Cells {
  uint64_t wide = 0, high = 0;
};
Cells CellsOf(const PartFile& p, const DensityLayout& l) {
  return {uint64_t(p.width) * uint64_t(l.supersample), uint64_t(p.height) * uint64_t(l.supersample)};
}

// Sums the parts' counts into one grid of cells and tone-maps them.
class DensityMerge final : public PartMerge {
 public:
  // Members are initialised in the order they are declared, so cells_ must stay declared before
  // counts_, whose size is computed from it.
  DensityMerge(const PartFile& h, const DensityLayout& l)
      : layout_(l), width_(h.width), height_(h.height), cells_(CellsOf(h, l)),
        counts_(size_t(cells_.wide * cells_.high), 0) {}

  // Reads the part's columns row by row, in the order they were written. On false the cells before
  // the damage have already been added, so the sum is spoilt and the merge cannot go on.
  bool add(const PartFile& p, PartStream& in, std::string& why) override {
    const Share columns = DensityColumns(layout_, cells_.wide, p);
    const uint8_t* at = nullptr;
    const uint8_t* end = nullptr;
    for (uint64_t y = 0; y < cells_.high; ++y)
      for (uint64_t x = columns.begin; x < columns.end; ++x) {
        // One count, unsigned LEB128, perhaps across two pieces of the stream.
        uint64_t c = 0;
        bool whole = false;
        // Shifts run 0, 7, up to 63, which is ten bytes. The tenth has room for one bit, so a
        // value above 1 there is refused, and so is a continuation bit.
        for (int shift = 0; shift < 64; shift += 7) {
          if (at == end) {
            const size_t n = in.next(at, size_t(1) << 16);
            if (n == 0) break;
            end = at + n;
          }
          const uint8_t b = *at++;
          if (shift == 63 && b > 1) break;  // beyond 64 bits
          c |= uint64_t(b & 0x7F) << shift;
          if (!(b & 0x80)) {
            whole = true;
            break;
          }
        }
        uint64_t& cell = counts_[size_t(y * cells_.wide + x)];
        // Unsigned addition wraps, so a sum smaller than the cell it started from shows an
        // overflow.
        if (!whole || cell + c < cell) {
          why = "damaged part file: counts cut short or out of range";
          return false;
        }
        cell += c;
      }
    // Leftovers can sit in the piece being read or still in the stream, so both are checked.
    if (at != end || in.left() != 0) {
      why = "damaged part file: data after the counts";
      return false;
    }
    return true;
  }

  bool draw(uint32_t* pixels, size_t stride, std::string& why) override {
    try {
      ToneMap(counts_.data(), width_, height_, layout_.supersample, layout_.tone, pixels, stride);
    } catch (const std::bad_alloc&) {
      why = NoPictureReason(width_, height_);
      return false;
    }
    return true;
  }

 private:
  DensityLayout layout_;
  uint16_t width_, height_;
  Cells cells_;
  std::vector<uint64_t> counts_;
};

}  // namespace

// The order and widths here are those ReadDensitySettings reads. The map goes in by name, with the
// default resolved first, so the reader does not depend on its own default.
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
  // The checks come after the reads but before the name is used. A supersample of 0 would give a
  // grid without cells.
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

Share DensityColumns(const DensityLayout& l, uint64_t cellsWide, const PartFile& p) {
  // Banded parts own separate columns; otherwise a part covers the full width and the merge adds
  // the parts over the same cells.
  return l.banded ? ShareOf(cellsWide, p.part, p.parts) : Share{0, cellsWide};
}

// Seven bits a byte, lowest first, the top bit meaning "more follows": 300 becomes 0xAC 0x02. Zero
// still takes one byte.
void PutCount(std::vector<uint8_t>& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(uint8_t(v) | 0x80);
    v >>= 7;
  }
  out.push_back(uint8_t(v));
}

// Returns an empty string for a plausible part, else the reason. A count takes 1 to 10 bytes, so
// an unbanded 100x50 part at supersample 2 has 20000 cells and must hold 20000 to 200000 bytes.
std::string DensityPayload(const PartFile& p) {
  DensityLayout l;
  std::string why;
  if (!ReadDensitySettings(p.settings, l, why)) return why;
  const Cells cells = CellsOf(p, l);
  if (cells.wide * cells.high > kMaxDensityCells)
    return "damaged part file: " + std::to_string(cells.wide) + "x" + std::to_string(cells.high) +
           " cells, where a density render counts at most " + std::to_string(kMaxDensityCells);
  const uint64_t held = DensityColumns(l, cells.wide, p).size() * cells.high;
  const std::string sizes =
      " (" + std::to_string(p.payloadBytes) + " bytes for " + std::to_string(held) + " cells)";
  if (p.payloadBytes < held) return "damaged part file: counts cut short" + sizes;
  if (p.payloadBytes > held * kMaxCountBytes) return "damaged part file: data after the counts" + sizes;
  return {};
}

std::unique_ptr<PartMerge> MakeDensityMerge(const PartFile& h, std::string& why) {
  DensityLayout l;
  if (!ReadDensitySettings(h.settings, l, why)) return nullptr;
  try {
    return std::make_unique<DensityMerge>(h, l);
  } catch (const std::bad_alloc&) {
    why = NoPictureReason(h.width, h.height);
    return nullptr;
  }
}
