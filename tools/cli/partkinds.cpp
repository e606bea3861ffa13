/*
 * Checks a set of part files, each holding one band of a picture's data, and merges them into the
 * whole. CheckPartsBelongTogether vets the headers and sorts them by part number; FindPartKind
 * leads to the payload check and merge of their kind; FeedParts then streams each part into the
 * merge, which draws once all are in. The payload checks and the merges here both take a part's
 * band from ShareOf, so the size that is checked is the size that is read.
 */
#include "tools/cli/partkinds.h"

#include <algorithm>
#include <map>
#include <new>

#include "engine/basins.h"
#include "engine/lyapmap.h"
#include "engine/share.h"
#include "model/bytes.h"
#include "model/colour.h"
#include "view/columnpixels.h"
#include "tools/cli/densitycounts.h"
#include "tools/cli/searchpart.h"

namespace {

// --- bifurcation: a band of columns as pixel masks ------------------------------------------

// Per column (rows + 7) / 8 bytes, row y in bit y % 8 of byte y / 8.
std::string BifurcationPayload(const PartFile& p) {
  // The size must match exactly, so data too long is refused like data too short. With a height of
  // 10 a column takes 2 bytes, and a band of 5 columns must hold 10.
  const uint64_t expected = ShareOf(p.width, p.part, p.parts).size() * BandMaskBytes(p.height);
  if (p.payloadBytes == expected) return {};
  return "damaged part file: " + std::to_string(p.payloadBytes) +
         " bytes of data where its share has " + std::to_string(expected);
}

// Keeps the masks of all columns one after another. A band of columns is then one contiguous
// stretch, and add reads it straight into place, whatever the order of the parts.
class BifurcationMerge final : public PartMerge {
 public:
  BifurcationMerge(uint16_t width, uint16_t height)
      : width_(width), height_(height), masks_(size_t(width) * BandMaskBytes(height), 0) {}

  bool add(const PartFile& p, PartStream& in, std::string& why) override {
    // The band comes from the part's header but the buffer from the constructor's size, so the two
    // must agree; FeedParts compares each header before it calls add.
    const Share band = ShareOf(p.width, p.part, p.parts);
    const size_t bytes = BandMaskBytes(height_);
    if (!in.read(masks_.data() + band.begin * bytes, size_t(band.size()) * bytes)) {
      why = "damaged part file: masks cut short";
      return false;
    }
    return true;
  }
  bool draw(uint32_t* pixels, size_t stride, std::string&) override {
    // The sweep's colour on white, as the picture of the one-process run has it.
    const uint32_t set = 0xff000000u | uint32_t(GetRValue(kBifuColor)) << 16 |
                         uint32_t(GetGValue(kBifuColor)) << 8 | GetBValue(kBifuColor);
    const size_t bytes = BandMaskBytes(height_);
    // stride counts pixels, not bytes. Row 10 of a column is bit 2 of its byte 1.
    for (size_t y = 0; y < height_; ++y) {
      uint32_t* row = pixels + y * stride;
      for (size_t x = 0; x < width_; ++x)
        row[x] = (masks_[x * bytes + y / 8] >> (y % 8)) & 1 ? set : 0xffffffffu;
    }
    return true;
  }

 private:
  uint16_t width_, height_;
  std::vector<uint8_t> masks_;
};

// --- the Lyapunov map: a band of columns of exponents ----------------------------------------

std::string LyapunovMapPayload(const PartFile& p) {
  const uint64_t expected = ShareOf(p.width, p.part, p.parts).size() * p.height * sizeof(double);
  if (p.payloadBytes == expected) return {};
  return "damaged part file: " + std::to_string(p.payloadBytes) +
         " bytes of data where its share has " + std::to_string(expected);
}

// Values lie column by column, value y of column c at c * height + y, which is the layout
// DrawLyapunovMap expects.
class LyapunovMapMerge final : public PartMerge {
 public:
  LyapunovMapMerge(uint16_t width, uint16_t height)
      : width_(width), height_(height), values_(size_t(width) * height) {}

  bool add(const PartFile& p, PartStream& in, std::string& why) override {
    // Column-major bands in order are the whole map's values in order.
    const Share band = ShareOf(p.width, p.part, p.parts);
    // One column at a time is read and decoded through ByteReader, so the raw buffer stays small
    // however wide the band is.
    std::vector<uint8_t> column(size_t(height_) * sizeof(double));
    for (uint64_t c = band.begin; c < band.end; ++c) {
      if (!in.read(column.data(), column.size())) {
        why = "damaged part file: values cut short";
        return false;
      }
      ByteReader r(column.data(), column.size());
      for (size_t y = 0; y < height_; ++y) values_[size_t(c) * height_ + y] = r.f64();
    }
    return true;
  }
  bool draw(uint32_t* pixels, size_t stride, std::string&) override {
    DrawLyapunovMap(values_, width_, height_, pixels, stride);
    return true;
  }

