// COMPUTE on an arbitrary node buffer and list, as no parse would build them: any
// codes, any operand indices, cycles. It must never read outside the 300 nodes or
// the 128 cells, nor run out of stack. Input: the 1500 node bytes (node 0's wRight
// is the root), then the 1152 list bytes; what is missing is zero.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "formula/formel.h"
#include "formula/functions.h"

namespace {

bool Binary(uint8_t c) {
  const fn::Function* f = fn::ByCode(c);
  return c == '+' || c == '-' || c == '*' || c == '/' || c == '^' || (f && f->arity == 2);
}
bool Unary(uint8_t c) {
  const fn::Function* f = fn::ByCode(c);
  return c == kNodeNeg || c == kNodePlus || (f && f->arity == 1);
}

// How many nodes COMPUTE visits from index at depth d, saturated at kBudget. A
// crafted graph that shares operands is evaluated once per path, which is
// exponential in its depth: that costs time, never memory, so such inputs are
// skipped here rather than waited for.
constexpr uint64_t kBudget = 1 << 20;
uint64_t Visits(const node* nodes, uint16_t index, int d, std::vector<uint64_t>& memo) {
  if (index == 0 || index >= kNodeCells || d > kMaxTreeDepth) return 1;
  uint64_t& m = memo[size_t(index) * (kMaxTreeDepth + 1) + size_t(d)];
  if (m) return m;
  const node& n = nodes[index];
  uint64_t v = 1;
  if (Binary(n.bInfo) || Unary(n.bInfo)) v += Visits(nodes, n.wLeft, d + 1, memo);
  if (Binary(n.bInfo)) v += Visits(nodes, n.wRight, d + 1, memo);
  return m = std::min(v, kBudget);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static NodeBufferBlock buffer;
  static VarConstListBlock list;
  const size_t nodeBytes = sizeof buffer.cells;
  std::memset(&buffer, 0, sizeof buffer);
  std::memset(&list, 0, sizeof list);
  std::memcpy(buffer.cells, data, std::min(size, nodeBytes));
  if (size > nodeBytes)
    std::memcpy(list.cells, data + nodeBytes, std::min(size - nodeBytes, sizeof list.cells));

  const uint16_t root = buffer.cells[0].wRight;
  std::vector<uint64_t> memo(size_t(kNodeCells) * (kMaxTreeDepth + 1), 0);
  if (Visits(buffer.cells, root, 1, memo) >= kBudget) return 0;
  COMPUTE(buffer.cells, root, list.cells);
  return 0;
}
