// tarvol-cli search's side of merge: the hits of a search split with --part.
#pragma once

#include <string>
#include <vector>

#include "tools/cli/tvp.h"

// Writes into dir and prints exactly the hits the whole search would: the first
// --count of the parts' hits in candidate order, each judged again and written
// as the search writes it. parts: complete and in order (CheckPartsBelongTogether).
// The exit status, after any message.
int MergeSearchParts(const std::vector<PartFile>& parts, const std::vector<std::string>& names,
                     const std::string& dir);
