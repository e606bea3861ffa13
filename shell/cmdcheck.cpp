#include "shell/cmdcheck.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "formula/formel.h"
#include "model/wglobal.h"
#include "model/fieldnumber.h"

namespace {

// CHECKFORMULA on a copy: it removes blanks in place. Texts beyond the field's 255
// characters are cut as the dialog's read would cut them.
bool FormulaReads(const std::string& text) {
  char copy[256];
  const size_t n = std::min(text.size(), sizeof copy - 1);
  std::memcpy(copy, text.data(), n);
  copy[n] = '\0';
  return CHECKFORMULA(copy) != 0;
}

bool AllNumbers(const std::string* fields, int n) {
  double v;
  for (int i = 0; i < n; ++i)
    if (!ReadFieldNumber(fields[i], v)) return false;
  return true;
}

bool ConstantReads(const std::string& text) {
  char c;
  double v;
  return ReadConstantEntry(text, c, v);
}

// 2D and 3D: at least 1 as an unsigned 32-bit count.
bool RunPointsRead(const std::string& text) {
  int32_t n;
  return ReadFieldCount(text, n) && uint32_t(n) >= 1;
}

// Bifurcation counts: a whole column runs within one tick, so a negative count,
// which would become four billion steps, is refused.
bool ColumnCountReads(const std::string& text) {
  int32_t n;
  return ReadFieldCount(text, n) && n >= 0;
}

}  // namespace

std::string CheckCommandFields(const CommandFields& f) {
  std::string lines;
  switch (f.wType) {
    case kViewBifurcation:
      if (!FormulaReads(f.formula[0])) lines += "-> Formula!\n";
      if (!AllNumbers(f.region, 4)) lines += "-> Display region!\n";
      if (!ColumnCountReads(f.uf)) lines += "-> UF!\n";
      if (!ConstantReads(f.constant)) lines += "-> Constant!\n";
      if (!AllNumbers(f.start, 1)) lines += "-> Starting point!\n";
      if (!ColumnCountReads(f.points)) lines += "-> Points!\n";
      break;
    case kView2D:
      if (!FormulaReads(f.formula[0])) lines += "-> First formula!\n";
      if (!FormulaReads(f.formula[1])) lines += "-> Second formula!\n";
      if (!AllNumbers(f.region, 4)) lines += "-> Display region!\n";
      if (!ConstantReads(f.constant)) lines += "-> Constant!\n";
      if (!RunPointsRead(f.points)) lines += "-> Points!\n";
      if (!AllNumbers(f.start, 2)) lines += "-> Starting point!\n";
      break;
    case kView3D:
      if (!FormulaReads(f.formula[0])) lines += "-> First formula!\n";
      if (!FormulaReads(f.formula[1])) lines += "-> Second formula!\n";
      if (!FormulaReads(f.formula[2])) lines += "-> Third formula!\n";
      if (!ConstantReads(f.constant)) lines += "-> Constant!\n";
      if (!RunPointsRead(f.points)) lines += "-> Points!\n";
      if (!AllNumbers(f.start, 3)) lines += "-> Starting point!\n";
      break;
    default:
      break;
  }
  return lines;
}

bool ReadConstantEntry(std::string_view text, char& letter, double& v) {
  if (text.size() < 2 || text[1] != '=') return false;
  double value;
  if (!ReadFieldNumber(text.substr(2), value)) return false;
  letter = text[0];
  v = value;
  return true;
}

std::string FormatConstantEntry(char letter, double v) {
  return std::string(1, letter) + "=" + FormatFieldNumber(v, 15);
}
