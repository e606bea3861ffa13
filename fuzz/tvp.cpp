// Any bytes as a partial file (.tvp) through its reader. A damaged file is
// refused with a reason; a file that reads back encodes to the very same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/cli/tvp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  PartFile part;
  std::string reason;
  if (!DecodePart(bytes, part, reason)) {
    if (reason.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  if (EncodePart(part) != bytes) std::abort();
  return 0;
}
