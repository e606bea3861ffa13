/*
 * Carries a banded map from its view to its partial file. MappedView picks the view, ComputeBand
 * lets the caller's callback fill one share, and WriteBandPart stores the bytes. They share no
 * state, and each prints its own message on failure, so a caller just passes the result on.
 */
#include "tools/cli/bandjob.h"

#include <new>

#include "model/viewslot.h"
#include "tools/cli/input.h"
#include "tools/cli/partmerge.h"
#include "tools/cli/progress.h"
#include "tools/cli/session.h"

const ViewState* MappedView(uint16_t attr, long index, uint16_t type, const char* typeName,
                            const std::string& file) {
  const std::vector<uint16_t> views = ViewSlots(attr);
  // Runs only for a negative index and ends at the first match. The index counts entries of this
  // list, not slots: if it holds slots 0 and 2, index 1 means slot 2.
  for (size_t k = 0; k < views.size() && index < 0; ++k)
    if (SlotView(attr, views[k])->wType == type) index = long(k);
  if (index < 0) {
    Error("no %s view in %s", typeName, file.c_str());
    return nullptr;
  }
  if (size_t(index) >= views.size()) {
    Error("no view %ld in %s", index, file.c_str());
    return nullptr;
  }
  const ViewState* v = SlotView(attr, views[size_t(index)]);
  if (v->wType != type) {
    Error("view %ld of %s is no %s view", index, file.c_str(), typeName);
    return nullptr;
  }
  return v;
}

int ComputeBand(const char* what, uint64_t extent, const PartSpec& part, uint16_t width,
                uint16_t height,
                const std::function<bool(const Share&, const std::function<bool(int)>&)>& compute) {
  const Share band = ShareOf(extent, part.part, part.parts);
  bool complete;
  try {
    // Lives inside the try, so the progress line is gone before a message is printed.
    Progress progress(what);
    complete = compute(band, [&](int done) {
      progress.update(uint64_t(done), band.size());
      return progress.interrupted();
    });
  } catch (const std::bad_alloc&) {
    // The values of a large picture may not fit in memory: a refusal, not an abort.
    Error("%s", NoPictureReason(width, height).c_str());
    return kExitBadInput;
  }
  if (!complete) {
    Error("interrupted; nothing written");
    return kExitInterrupted;
  }
  return kExitOk;
}

int WriteBandPart(const std::string& out, PartKind kind, const ViewState& v, const PartSpec& part,
                  uint16_t width, uint16_t height, const std::vector<uint8_t>& options,
                  std::vector<uint8_t> payload) {
  PartFile p;
  p.kind = kind;
  p.width = width;
  p.height = height;
  p.part = part.part;
  p.parts = part.parts;
  // The part number is not hashed, so the parts of one job carry the same value.
  p.job = ViewJobHash(kind, v, options);
  p.payload = std::move(payload);
  std::string reason;
  if (!WritePartFile(out, p, reason)) {
    FileError(out, "cannot write: %s", reason.c_str());
    return kExitBadInput;
  }
  return kExitOk;
}
