// NumPy's .npy format (version 1.0), for arrays that people post-process in
// Python: numpy.load gives the right shape and dtype. Little-endian, C order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The whole file of a rows x cols array of unsigned 64-bit counts ('<u8').
std::vector<uint8_t> NpyCounts(const uint64_t* cells, size_t rows, size_t cols);
// The whole file of a rows x cols array of doubles ('<f8').
std::vector<uint8_t> NpyDoubles(const double* values, size_t rows, size_t cols);