 private:
  uint16_t width_, height_;
  std::vector<double> values_;
};

// --- basins: a band of rows, each pixel its attractor and time (u16 each) ---------------------

std::string BasinsPayload(const PartFile& p) {
  // The bands are rows here, so the share is taken of the height. The 4 is two u16 values per
  // pixel.
  const uint64_t expected = ShareOf(p.height, p.part, p.parts).size() * p.width * 4;
  if (p.payloadBytes == expected) return {};
  return "damaged part file: " + std::to_string(p.payloadBytes) +
         " bytes of data where its share has " + std::to_string(expected);
}

// Stores rows from the top with two entries per pixel, so pixel (3, 2) of a picture 10 wide begins
// at (2 * 10 + 3) * 2 = 46.
class BasinsMerge final : public PartMerge {
 public:
  BasinsMerge(uint16_t width, uint16_t height)
      : width_(width), height_(height), pixels_(size_t(width) * height * 2) {}

  bool add(const PartFile& p, PartStream& in, std::string& why) override {
    const Share band = ShareOf(p.height, p.part, p.parts);
    std::vector<uint8_t> row(size_t(width_) * 4);
    for (uint64_t y = band.begin; y < band.end; ++y) {
      if (!in.read(row.data(), row.size())) {
        why = "damaged part file: basins cut short";
        return false;
      }
      ByteReader r(row.data(), row.size());
      for (size_t x = 0; x < width_; ++x) {
        // Two statements fix the order of the reads: attractor first, then time, as they follow
        // each other in the file.
        pixels_[(size_t(y) * width_ + x) * 2] = r.u16();
        pixels_[(size_t(y) * width_ + x) * 2 + 1] = r.u16();
      }
    }
    return true;
  }
  bool draw(uint32_t* pixels, size_t stride, std::string&) override {
    for (size_t y = 0; y < height_; ++y)
      for (size_t x = 0; x < width_; ++x) {
        const size_t k = (y * width_ + x) * 2;
        pixels[y * stride + x] = 0xff000000u | BasinColour(pixels_[k], pixels_[k + 1]);
      }
    return true;
  }

 private:
  uint16_t width_, height_;
  std::vector<uint16_t> pixels_;  // attractor, time
};

// Makes a merge; short memory is a refusal, not an abort.
template <class M, class... Args>
std::unique_ptr<PartMerge> Make(const PartFile& h, std::string& why, Args&&... args) {
  // The merges allocate room for the whole picture in their constructors, so a large size fails
  // here: 65535 x 65535 exponents of 8 bytes need about 34 GB. h serves only the text of the
  // refusal.
  try {
    return std::make_unique<M>(std::forward<Args>(args)...);
  } catch (const std::bad_alloc&) {
    why = NoPictureReason(h.width, h.height);
    return nullptr;
  }
}

// A new kind needs an entry here with its size check and its factory; without one, FindPartKind
// returns null and the parts are refused.
const PartKindInfo kPartKinds[] = {
    {PartKind::kBifurcation, true, BifurcationPayload,
     [](const PartFile& h, std::string& why) {
       return Make<BifurcationMerge>(h, why, h.width, h.height);
     }},
    {PartKind::kDensity, true, DensityPayload, MakeDensityMerge},
    {PartKind::kLyapunovMap, true, LyapunovMapPayload,
     [](const PartFile& h, std::string& why) {
       return Make<LyapunovMapMerge>(h, why, h.width, h.height);
     }},
    {PartKind::kSearch, false, SearchPayload, MakeSearchMerge},
    {PartKind::kBasins, true, BasinsPayload,
     [](const PartFile& h, std::string& why) {
       return Make<BasinsMerge>(h, why, h.width, h.height);
     }},
};

}  // namespace

// Reads values by columns and writes pixels by rows. values must hold width * height entries.
void DrawLyapunovMap(const std::vector<double>& values, uint16_t width, uint16_t height,
                     uint32_t* pixels, size_t stride) {
  // The scale is taken from the values of the whole map, so no band can be coloured before all the
  // others are in.
  const LyapunovScale scale = MapScale(values);
  for (size_t c = 0; c < width; ++c)
    for (size_t r = 0; r < height; ++r)
      pixels[r * stride + c] = 0xff000000u | MapColour(values[c * height + r], scale);
}

const PartKindInfo* FindPartKind(PartKind kind) {
  for (const PartKindInfo& k : kPartKinds)
    if (k.kind == kind) return &k;
  return nullptr;
}

