// What render's banded maps (--basins by rows, --lyapunov-map by columns) share:
// the view they map, this part's band computed under a progress line, memory
// short and Ctrl+C answered alike, and a part's band written as its partial file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/share.h"
#include "tools/cli/parts.h"

// The view of attractor attr that a map is made of: view `index` of the file's
// records when index >= 0, else the first of this type ("2D", "bifurcation" in
// the messages). Null after the message when there is none or it is of another type.
const ViewState* MappedView(uint16_t attr, long index, uint16_t type, const char* typeName,
                            const std::string& file);

// Computes the part's share of `extent` rows or columns: compute(band, poll)
// returns whether every one was done, calling poll(done) as they are (true:
// stop). The picture is width x height. kExitOk, or after the message
// kExitBadInput (memory short) or kExitInterrupted.
int ComputeBand(const char* what, uint64_t extent, const PartSpec& part, uint16_t width,
                uint16_t height,
                const std::function<bool(const Share& band, const std::function<bool(int)>& poll)>&
                    compute);

// Writes the band of view v as part `part` of a job of this kind: its picture's
// size, the job's hash over the view and options, the payload. kExitOk, or
// kExitBadInput after the message.
int WriteBandPart(const std::string& out, PartKind kind, const ViewState& v, const PartSpec& part,
                  uint16_t width, uint16_t height, const std::vector<uint8_t>& options,
                  std::vector<uint8_t> payload);
