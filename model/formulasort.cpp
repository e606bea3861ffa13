/*
 * Orders formula texts in a single pass over both strings: the first difference after case folding
 * decides, and the first plain byte difference is kept as the tie-breaker.
 */
#include "model/formulasort.h"

#include <algorithm>

namespace {

unsigned char Fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

}  // namespace

int CompareFormulas(const char* a, const char* b) {
  const auto* p = reinterpret_cast<const unsigned char*>(a);
  const auto* q = reinterpret_cast<const unsigned char*>(b);
  int plain = 0;  // the first byte difference, for texts that differ only in case
  for (;; ++p, ++q) {
    const unsigned char fp = Fold(*p), fq = Fold(*q);
    if (fp != fq) return fp < fq ? -1 : 1;
    // "X=y" against "x=y" sets plain to -1 ('X' is 88, 'x' is 120), and that counts only if the
    // folded texts match to the end.
    if (plain == 0 && *p != *q) plain = *p < *q ? -1 : 1;
    if (*p == 0) return plain;
  }
}

void SortFormulas(std::vector<std::string>& formulas) {
  std::stable_sort(formulas.begin(), formulas.end(),
                   [](const std::string& a, const std::string& b) {
                     return CompareFormulas(a.c_str(), b.c_str()) < 0;
                   });
}