// Returns an empty string when the parts fit, else the reason. On success parts and names have
// been reordered together, so that index k is part k; callers must not rely on the order they
// passed in. names must be as long as parts.
std::string CheckPartsBelongTogether(std::vector<PartFile>& parts, std::vector<std::string>& names) {
  if (parts.empty()) return "no part given";
  const PartFile& ref = parts[0];
  // The specific differences are tested first, so that the message names the kind, count or size
  // before falling back to the general one.
  for (size_t i = 1; i < parts.size(); ++i) {
    const PartFile& p = parts[i];
    const std::string other = names[i] + " is not of the job of " + names[0];
    if (p.kind != ref.kind)
      return other + " (a " + PartKindName(p.kind) + " part, not a " + PartKindName(ref.kind) + " part)";
    if (p.parts != ref.parts)
      return other + " (part of " + std::to_string(p.parts) + ", not of " +
             std::to_string(ref.parts) + ")";
    if (p.width != ref.width || p.height != ref.height)
      return other + " (size " + std::to_string(p.width) + "x" + std::to_string(p.height) +
             ", not " + std::to_string(ref.width) + "x" + std::to_string(ref.height) + ")";
    if (p.job != ref.job || p.settings != ref.settings)
      return other + " (another file, view or options)";
  }
  // Maps each part number to its index in the given order. Being sorted, it also yields the parts
  // in order below.
  std::map<uint32_t, size_t> seen;
  for (size_t i = 0; i < parts.size(); ++i) {
    const auto [at, fresh] = seen.emplace(parts[i].part, i);
    if (!fresh)
      return "part " + std::to_string(parts[i].part) + " of " + std::to_string(ref.parts) +
             " is given twice: " + names[at->second] + " and " + names[i];
  }
  // With duplicates already refused and part numbers running from 0 to ref.parts - 1, an equal
  // count means that each is present.
  if (seen.size() != ref.parts) {
    std::string missing;
    int listed = 0;
    // Lists ten numbers at most. Of 4 parts with only 0 and 3 given, the text is "2 of 4 parts are
    // missing: 1, 2"; with 15 absent, ten are listed and "..." follows.
    for (uint32_t k = 0; k < ref.parts && listed < 10; ++k)
      if (!seen.count(k)) missing += (listed++ ? ", " : "") + std::to_string(k);
    const size_t absent = ref.parts - seen.size();
    if (absent > size_t(listed)) missing += ", ...";
    return std::to_string(absent) + " of " + std::to_string(ref.parts) +
           (absent == 1 ? " parts is missing: " : " parts are missing: ") + missing;
  }
  // Each part moves to the index of its own number: parts given as 2, 0, 1 end up as 0, 1, 2,
  // their names with them.
  std::vector<PartFile> ordered(parts.size());
  std::vector<std::string> orderedNames(parts.size());
  for (const auto& [k, i] : seen) {
    ordered[k] = std::move(parts[i]);
    orderedNames[k] = std::move(names[i]);
  }
  parts = std::move(ordered);
  names = std::move(orderedNames);
  // (ref went with the old order.)
  const PartKindInfo* kind = FindPartKind(parts[0].kind);
  if (!kind)
    return names[0] + ": " + PartKindName(parts[0].kind) + " parts are not merged by this tarvol-cli";
  // Compares sizes from the headers alone; the data itself is read later, by FeedParts.
  for (size_t k = 0; k < parts.size(); ++k) {
    const std::string why = kind->payload(parts[k]);
    if (!why.empty()) return names[k] + ": " + why;
  }
  return {};
}

// parts, names and the index passed to open must all follow the same order. After a failure the
// merge may hold some of the bands, so it must not be drawn.
bool FeedParts(const std::vector<PartFile>& parts, const std::vector<std::string>& names,
               const PartOpener& open, PartMerge& merge, std::string& reason) {
  for (size_t k = 0; k < parts.size(); ++k) {
    const PartFile& header = parts[k];
    std::string why;
    uint64_t size = 0;
    const std::unique_ptr<ByteSource> source = open(k, size, why);
    PartFile p;
    // Stays false on every failing path, each of which leaves its reason in why, so that one exit
    // below adds the file's name.
    bool fed = false;
    if (source) {
      // The header is read again and compared with the one vetted before, because the merge was
      // sized for that one and the file may have changed since.
      PartStream in(*source, size);
      if (!in.open(p, why)) {
        // reason as read
      } else if (p.kind != header.kind || p.width != header.width || p.height != header.height ||
                 p.part != header.part || p.parts != header.parts || p.job != header.job ||
                 p.settings != header.settings || p.payloadBytes != header.payloadBytes) {
        why = "changed while it was merged";
      } else {
        // finish runs only after add has succeeded, and the part counts as fed only if both do.
        fed = merge.add(p, in, why) && in.finish(why);
      }
    }
    if (!fed) {
      reason = names[k] + ": " + why;
      return false;
    }
  }
  return true;
}
