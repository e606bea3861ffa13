#include "tools/cli/tvp.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "model/atomicfile.h"
#include "model/bytes.h"

namespace {

// PNG's trick: a high byte catches 7-bit transfers, CR LF and LF catch line-end
// conversion, Ctrl+Z stops a DOS "type".
constexpr uint8_t kMagic[8] = {0x89, 'T', 'V', 'P', '\r', '\n', 0x1A, '\n'};

uint32_t Crc32(const uint8_t* p, size_t n) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes lengths as uInt; a poster's counts may be larger.
  while (n > 0) {
    const uInt piece = uInt(std::min<size_t>(n, 1u << 30));
    crc = crc32(crc, p, piece);
    p += piece;
    n -= piece;
  }
  return uint32_t(crc);
}

}  // namespace

const char* PartKindName(PartKind kind) {
  switch (kind) {
    case PartKind::kBifurcation:
      return "bifurcation";
    case PartKind::kDensity:
      return "density";
    case PartKind::kLyapunovMap:
      return "lyapunov map";
    case PartKind::kSearch:
      return "search";
  }
  return "unknown";
}

std::vector<uint8_t> EncodePart(const PartFile& part) {
  std::vector<uint8_t> out;
  out.reserve(kTvpFixedBytes + part.settings.size() + part.payload.size());
  ByteWriter w(out);
  w.raw(kMagic, sizeof kMagic);
  w.u16(kTvpVersion);
  w.u16(uint16_t(part.kind));
  w.u16(part.width);
  w.u16(part.height);
  w.u32(part.part);
  w.u32(part.parts);
  w.raw(part.job.data(), part.job.size());
  w.u32(uint32_t(part.settings.size()));
  w.raw(part.settings.data(), part.settings.size());
  w.u64(uint64_t(part.payload.size()));
  w.raw(part.payload.data(), part.payload.size());
  w.u32(Crc32(out.data(), out.size()));
  return out;
}

bool DecodePart(const std::vector<uint8_t>& bytes, PartFile& out, std::string& reason,
                bool withPayload) {
  if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
    reason = "not a Tarvol part file (.tvp)";
    return false;
  }
  if (bytes.size() < kTvpFixedBytes) {
    reason = "damaged part file: truncated header";
    return false;
  }
  ByteReader r(bytes.data(), bytes.size() - 4);
  r.bytes(sizeof kMagic);
  const uint16_t version = r.u16();
  if (version != kTvpVersion) {
    reason = "part file of version " + std::to_string(version) + "; this tarvol-cli reads version " +
             std::to_string(kTvpVersion);
    return false;
  }
  // The checksum first: a damaged byte anywhere is named as such, not as the odd
  // field it happens to make.
  ByteReader tail(bytes.data() + bytes.size() - 4, 4);
  if (tail.u32() != Crc32(bytes.data(), bytes.size() - 4)) {
    reason = "damaged part file: checksum mismatch (truncated or changed)";
    return false;
  }
  const uint16_t kind = r.u16();
  out.kind = PartKind(kind);
  if (std::strcmp(PartKindName(out.kind), "unknown") == 0) {
    reason = "damaged part file: unknown kind " + std::to_string(kind);
    return false;
  }
  out.width = r.u16();
  out.height = r.u16();
  out.part = r.u32();
  out.parts = r.u32();
  const uint8_t* job = r.bytes(out.job.size());
  if (job) std::memcpy(out.job.data(), job, out.job.size());
  if (out.width < 1 || out.width > 32767 || out.height < 1 || out.height > 32767) {
    reason = "damaged part file: size out of range";
    return false;
  }
  if (out.parts < 1 || out.parts > kMaxParts || out.part >= out.parts) {
    reason = "damaged part file: part number out of range";
    return false;
  }
  const uint32_t settings = r.u32();
  if (settings > kMaxTvpSettings || settings > r.remaining()) {
    reason = "damaged part file: settings length out of range";
    return false;
  }
  const uint8_t* s = r.bytes(settings);
  out.settings.assign(s, s + settings);
  const uint64_t payload = r.u64();
  if (r.cutShort() || payload != r.remaining()) {
    reason = "damaged part file: payload length does not match the file's";
    return false;
  }
  const uint8_t* p = r.bytes(size_t(payload));
  out.payloadBytes = payload;
  if (withPayload) {
    out.payload.assign(p, p + payload);
  } else {
    out.payload.clear();
  }
  return true;
}

bool WritePartFile(const std::string& path, const PartFile& part, std::string& reason) {
  const std::vector<uint8_t> bytes = EncodePart(part);
  if (!ReplaceFileAtomically(path, bytes)) {
    reason = std::strerror(errno);
    return false;
  }
  return true;
}

bool ReadPartFile(const std::string& path, PartFile& out, std::string& reason,
                  bool withPayload) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes, std::numeric_limits<size_t>::max())) {
    reason = std::string("cannot read: ") + std::strerror(errno);
    return false;
  }
  return DecodePart(bytes, out, reason, withPayload);
}
