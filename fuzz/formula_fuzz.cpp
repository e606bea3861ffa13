// Any text through the parser, then its tree through COMPUTE: no crash, no read or
// write outside the buffers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "formula/formel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> text(data, data + size);
  text.push_back(0);
  static HVARCONSTLIST list = CREATEVARCONSTLIST();
  static HNODEBUFFER buffer = CREATENODEBUFFER();
  INITVARCONSTLIST(list);
  if (MAKETREE(text.data(), list, buffer)) {
    LPNODE nodes = NodeCells(buffer);
    COMPUTE(nodes, nodes[0].wRight, VarConstCells(list));
  }
  // A partial tree of a failed parse must evaluate safely too.
  LPNODE nodes = NodeCells(buffer);
  COMPUTE(nodes, nodes[0].wRight, VarConstCells(list));
  std::vector<char> again(data, data + size);
  again.push_back(0);
  CHECKFORMULA(again.data());
  return 0;
}
