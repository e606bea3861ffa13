// The search part's own data: the job's settings (all that the merge needs to
// take, judge again and write the hits) and its payload, the candidate numbers
// of its stream's hits, as docs/SCALING.md's kind 4 lays them out. Free of Qt;
// search --part writes them, merge writes the hits (tools/cli/search.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/search.h"
#include "tools/cli/tvp.h"

class PartMerge;

struct SearchJob {
  const SearchKindInfo* kind = nullptr;
  uint64_t seed = 1, count = 10, tries = 1000000;
  SearchSettings settings;
};

std::vector<uint8_t> SearchJobBytes(const SearchJob& j);
// False when the bytes are no search's settings.
bool ReadSearchJob(const std::vector<uint8_t>& bytes, SearchJob& j);

// The part-kind table's row (tools/cli/partkinds.h; the merge is partmerge.h's): the settings, and the
// payload as whole numbers, at most --count of them. The merge's hits() are the
// whole search's: the first --count of all the streams' in candidate order.
std::string SearchPayload(const PartFile& header);
std::unique_ptr<PartMerge> MakeSearchMerge(const PartFile& header, std::string& why);
