/*
 * Turns a search's settings into bytes and back, and merges the hits that its separate streams
 * found. MakeSearchMerge builds the merge from one header's settings; add() then takes the parts
 * one at a time, and hits() sorts and cuts what they gathered. The payload check and the merge
 * both decode settings through ReadSearchJob, so they refuse the same ones. A refusal gives its
 * reason as text, returned or put in why.
 */
#include "tools/cli/searchpart.h"

#include <algorithm>
#include <cmath>

#include "model/bytes.h"
#include "tools/cli/partmerge.h"

namespace {

class SearchMerge final : public PartMerge {
 public:
  explicit SearchMerge(const SearchJob& job) : job_(job) {}

  bool add(const PartFile& p, PartStream& in, std::string& why) override {
    // Each stream's hits, below --tries and in order: the first --count of all of
    // them are the whole search's (a stream that stopped at --count hits had them
    // all below any later one).
    uint64_t last = 0;
    for (uint64_t n = 0; in.left() > 0; ++n) {
      uint8_t b[8];
      if (!in.read(b, 8)) {
        why = "damaged part file: hits cut short";
        return false;
      }
      ByteReader r(b, 8);
      const uint64_t k = r.u64();
      // Stream p.part holds the candidates equal to it modulo p.parts: with 4 parts, stream 1 may
      // hold 1, 5 and 9 but not 6. The strict rise within a stream keeps repeats out.
      if (k % p.parts != p.part || k >= job_.tries || (n > 0 && k <= last) || n >= job_.count) {
        why = "damaged part file: a hit outside its stream";
        return false;
      }
      hits_.push_back(last = k);
    }
    return true;
  }
  bool draw(uint32_t*, size_t, std::string& why) override {
    why = "a search's parts make hits, not a picture";
    return false;
  }
  std::vector<uint64_t> hits() const override {
    std::vector<uint64_t> all = hits_;
    // The sort must come before the cut, since hits_ is in order only within each part. With a
    // count of 3, streams 0, 4, 6 and 1, 3 give 0, 1, 3.
    std::sort(all.begin(), all.end());
    if (all.size() > job_.count) all.resize(size_t(job_.count));
    return all;
  }

 private:
  SearchJob job_;
  std::vector<uint64_t> hits_;
};

}  // namespace

// Needs j.kind set. The order of the fields is the format, and ReadSearchJob must read them in the
// same order.
std::vector<uint8_t> SearchJobBytes(const SearchJob& j) {
  std::vector<uint8_t> out;
  ByteWriter w(out);
  w.u8(uint8_t(j.kind->kind));
  w.u64(j.seed);
  w.u64(j.count);
  w.u64(j.tries);
  w.f64(j.settings.minLyapunov);
  w.f64(j.settings.dt);
  if (j.settings.integrator != Integrator::kEuler) {
    // Euler's jobs keep the bytes they always had.
    w.u8(uint8_t(j.settings.integrator));
    w.f64(j.settings.tolerance);
  }
  return out;
}

bool ReadSearchJob(const std::vector<uint8_t>& bytes, SearchJob& j) {
  ByteReader r(bytes.data(), bytes.size());
  const uint8_t kind = r.u8();
  j.seed = r.u64();
  j.count = r.u64();
  j.tries = r.u64();
  j.settings.minLyapunov = r.f64();
  j.settings.dt = r.f64();
  j.settings.integrator = Integrator::kEuler;
  j.settings.tolerance = kDefaultTolerance;
  if (!r.cutShort() && r.remaining() > 0) {
    const uint8_t m = r.u8();
    j.settings.tolerance = r.f64();
    if (m >= kIntegrators || m == 0) return false;
    j.settings.integrator = Integrator(m);
  }
  j.kind = nullptr;
  for (const SearchKindInfo& k : SearchKinds())
    if (uint8_t(k.kind) == kind) j.kind = &k;
  // Leftover bytes fail just as missing ones do. By now j has been overwritten, so after false its
  // contents are not to be used.
  return !r.cutShort() && r.remaining() == 0 && j.kind && j.count >= 1 && j.tries >= 1 &&
         std::isfinite(j.settings.dt) && std::isfinite(j.settings.minLyapunov);
}

std::string SearchPayload(const PartFile& p) {
  SearchJob job;
  if (!ReadSearchJob(p.settings, job)) return "damaged part file: search settings out of range";
  if (p.payloadBytes % 8 != 0) return "damaged part file: hits cut short";
  if (p.payloadBytes / 8 > job.count) return "damaged part file: more hits than --count";
  return {};
}

std::unique_ptr<PartMerge> MakeSearchMerge(const PartFile& h, std::string& why) {
  SearchJob job;
  if (!ReadSearchJob(h.settings, job)) {
    why = "damaged part file: search settings out of range";
    return nullptr;
  }
  return std::make_unique<SearchMerge>(job);
}
