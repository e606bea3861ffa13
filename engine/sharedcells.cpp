#include "engine/sharedcells.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <new>

namespace {

// Bands of cells with a lock each: enough that workers seldom wait on one
// another, few enough that a handful of hits a band is still worth a lock.
constexpr size_t kBands = 64;

}  // namespace

SharedCells::SharedCells(size_t n) : n_(n), bytes_((n ? n : 1) * sizeof(uint32_t)) {
  void* at = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) throw std::bad_alloc();
  low_ = static_cast<uint32_t*>(at);
  while (((n ? n - 1 : 0) >> shift_) >= kBands) ++shift_;
  bandCount_ = n ? ((n - 1) >> shift_) + 1 : 1;
  bands_ = std::make_unique<Band[]>(bandCount_);
}

SharedCells::~SharedCells() { munmap(low_, bytes_); }

uint64_t SharedCells::operator[](size_t i) const {
  const Band& band = bands_[i >> shift_];
  uint64_t c = low_[i];
  if (!band.high.empty()) {
    const auto it = band.high.find(uint32_t(i));
    if (it != band.high.end()) c += it->second << 32;
  }
  return c;
}

void SharedCells::AddTo(uint64_t* out, size_t first, size_t n) const {
  for (size_t k = 0; k < n; ++k) out[k] += low_[first + k];
  // The carries are few: only cells past 2^32 have them.
  for (size_t b = first >> shift_; b < bandCount_ && (b << shift_) < first + n; ++b)
    for (const auto& [cell, high] : bands_[b].high)
      if (cell >= first && cell < first + n) out[cell - first] += high << 32;
}

void SharedCells::MoveInto(std::vector<uint64_t>& out) {
  out.clear();
  out.reserve(n_);  // room only: its pages come as they are written
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  const uintptr_t base = reinterpret_cast<uintptr_t>(low_);
  constexpr size_t kStretch = size_t(1) << 20;  // cells
  for (size_t first = 0; first < n_; first += kStretch) {
    const size_t count = std::min(kStretch, n_ - first);
    out.resize(first + count, 0);
    AddTo(out.data() + first, first, count);
    // The whole pages of cells now out read as zero again and take no memory.
    const uintptr_t from = base + first * sizeof(uint32_t);
    const uintptr_t to = (base + (first + count) * sizeof(uint32_t)) / page * page;
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
  }
  for (size_t b = 0; b < bandCount_; ++b) bands_[b].high.clear();
  // The stretches start on whole pages (the mapping does): only the cells past
  // the last whole page are left to clear.
  const size_t perPage = page / sizeof(uint32_t);
  std::fill(low_ + std::min(n_, n_ / perPage * perPage), low_ + n_, 0u);
}

CellHits::CellHits(SharedCells& cells, unsigned start)
    : cells_(cells), start_(start), hits_(kCapacity), sorted_(kCapacity),
      bandEnd_(cells.bandCount_) {
  pending_.reserve(cells.bandCount_);
}

void CellHits::Flush() {
  if (n_ == 0) return;
  const size_t bands = cells_.bandCount_;
  const int shift = cells_.shift_;
  // The hits sorted by band (counting sort), then each band's added under its lock.
  std::fill(bandEnd_.begin(), bandEnd_.end(), 0u);
  for (size_t k = 0; k < n_; ++k) ++bandEnd_[hits_[k].cell >> shift];
  uint32_t at = 0;
  for (size_t b = 0; b < bands; ++b) {
    const uint32_t here = bandEnd_[b];
    bandEnd_[b] = at;
    at += here;
  }
  for (size_t k = 0; k < n_; ++k) sorted_[bandEnd_[hits_[k].cell >> shift]++] = hits_[k];
  uint32_t* low = cells_.low_;
  auto add = [&](size_t b) {
    SharedCells::Band& band = cells_.bands_[b];
    for (uint32_t k = b ? bandEnd_[b - 1] : 0; k < bandEnd_[b]; ++k) {
      const Hit h = sorted_[k];
      const uint32_t before = low[h.cell];
      low[h.cell] = before + h.units;
      // The word wrapped: its 2^32 goes into the cell's high word.
      if (low[h.cell] < before) ++band.high[h.cell];
    }
  };
  // The bands with hits, from this worker's own first one on. A band another
  // worker holds is passed over for now, not waited for: a worker put to sleep
  // on a lock can lose its core for a long while on a busy host.
  pending_.clear();
  for (size_t i = 0; i < bands; ++i) {
    const size_t b = (start_ + i) % bands;
    if (bandEnd_[b] != (b ? bandEnd_[b - 1] : 0)) pending_.push_back(uint32_t(b));
  }
  while (!pending_.empty()) {
    size_t kept = 0;
    for (const uint32_t b : pending_) {
      std::mutex& m = cells_.bands_[b].mutex;
      if (!m.try_lock()) {
        pending_[kept++] = b;
        continue;
      }
      add(b);
      m.unlock();
    }
    if (kept == pending_.size()) {
      // Every band left is held: wait for the first.
      std::lock_guard<std::mutex> lock(cells_.bands_[pending_[0]].mutex);
      add(pending_[0]);
      pending_.erase(pending_.begin());
      continue;
    }
    pending_.resize(kept);
  }
  n_ = 0;
}
