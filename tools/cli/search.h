// tarvol-cli search's side of merge: the hits of a search split with --part.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/cli/tvp.h"

// Writes into dir and prints exactly the hits the whole search would: hits, the
// first --count of the parts' hits in candidate order (the merge of the part-kind
// table), each judged again and then written as the search writes it. Nothing is
// written when one is no hit here. parts: complete and in order
// (CheckPartsBelongTogether). The exit status, after any message.
int MergeSearchParts(const std::vector<PartFile>& parts, const std::vector<uint64_t>& hits,
                     const std::string& dir);
