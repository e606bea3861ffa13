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

// Reads fields in order. A field that runs past the end reads as zero, consumes
// nothing and marks the reader cut short; callers check cutShort() once a whole
// record is read.
class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> in) : in_(in) {}

  size_t remaining() const { return in_.size() - pos_; }
  bool cutShort() const { return cut_; }

  uint8_t u8() {
    uint8_t b[1] = {};
    take(b, 1);
    return b[0];
  }
  uint16_t u16() {
    uint8_t b[2] = {};
    take(b, 2);
    return uint16_t(b[0] | (b[1] << 8));
  }
  int16_t i16() { return int16_t(u16()); }
  uint32_t u32() {
    uint8_t b[4] = {};
    take(b, 4);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  }
  double f64() {
    uint8_t b[8] = {};
    take(b, 8);
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | b[i];
    return std::bit_cast<double>(v);
  }
  void raw(void* dst, size_t n) {
    if (!take(dst, n)) std::memset(dst, 0, n);
  }
  void skip(size_t n) {
    if (n > remaining()) {
      cut_ = true;
      return;
    }
    pos_ += n;
  }

 private:
  bool take(void* dst, size_t n) {
    if (n > remaining()) {
      cut_ = true;
      return false;
    }
    if (n) std::memcpy(dst, in_.data() + pos_, n);
    pos_ += n;
    return true;
  }

  std::span<const uint8_t> in_;
  size_t pos_ = 0;
  bool cut_ = false;
};
