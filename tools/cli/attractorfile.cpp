/*
 * Builds an attractor from plain parts in the global Attractor table, and saves a slot to disk.
 * BuildAttractor depends on its order: formulas and dimension go in first, the reparse works on
 * them, and only then are constants checked and set. SaveSpz compares the report count around the
 * save to learn whether a message has already gone out.
 */
#include "tools/cli/attractorfile.h"

#include <cstdio>
#include <cstring>

#include "model/extern.h"
#include "model/files.h"
#include "model/lifecycle.h"
#include "tools/cli/session.h"

int BuildAttractor(const AttractorParts& parts) {
  CloseAll();
  if (NewAttractor(1) == 0) return -1;  // the frame said why
  const uint16_t attr = uint16_t(ActAttraktor);
  attraktor& a = Attractor[attr];
  const size_t dim = parts.formulas.size();
  for (size_t i = 0; i < dim; ++i)
    std::snprintf(a.formel[i], kFormulaField, "%s", parts.formulas[i].c_str());
  a.wDimension = uint16_t(dim);
  ReparseFormulas(attr);

  // Cells are indexed from 'a', so 'c' looks at cell 2; a letter outside 'a' to 'z' would index
  // wrongly.
  const LPVARCONSTLIST cells = VarConstCells(a.hVarConstList);
  for (const auto& [letter, value] : parts.constants) {
    if (cells[letter - 'a'].bExist != kCellConstant) {
      Error("%c is not a constant of the formulas", letter);
      return -1;
    }
    SETVALUE(a.hVarConstList, letter, value);
  }
  for (size_t p = 0; p < parts.starts.size() && p < size_t(kMaxStarts); ++p)
    for (size_t i = 0; i < parts.starts[p].size() && i < size_t(kCoords); ++i)
      a.dStart[p * kCoords + i] = parts.starts[p][i];
  // Holds the index of the last start point, not a count: three starts store 2.
  if (!parts.starts.empty()) a.wNumStart = uint16_t(parts.starts.size() - 1);
  a.wActStart = 0;
  if (parts.name) std::snprintf(a.name, sizeof a.name, "%s", parts.name->c_str());
  return attr;
}

bool SaveSpz(uint16_t attr, const std::string& path, const std::string& shown) {
  std::vector<char> file(path.begin(), path.end());
  file.push_back('\0');
  CliFrontend& ui = Cli();
  ui.file = shown;
  const int before = ui.reports;
  if (SAVEFILE(hwndMDIClient, kFileSpecification, attr, file.data(), 0) == 1) return true;
  // An unchanged count means the save failed silently, so a message is owed here; otherwise only
  // the recorded system error is added.
  if (ui.reports == before)
    FileError(shown, "cannot write");
  else if (ui.lastErrno != 0)
    FileError(shown, "cannot write: %s", std::strerror(ui.lastErrno));
  return false;
}
