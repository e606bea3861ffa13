// The density part's own data: its settings (what the merge needs to draw) and
// its counts, as docs/SCALING.md's kind 2 lays them out, and their merge. Free of
// Qt; render --density --part writes them (tools/cli/densitypart.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/density.h"
#include "engine/tonemap.h"
#include "engine/share.h"
#include "tools/cli/tvp.h"

class PartMerge;

// What a density merge needs to draw: the tone and how the cells lie.
struct DensityLayout {
  int supersample = 1;
  bool banded = false;  // a bifurcation view: each part holds its cell columns only
  ToneSettings tone;
};

std::vector<uint8_t> DensitySettingsBytes(const DensityLayout& l);
// False with the reason when the bytes are no density settings.
bool ReadDensitySettings(const std::vector<uint8_t>& bytes, DensityLayout& l, std::string& why);

// The cell columns a density part holds: a bifurcation view's band, else all of
// them. Its payload is those cells, row by row from the top.
Share DensityColumns(const DensityLayout& l, uint64_t cellsWide, const PartFile& p);

// Counts as unsigned LEB128: 7 bits a byte, low first; a zero is one byte, a
// count below 16384 two.
void PutCount(std::vector<uint8_t>& out, uint64_t v);

// The part-kind table's row (tools/cli/partkinds.h; the merge is partmerge.h's): the settings, the cells
// against the render's cap (kMaxDensityCells) and the payload's length against
// the cells (one to ten bytes each).
std::string DensityPayload(const PartFile& header);
std::unique_ptr<PartMerge> MakeDensityMerge(const PartFile& header, std::string& why);
