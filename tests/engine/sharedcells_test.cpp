#include "engine/sharedcells.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// A cell past 2^32 carries into its high word: the count stays exact, read
// alone or in a range, and its neighbours are untouched.
TEST(SharedCellsTest, CountsPastThirtyTwoBitsStayExact) {
  SharedCells cells(1000);
  CellHits hits(cells, 0);
  for (int k = 0; k < 5; ++k) hits(700, 0xffffffffu);
  hits(701, 3);
  hits.Flush();
  EXPECT_EQ(cells[700], 5 * uint64_t(0xffffffffu));
  EXPECT_EQ(cells[701], 3u);
  EXPECT_EQ(cells[699], 0u);
  std::vector<uint64_t> range(4, 1);
  cells.AddTo(range.data(), 699, 4);
  EXPECT_EQ(range, (std::vector<uint64_t>{1, 1 + 5 * uint64_t(0xffffffffu), 4, 1}));
}

// Workers on threads of their own, each with its hits, add up to the sums of
// all their hits, however their flushes meet in the bands; a buffer that fills
// hands over on its own.
TEST(SharedCellsTest, WorkersOnThreadsAddUpExactly) {
  constexpr size_t kCells = 5000;
  constexpr int kWorkers = 4, kRounds = 20000;
  SharedCells cells(kCells);
  std::vector<std::thread> threads;
  for (int w = 0; w < kWorkers; ++w)
    threads.emplace_back([&cells, w] {
      CellHits hits(cells, unsigned(w) * 7);
      for (int r = 0; r < kRounds; ++r) hits(size_t(r * 37 + w) % kCells, uint32_t(w + 1));
      hits.Flush();
    });
  for (std::thread& t : threads) t.join();
  std::vector<uint64_t> expected(kCells, 0);
  for (int w = 0; w < kWorkers; ++w)
    for (int r = 0; r < kRounds; ++r) expected[size_t(r * 37 + w) % kCells] += uint64_t(w + 1);
  std::vector<uint64_t> got(kCells, 0);
  cells.AddTo(got.data(), 0, kCells);
  EXPECT_EQ(got, expected);
}

// Moved out, the counts come whole over several stretches and pages, carries
// included, and the cells are left empty.
TEST(SharedCellsTest, MovedOutCountsAreWholeAndTheCellsEmpty) {
  constexpr size_t kCells = 2'500'003;  // three stretches, the last page partly used
  SharedCells cells(kCells);
  CellHits hits(cells, 0);
  const size_t at[] = {0, 1'048'575, 1'048'576, kCells - 1};
  for (size_t c : at) hits(c, uint32_t(c % 1000 + 1));
  hits(kCells - 1, 0xffffffffu);
  hits.Flush();
  std::vector<uint64_t> out = {9, 9};
  cells.MoveInto(out);
  ASSERT_EQ(out.size(), kCells);
  uint64_t sum = 0;
  for (uint64_t c : out) sum += c;
  EXPECT_EQ(sum, 1 + 576 + 577 + (kCells - 1) % 1000 + 1 + uint64_t(0xffffffffu));
  EXPECT_EQ(out[kCells - 1], (kCells - 1) % 1000 + 1 + uint64_t(0xffffffffu));
  EXPECT_EQ(out[1'048'576], 577u);
  for (size_t c : at) EXPECT_EQ(cells[c], 0u) << c;
}

}  // namespace
