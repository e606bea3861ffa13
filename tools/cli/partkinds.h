// The kinds of partial file and how each is merged: one row a kind in a table
// that merge (and the merge's fuzz target) reads, free of Qt. A row says what a
// part's data must look like before anything is allocated (payload), and makes
// the merge that takes the parts' data one part at a time (merge). What computes
// a part is the command of its kind: render (bifurcation bands, density shares),
// render --lyapunov-map, search.
//
// A new kind: its PartKind (tools/cli/tvp.h) and layout (docs/SCALING.md), a row
// of kPartKinds in partkinds.cpp, the command that writes it, a seed part in
// fuzz/corpus/merge, and a row of the merge-is-one-process tests in
// tests/tools/parts_test.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/cli/partmerge.h"
#include "tools/cli/tvp.h"

struct PartKindInfo {
  PartKind kind;
  bool picture;  // its merge draws a picture; a search's writes hits into a folder
  // Why a part's header does not fit its kind (its settings, its payload's length
  // against its share and against what the command that wrote it can compute);
  // empty when it fits. Reads and allocates nothing beyond the header.
  std::string (*payload)(const PartFile& header);
  // An empty merge of the job of header (checked by payload), its memory taken
  // here: null with the reason, "cannot make a picture of WxH pixels" when the
  // memory is not to be had.
  std::unique_ptr<PartMerge> (*merge)(const PartFile& header, std::string& why);
};

// The kind's row, or null for a kind that no merge here takes.
const PartKindInfo* FindPartKind(PartKind kind);

// Why the parts do not make one job (empty when they do): every part of one
// job, each once, each fitting its kind (the row's payload). names[i] names
// parts[i] in the messages. On success the parts are put in order of their number.
std::string CheckPartsBelongTogether(std::vector<PartFile>& parts, std::vector<std::string>& names);

// Opens part k again for its data: the source and its size, or null with the reason.
using PartOpener =
    std::function<std::unique_ptr<ByteSource>(size_t k, uint64_t& size, std::string& why)>;
// Feeds the data of every part (complete and ordered, CheckPartsBelongTogether)
// into merge, one part at a time, each read afresh and checked again: false with
// the reason, named by its part, when one is damaged or no longer the part whose
// header was checked.
bool FeedParts(const std::vector<PartFile>& parts, const std::vector<std::string>& names,
               const PartOpener& open, PartMerge& merge, std::string& reason);

// The Lyapunov map's colours of a whole map's values (column-major, values[c *
// height + r]) against the scale of all of them, into width x height pixels.
void DrawLyapunovMap(const std::vector<double>& values, uint16_t width, uint16_t height,
                     uint32_t* pixels, size_t stride);
