/*
 * Counts model changes in one relaxed atomic, which orders no other memory accesses.
 */
#include "model/changes.h"

#include <atomic>

namespace {

std::atomic<uint64_t> generation{0};

}  // namespace

uint64_t ModelGeneration() { return generation.load(std::memory_order_relaxed); }

void NoteModelChange() { generation.fetch_add(1, std::memory_order_relaxed); }
