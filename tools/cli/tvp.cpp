/*
 * Builds and reads the bytes of a part file: a fixed header, settings, a payload and a closing
 * CRC-32. Writing assembles the whole file in memory and hands it to the atomic file replacement.
 * Reading goes the other way through PartStream, which pulls bytes from a ByteSource through one
 * buffer and feeds them to a running checksum as they are consumed. The header must be opened
 * before the payload is read, and only the finishing step, which skips whatever was not read,
 * tells whether the bytes were intact.
 */
#include "tools/cli/tvp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>

#include <cerrno>
#include <cstring>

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
    case PartKind::kBasins:
      return "basins";
  }
  // A kind cast from a file's 16 bits may match no enumerator. PartStream::open recognises that by
  // comparing with this very word, so a new kind needs its own case above or its files are
  // refused.
  return "unknown";
}

// The order of fields here is the one PartStream::open reads back; change both together. With 100
// bytes of settings and 1000 of payload the file has 72 + 100 + 1000 = 1172 bytes, and the
// checksum covers the first 1168. The payload's length comes from the vector, not from
// payloadBytes.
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

long MemorySource::read(uint8_t* p, size_t n) {
  const size_t k = std::min(n, n_ - at_);
  if (k) std::memcpy(p, p_ + at_, k);
  at_ += k;
  return long(k);
}

PartFileSource::~PartFileSource() {
  if (fd_ >= 0) ::close(fd_);
}

// The descriptor is stored before any check, so the destructor closes it on the refusals too. Type
// and size are asked of the open descriptor rather than the path, so they describe the very file
// that will be read.
bool PartFileSource::open(const std::string& path, std::string& reason) {
  // Not blocking: opening a FIFO for reading would wait for a writer.
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
    reason = std::string("cannot read: ") + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    reason = S_ISDIR(st.st_mode) ? "cannot read: a folder, not a part file"
                                 : "cannot read: not a regular file (a part is a file of its own)";
    return false;
  }
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  size_ = uint64_t(st.st_size);
  return true;
}

long PartFileSource::read(uint8_t* p, size_t n) {
  for (;;) {
    const ssize_t got = ::read(fd_, p, n);
    if (got >= 0 || errno != EINTR) return long(got);
  }
}

// Called only when the buffer is used up, since it overwrites it from the start. It never asks for
// more than size_ bytes in total, so bytes appended to a file after it was measured are ignored,
// and a request past size_ counts as a failure with error_ 0.
bool PartStream::fill() {
  if (buffer_.empty()) buffer_.resize(size_t(1) << 16);
  const uint64_t rest = size_ - taken_;
  const long got = rest == 0 ? 0 : in_.read(buffer_.data(), size_t(std::min<uint64_t>(rest, buffer_.size())));
  if (got <= 0) {
    // Shorter than its size said: it changed, or is being written, while read.
    failed_ = true;
    error_ = got < 0 ? errno : 0;
    return false;
  }
  taken_ += uint64_t(got);
  bufferAt_ = 0;
  bufferEnd_ = size_t(got);
  return true;
}

bool PartStream::pull(uint8_t* p, size_t n) {
  while (n > 0) {
    if (bufferAt_ == bufferEnd_ && !fill()) return false;
    const size_t k = std::min(n, bufferEnd_ - bufferAt_);
    const uint8_t* from = buffer_.data() + bufferAt_;
    if (p) {
      std::memcpy(p, from, k);
      p += k;
    }
    // The checksum covers all but itself, the file's last four bytes.
    if (pulled_ < size_ - 4) {
      // In a 1172-byte file with 1160 bytes pulled, a piece of 12 adds only 8 to the checksum; the
      // last 4 are the stored sum. The subtraction cannot wrap, because open() refuses sizes below
      // 8 before its first pull.
      const size_t sum = size_t(std::min<uint64_t>(k, size_ - 4 - pulled_));
      crc_ = crc32(crc_, from, uInt(sum));
    }
    pulled_ += k;
    bufferAt_ += k;
    n -= k;
  }
  return true;
}

std::string PartStream::sourceReason() const {
  if (error_) return std::string("cannot read: ") + std::strerror(error_);
  return "damaged part file: shorter than it was (changed while it was read)";
}

// A failed source takes precedence over the given reason, which is why callers pass an empty one
// after a failed pull.
bool PartStream::refuse(std::string& reason, const std::string& why, bool field) {
  ok_ = false;
  fieldRefused_ = field;
  reason = failed_ ? sourceReason() : why;
  return false;
}

