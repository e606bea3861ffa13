// Any bytes as a .for file through the program's loader. A foreign file gets its
// message and leaves the collection as it was; a file that loads saves again, and
// the saved file loads again to the same collection.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/files.h"
#include "model/files.h"

namespace {

struct Collection {
  char formulas[kCollectionSize][kFormulaField];
  int16_t count;
  // The texts; bytes after a terminator carry no meaning.
  bool operator==(const Collection& o) const {
    if (count != o.count) return false;
    for (int k = 0; k < kCollectionSize; ++k)
      if (std::strncmp(formulas[k], o.formulas[k], kFormulaField) != 0) return false;
    return true;
  }
};

Collection Current() {
  Collection c;
  std::memcpy(c.formulas, AlleFormeln, sizeof c.formulas);
  c.count = AnzFormel;
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzfiles::Session session;
  const std::string in = session.File(".for");
  const std::string out = session.File("-1.for");
  if (!fuzzfiles::Write(in, data, size)) return 0;

  const Collection before = Current();
  session.ui.openNames.assign(1, in);
  LOADFILE(fuzzfiles::kDialog, kFileFormulas);
  const Collection loaded = Current();
  if (loaded.count < 0 || loaded.count > kCollectionSize) std::abort();
  const bool magic = size >= 6 && (std::memcmp(data, "WINFOR", 6) == 0 ||
                                   std::memcmp(data, "TRVFOR", 6) == 0);
  if (!magic && !(loaded == before)) std::abort();

  session.ui.saveNames.assign(1, out);
  if (SAVEFILE(fuzzfiles::kDialog, kFileFormulas, 0, nullptr, 0) != 1) std::abort();
  session.ui.openNames.assign(1, out);
  LOADFILE(fuzzfiles::kDialog, kFileFormulas);
  if (!(Current() == loaded)) std::abort();
  return 0;
}
