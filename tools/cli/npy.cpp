#include "tools/cli/npy.h"

#include <cstring>

namespace {

// Magic, version 1.0, the header's length, then the header: a Python dict
// padded with spaces and ended by a newline so that the data starts on a
// multiple of 64 bytes.
std::vector<uint8_t> Header(const char* descr, size_t rows, size_t cols, size_t dataBytes) {
  std::string dict = std::string("{'descr': '") + descr + "', 'fortran_order': False, 'shape': (" +
                     std::to_string(rows) + ", " + std::to_string(cols) + "), }";
  const size_t unpadded = 10 + dict.size() + 1;
  dict.append((64 - unpadded % 64) % 64, ' ');
  dict.push_back('\n');
  std::vector<uint8_t> out = {0x93, 'N', 'U', 'M', 'P', 'Y', 1, 0};
  out.push_back(uint8_t(dict.size() & 0xff));
  out.push_back(uint8_t(dict.size() >> 8));
  out.insert(out.end(), dict.begin(), dict.end());
  out.reserve(out.size() + dataBytes);
  return out;
}

template <typename T>
void PutLittle(std::vector<uint8_t>& out, T v) {
  uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof v);
  for (size_t b = 0; b < sizeof v; ++b) out.push_back(uint8_t(bits >> (8 * b)));
}

}  // namespace

std::vector<uint8_t> NpyCounts(const uint64_t* cells, size_t rows, size_t cols) {
  std::vector<uint8_t> out = Header("<u8", rows, cols, rows * cols * 8);
  for (size_t i = 0; i < rows * cols; ++i) PutLittle(out, cells[i]);
  return out;
}

std::vector<uint8_t> NpyDoubles(const double* values, size_t rows, size_t cols) {
  std::vector<uint8_t> out = Header("<f8", rows, cols, rows * cols * 8);
  for (size_t i = 0; i < rows * cols; ++i) PutLittle(out, values[i]);
  return out;
}