bool PartStream::open(PartFile& out, std::string& reason) {
  crc_ = crc32(0L, Z_NULL, 0);
  // The fields up to and including the settings' length: 8 + 4 * 2 + 2 * 4 + 32 + 4 = 60.
  uint8_t head[60];
  if (size_ < sizeof kMagic || !pull(head, sizeof kMagic) ||
      std::memcmp(head, kMagic, sizeof kMagic) != 0)
    return refuse(reason, "not a Tarvol part file (.tvp)", false);
  if (size_ < kTvpFixedBytes) return refuse(reason, "damaged part file: truncated header", false);
  if (!pull(head + 8, sizeof head - 8)) return refuse(reason, "", false);
  ByteReader r(head + 8, sizeof head - 8);
  const uint16_t version = r.u16();
  if (version != kTvpVersion)
    return refuse(reason,
                  "part file of version " + std::to_string(version) +
                      "; this tarvol-cli reads version " + std::to_string(kTvpVersion),
                  false);
  const uint16_t kind = r.u16();
  out.kind = PartKind(kind);
  if (std::strcmp(PartKindName(out.kind), "unknown") == 0)
    return refuse(reason, "damaged part file: unknown kind " + std::to_string(kind), true);
  out.width = r.u16();
  out.height = r.u16();
  out.part = r.u32();
  out.parts = r.u32();
  std::memcpy(out.job.data(), r.bytes(out.job.size()), out.job.size());
  if (out.width < 1 || out.width > 32767 || out.height < 1 || out.height > 32767)
    return refuse(reason, "damaged part file: size out of range", true);
  if (out.parts < 1 || out.parts > kMaxParts || out.part >= out.parts)
    return refuse(reason, "damaged part file: part number out of range", true);
  const uint32_t settings = r.u32();
  // Checked before the resize, so a damaged length cannot ask for a huge allocation. size_ is at
  // least kTvpFixedBytes by now, so the difference does not wrap.
  if (settings > kMaxTvpSettings || settings > size_ - kTvpFixedBytes)
    return refuse(reason, "damaged part file: settings length out of range", true);
  out.settings.resize(settings);
  uint8_t length[8];
  if (!pull(out.settings.data(), settings) || !pull(length, 8)) return refuse(reason, "", false);
  ByteReader lr(length, 8);
  const uint64_t payload = lr.u64();
  // Exact equality leaves just the four checksum bytes after the payload: 1172 - 72 - 100 must
  // give 1000.
  if (payload != size_ - kTvpFixedBytes - settings)
    return refuse(reason, "damaged part file: payload length does not match the file's", true);
  out.payloadBytes = payloadLeft_ = payload;
  out.payload.clear();
  return true;
}

bool PartStream::read(uint8_t* p, size_t n) {
  if (!ok_ || payloadLeft_ < n || !pull(p, n)) {
    ok_ = false;
    return false;
  }
  payloadLeft_ -= n;
  return true;
}

size_t PartStream::next(const uint8_t*& p, size_t max) {
  if (!ok_ || payloadLeft_ == 0 || max == 0) return 0;
  if (bufferAt_ == bufferEnd_ && !fill()) {
    ok_ = false;
    return 0;
  }
  // With max 1000, 300 bytes buffered and 5000 left, this gives 300. The bound by payloadLeft_
  // keeps the checksum, which may sit in the same buffer, out of the caller's data.
  const size_t k = size_t(std::min<uint64_t>({uint64_t(max), uint64_t(bufferEnd_ - bufferAt_), payloadLeft_}));
  p = buffer_.data() + bufferAt_;
  pull(nullptr, k);  // within the buffer: no read, only the checksum
  payloadLeft_ -= k;
  return k;
}

// Goes by pulled_ and failed_, not ok_, so it still works after a refused field or an oversized
// read(). Call it once: it consumes the checksum, and a second call finds no bytes and fails.
bool PartStream::finish(std::string& reason) {
  // Whatever is left before the checksum, skipped in pieces.
  while (!failed_ && pulled_ < size_ - 4) {
    const uint64_t rest = size_ - 4 - pulled_;
    if (!pull(nullptr, size_t(std::min<uint64_t>(rest, uint64_t(1) << 20)))) break;
  }
  uint8_t sum[4];
  if (failed_ || !pull(sum, 4)) {
    reason = sourceReason();
    return false;
  }
  ByteReader r(sum, 4);
  if (r.u32() != uint32_t(crc_)) {
    reason = "damaged part file: checksum mismatch (truncated or changed)";
    return false;
  }
  return true;
}

bool CheckPart(ByteSource& in, uint64_t size, PartFile& out, std::string& reason, bool payload) {
  PartStream s(in, size);
  if (!s.open(out, reason)) {
    // A field out of range may be a damaged byte: the checksum says which.
    std::string sum;
    // If the checksum holds, the file really was written with that field and the field's reason
    // stays; otherwise the damage or read failure replaces it.
    if (s.fieldRefused() && !s.finish(sum)) reason = sum;
    return false;
  }
  if (payload) {
    // The length is the file's own, which is there to be read.
    out.payload.resize(size_t(out.payloadBytes));
    // The size equals what is left, so only the source can fail here, and finish() below then
    // reports it.
    if (!s.read(out.payload.data(), out.payload.size())) {
      out.payload.clear();
    }
  }
  return s.finish(reason);
}

bool DecodePart(const std::vector<uint8_t>& bytes, PartFile& out, std::string& reason,
                bool withPayload) {
  MemorySource in(bytes.data(), bytes.size());
  return CheckPart(in, bytes.size(), out, reason, withPayload);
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
  PartFileSource in;
  if (!in.open(path, reason)) return false;
  return CheckPart(in, in.size(), out, reason, withPayload);
}
