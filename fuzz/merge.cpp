// Any bytes as the parts of one merge, through the merge's own code: the input is
// cut at each part file's magic, each piece's payload length and checksum are made
// right again (so that a mutation reaches the fields and the data instead of
// dying at the checksum), and the pieces are checked, matched and merged as
// tarvol-cli merge does, the picture drawn in memory. A refusal always says why;
// a merge that is made draws every pixel opaque, and a search's hits come in
// candidate order.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/cli/partkinds.h"
#include "tools/cli/tvp.h"

namespace {

constexpr uint8_t kMagic[8] = {0x89, 'T', 'V', 'P', '\r', '\n', 0x1A, '\n'};

void Put(std::vector<uint8_t>& b, size_t at, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// The length field (when the settings' length leaves room for it) and the
// checksum as a writer would have made them.
void Reseal(std::vector<uint8_t>& b) {
  if (b.size() < kTvpFixedBytes) return;
  const uint64_t settings = uint64_t(b[56]) | uint64_t(b[57]) << 8 | uint64_t(b[58]) << 16 |
                            uint64_t(b[59]) << 24;
  if (settings <= b.size() - kTvpFixedBytes)
    Put(b, size_t(60 + settings), b.size() - kTvpFixedBytes - settings, 8);
  Put(b, b.size() - 4, crc32(crc32(0L, Z_NULL, 0), b.data(), uInt(b.size() - 4)), 4);
}

std::vector<std::vector<uint8_t>> Pieces(const uint8_t* data, size_t size) {
  std::vector<size_t> starts;
  for (size_t i = 0; i + sizeof kMagic <= size; ++i)
    if (std::memcmp(data + i, kMagic, sizeof kMagic) == 0) starts.push_back(i);
  if (starts.empty()) starts.push_back(0);
  std::vector<std::vector<uint8_t>> pieces;
  for (size_t k = 0; k < starts.size(); ++k) {
    const size_t end = k + 1 < starts.size() ? starts[k + 1] : size;
    pieces.emplace_back(data + starts[k], data + end);
    Reseal(pieces.back());
  }
  return pieces;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::vector<uint8_t>> pieces = Pieces(data, size);
  std::vector<PartFile> parts(pieces.size());
  std::vector<std::string> names(pieces.size());
  std::string reason;
  for (size_t k = 0; k < pieces.size(); ++k) {
    names[k] = std::to_string(k);
    MemorySource in(pieces[k].data(), pieces[k].size());
    if (!CheckPart(in, pieces[k].size(), parts[k], reason, false)) {
      if (reason.empty()) std::abort();
      return 0;
    }
  }
  reason = CheckPartsBelongTogether(parts, names);
  if (!reason.empty()) return 0;
  // The names, put in order with the parts, say which piece each part is.
  const PartOpener open = [&](size_t k, uint64_t& n, std::string&) {
    const std::vector<uint8_t>& piece = pieces[size_t(std::stoul(names[k]))];
    n = piece.size();
    return std::unique_ptr<ByteSource>(new MemorySource(piece.data(), piece.size()));
  };
  const PartKindInfo* kind = FindPartKind(parts[0].kind);
  if (!kind) std::abort();  // CheckPartsBelongTogether refuses those
  const std::unique_ptr<PartMerge> merge = kind->merge(parts[0], reason);
  if (!merge || !FeedParts(parts, names, open, *merge, reason)) {
    if (reason.empty()) std::abort();
    return 0;
  }
  if (!kind->picture) {
    const std::vector<uint64_t> hits = merge->hits();
    for (size_t i = 1; i < hits.size(); ++i)
      if (hits[i] <= hits[i - 1]) std::abort();
    return 0;
  }
  const size_t w = parts[0].width, h = parts[0].height;
  std::vector<uint32_t> pixels(w * h, 0);
  if (!merge->draw(pixels.data(), w, reason)) {
    if (reason.empty()) std::abort();
    return 0;
  }
  for (uint32_t p : pixels)
    if ((p >> 24) != 0xff) std::abort();
  return 0;
}
