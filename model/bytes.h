// Little-endian field-by-field writing and reading of the binary file formats.
// Records are never dumped as structs: the in-memory layout is not the file's.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

class ByteWriter {
 public:
  explicit ByteWriter(std::vector<uint8_t>& out) : out_(out) {}

  void u8(uint8_t v) { out_.push_back(v); }
  void u16(uint16_t v) {
    out_.push_back(uint8_t(v));
    out_.push_back(uint8_t(v >> 8));
  }
  void i16(int16_t v) { u16(uint16_t(v)); }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) out_.push_back(uint8_t(v >> (8 * i)));
  }
  void u64(uint64_t v) {
    for (int i = 0; i < 8; ++i) out_.push_back(uint8_t(v >> (8 * i)));
  }
  void f64(double d) {
    const uint64_t v = std::bit_cast<uint64_t>(d);
    for (int i = 0; i < 8; ++i) out_.push_back(uint8_t(v >> (8 * i)));
  }
  void raw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    out_.insert(out_.end(), b, b + n);
  }
  void zeros(size_t n) { out_.insert(out_.end(), n, uint8_t{0}); }

 private:
  std::vector<uint8_t>& out_;
};

// Reads fields in order, for every binary reader of the program (.spz, .for, the
// partial files and their payloads). The one rule for a short read: a field that
// runs past the end reads as zero and cuts the reader short for good; from then on
// every field reads as zero and nothing is left (remaining() is 0), so a caller
// checks cutShort() once after a whole record and a loop over what is left ends.
class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> in) : in_(in) {}
  ByteReader(const uint8_t* p, size_t n) : in_(p, n) {}

  size_t remaining() const { return in_.size() - pos_; }
  bool cutShort() const { return cut_; }

  uint8_t u8() { return uint8_t(get(1)); }
  uint16_t u16() { return uint16_t(get(2)); }
  int16_t i16() { return int16_t(u16()); }
  uint32_t u32() { return uint32_t(get(4)); }
  uint64_t u64() { return get(8); }
  double f64() { return std::bit_cast<double>(get(8)); }
  // n bytes copied to dst, zeros when fewer are left.
  void raw(void* dst, size_t n) {
    const uint8_t* p = bytes(n);
    if (p == nullptr) {
      std::memset(dst, 0, n);
    } else if (n) {
      std::memcpy(dst, p, n);
    }
  }
  // n bytes in place, or null when fewer are left (never null for n 0 of a
  // reader not cut short).
  const uint8_t* bytes(size_t n) {
    static constexpr uint8_t kNothing = 0;
    if (!take(n)) return nullptr;
    return n == 0 ? &kNothing : in_.data() + (pos_ - n);
  }
  void skip(size_t n) { take(n); }

 private:
  bool take(size_t n) {
    if (cut_ || n > remaining()) {
      cut_ = true;
      pos_ = in_.size();
      return false;
    }
    pos_ += n;
    return true;
  }
  uint64_t get(size_t n) {
    if (!take(n)) return 0;
    uint64_t v = 0;
    for (size_t i = n; i-- > 0;) v = (v << 8) | in_[pos_ - n + i];
    return v;
  }

  std::span<const uint8_t> in_;
  size_t pos_ = 0;
  bool cut_ = false;
};
