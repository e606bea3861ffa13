// Cells that every worker of a large density run counts into: one 32-bit word a
// cell for the whole run, where each worker's own cells would take one a cell a
// worker, so a big picture costs 4 bytes a cell however many workers count.
//
// A worker collects its hits in its own CellHits and hands them over a band of
// cells at a time, under that band's lock: plain additions, no atomic operation
// per hit; a band another worker holds is left for later rather than waited for. A cell whose word passes 2^32
// carries into a table of high words beside it (under the same lock), so every
// count stays exact. The sums commute, so the counts do not depend on which
// worker added what when.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class SharedCells {
 public:
  // n cells at zero (at most 2^32); throws std::bad_alloc when there is no memory.
  explicit SharedCells(size_t n);
  ~SharedCells();
  SharedCells(const SharedCells&) = delete;
  SharedCells& operator=(const SharedCells&) = delete;

  size_t size() const { return n_; }
  // Cell i's count, and cells [first, first + n) added into out; only while no
  // worker hands hits over (the workers held or done).
  uint64_t operator[](size_t i) const;
  void AddTo(uint64_t* out, size_t first, size_t n) const;
  // Every count into out (its room reused), the cells' own memory given back a
  // stretch at a time as its counts are out, so that the two are never whole at
  // once; the cells are empty after.
  void MoveInto(std::vector<uint64_t>& out);

 private:
  friend class CellHits;
  struct Band {
    std::mutex mutex;
    std::unordered_map<uint32_t, uint64_t> high;  // cell -> times its word wrapped
  };
  size_t n_ = 0;
  uint32_t* low_ = nullptr;  // mapped zero pages: those no orbit reaches take no memory
  size_t bytes_ = 0;
  int shift_ = 0;            // cell i is in band i >> shift_
  std::unique_ptr<Band[]> bands_;
  size_t bandCount_ = 0;
};

// One worker's hits on their way to the shared cells.
class CellHits {
 public:
  // `start` spreads the workers' first bands, so that they seldom queue.
  CellHits(SharedCells& cells, unsigned start);

  void operator()(size_t cell, uint32_t units) {
    if (n_ == kCapacity) Flush();
    hits_[n_++] = Hit{uint32_t(cell), units};
  }
  // Hands every hit collected over to the cells (the end of a chunk).
  void Flush();

 private:
  struct Hit {
    uint32_t cell, units;
  };
  static constexpr size_t kCapacity = 8192;
  SharedCells& cells_;
  unsigned start_;
  size_t n_ = 0;
  std::vector<Hit> hits_, sorted_;
  std::vector<uint32_t> bandEnd_;
  std::vector<uint32_t> pending_;  // bands still to hand over
};
