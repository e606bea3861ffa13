// Any text as the formulas of one attractor: up to ten lines parsed into one list,
// as the attractor dialog and the file loader do, then every tree evaluated, a
// failed one too. No crash, no read or write outside the text, the list or a buffer,
// and the parser agrees with itself: CHECKFORMULA says yes exactly when a parse on a
// fresh list succeeds, and a successful parse leaves a tree inside its nodes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formula/formel.h"
#include "formula/functions.h"

namespace {

// Every node reachable from the root lies inside the nodes the parse numbered,
// and each is reached once: the parse built a tree, not a graph.
bool IsTree(const node* nodes, uint16_t index, std::vector<bool>& seen, size_t limit) {
  if (index == 0 || index >= kNodeCells || index > limit || seen[index]) return false;
  seen[index] = true;
  const node& n = nodes[index];
  const fn::Function* f = fn::ByCode(n.bInfo);
  const bool binary = n.bInfo == '+' || n.bInfo == '-' || n.bInfo == '*' || n.bInfo == '/' ||
                      n.bInfo == '^' || (f && f->arity == 2);
  const bool unary = n.bInfo == kNodeNeg || n.bInfo == kNodePlus || (f && f->arity == 1);
  if (binary) return IsTree(nodes, n.wLeft, seen, limit) && IsTree(nodes, n.wRight, seen, limit);
  if (unary) return n.wRight == 0 && IsTree(nodes, n.wLeft, seen, limit);
  return n.bInfo >= 'a' && n.bInfo <= 'a' + kLastNumberCell && n.wLeft == 0 && n.wRight == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static HVARCONSTLIST list = CREATEVARCONSTLIST();
  static HNODEBUFFER buffers[10] = {};
  INITVARCONSTLIST(list);

  const std::string input(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  for (int f = 0; f < 10 && start <= input.size(); ++f) {
    size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    // Exactly the line's bytes and its terminator, so a read past it is seen.
    std::vector<char> text(input.begin() + long(start), input.begin() + long(end));
    text.push_back(0);
    std::vector<char> copy(text);
    start = end + 1;

    if (!buffers[f]) buffers[f] = CREATENODEBUFFER();
    LPNODE nodes = NodeCells(buffers[f]);
    const uint16_t ok = MAKETREE(text.data(), list, buffers[f]);
    if (ok) {
      std::vector<bool> seen(kNodeCells, false);
      if (!IsTree(nodes, nodes[0].wRight, seen, std::strlen(text.data()))) std::abort();
    }
    COMPUTE(nodes, nodes[0].wRight, VarConstCells(list));

    // CHECKFORMULA parses on a fresh list; with room for every number it agrees with
    // a parse on an empty list.
    HVARCONSTLIST fresh = CREATEVARCONSTLIST();
    HNODEBUFFER scratch = CREATENODEBUFFER();
    std::vector<char> again(copy);
    const uint16_t alone = MAKETREE(again.data(), fresh, scratch);
    if ((CHECKFORMULA(copy.data()) != 0) != (alone != 0)) std::abort();
    if (std::strcmp(copy.data(), again.data()) != 0) std::abort();  // both dropped the blanks
    DELETENODEBUFFER(scratch);
    DELETEVARCONSTLIST(fresh);
  }
  return 0;
}
