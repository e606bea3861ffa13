// Any texts in a command dialog's fields, through the checks the dialog makes before
// it starts its view: no crash and no read outside a text, and what comes back is the
// error dialog's list, whole lines "-> ...!" only, at most one per group. A constants
// entry that reads prints back to an entry that reads the same letter.
//
// Input: the view type (first byte, modulo 3), then the fields separated by newlines
// in the order formula 0..2, region 0..3, constant, points, uf, start 0..2.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "shell/cmdcheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  CommandFields f;
  f.wType = uint16_t(data[0] % 3);
  std::string* fields[] = {&f.formula[0], &f.formula[1], &f.formula[2], &f.region[0],
                           &f.region[1],  &f.region[2],  &f.region[3],  &f.constant,
                           &f.points,     &f.uf,         &f.start[0],   &f.start[1],
                           &f.start[2]};
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  size_t start = 0;
  for (std::string* field : fields) {
    if (start > input.size()) break;
    size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    // A field holds 255 characters at most, as its control does.
    *field = input.substr(start, std::min<size_t>(end - start, 255));
    start = end + 1;
  }

  const std::string errors = CheckCommandFields(f);
  size_t lines = 0;
  for (size_t p = 0; p < errors.size(); ++lines) {
    const size_t nl = errors.find('\n', p);
    if (nl == std::string::npos || errors.compare(p, 3, "-> ") != 0 || errors[nl - 1] != '!')
      std::abort();
    p = nl + 1;
  }
  if (lines > 6) std::abort();

  char letter = 0;
  double v = 0;
  if (ReadConstantEntry(f.constant, letter, v)) {
    char again = 0;
    double w = 0;
    if (!ReadConstantEntry(FormatConstantEntry(letter, v), again, w) || again != letter)
      std::abort();
  }
  return 0;
}
