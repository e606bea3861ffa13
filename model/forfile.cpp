// Formula files: "WINFOR" and 41 records of 128 bytes; the older "TRVFOR" with 51
// records of 200 bytes is still read.
#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "model/atomicfile.h"
#include "model/bytes.h"
#include "model/extern.h"
#include "model/filemodes.h"
#include "model/files.h"
#include "model/frontend.h"

namespace {

constexpr char kMagic[] = "WINFOR";
constexpr char kOldMagic[] = "TRVFOR";
constexpr size_t kMagicBytes = 6;

struct Format {
  int records;       // TRV_FORMELMAX + 1
  size_t recordLen;  // TRV_FORMELLEN
};
constexpr Format kCurrent{kCollectionSize, kFormulaField};
constexpr Format kOld{51, 200};
// The read limit comes from the older format because it is the larger: 6 + 51 * 200 is 10206
// bytes, against 6 + 41 * 128 = 5254 for the current one.
static_assert(kForLongestBytes == kMagicBytes + kOld.records * kOld.recordLen);

}  // namespace

uint16_t SaveFormulaFile(HWND hDlg) {
  Frontend& ui = UI();
  const std::string path = ui.saveFileName(
      hDlg, FileDialog{"Save Formula File", "Formulafiles", "*.for",
                       OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST});
  if (path.empty()) return 0;

  std::vector<uint8_t> bytes;
  bytes.reserve(kForFileBytes);
  ByteWriter w(bytes);
  w.raw(kMagic, kMagicBytes);
  // Empty slots are written as well, so the file has the same 5254 bytes however many formulas are
  // held; loading skips the blanks again.
  for (const auto& f : AlleFormeln) w.raw(f, kFormulaField);

  if (!ReplaceFileAtomically(path, bytes)) {
    ui.messageBox(hDlg, "Unable to Save File", "Error", MB_OK);
    return 0;
  }
  return 1;
}

uint16_t LoadFormulaFile(HWND hDlg) {
  Frontend& ui = UI();
  const std::string path = ui.openFileName(
      hDlg, FileDialog{"Load Formula File", "Formulafiles", "*.for",
                       OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST});
  if (path.empty()) return 0;
  std::vector<uint8_t> bytes;
  // A cancelled dialog and a failed read both end in 0 with the collection untouched.
  if (!ReadWholeFile(path, bytes, kForLongestBytes)) return 0;
  return LoadFormulaData(hDlg, path, bytes);
}

uint16_t LoadFormulaData(HWND hDlg, const std::string& path, std::span<const uint8_t> all) {
  Frontend& ui = UI();
  const std::span<const uint8_t> bytes = all.first(std::min(all.size(), size_t(kForLongestBytes)));
  const auto magicIs = [&](const char* m) {
    return bytes.size() >= kMagicBytes && std::memcmp(bytes.data(), m, kMagicBytes) == 0;
  };
  Format format;
  if (magicIs(kMagic)) {
    format = kCurrent;
    ui.messageBox(hDlg, "Now I could load some data!", path.c_str(), MB_OK);
  } else if (magicIs(kOldMagic)) {
    format = kOld;
  } else {
    ui.messageBox(hwndFrame, "This file does not contain TRV formulas!", "Information", MB_OK);
    return 1;
  }

  // The old collection is cleared only once the magic is known, so a foreign file leaves formulas
  // and list as they were. The zero fill also clears the bytes behind each terminator, which a
  // save writes out.
  std::memset(AlleFormeln, 0, sizeof AlleFormeln);
  AnzFormel = 0;
  ui.listReset(hDlg, kFormulaList);

  ByteReader r(bytes.subspan(kMagicBytes));
  int dropped = 0;  // non-empty records beyond what the collection holds
  for (int k = 0; k < format.records; ++k) {
    // A record that the end of the file cuts short is not a formula.
    const uint8_t* record = r.bytes(format.recordLen);
    if (record == nullptr) break;

    // The scan stops at kMaxFormulaLength, so a record without a terminator does not run on, and
    // longer text is shortened without a message.
    size_t len = 0;
    while (len < size_t(kMaxFormulaLength) && record[len] != 0) ++len;
    // Skipping blanks packs the collection: with records 0 and 2 filled and 1 empty, the formulas
    // land in slots 0 and 1.
    if (len == 0) continue;
    // The loop runs on when the collection is full, just to count: 51 filled old records fill 41
    // slots and leave dropped at 10.
    if (AnzFormel >= kCollectionSize) {
      ++dropped;
      continue;
    }
    char* slot = AlleFormeln[AnzFormel];
    std::memcpy(slot, record, len);
    slot[len] = '\0';
    ui.listAdd(hDlg, kFormulaList, slot);
    ++AnzFormel;
  }

  if (AnzFormel > 0) ui.listSelect(hDlg, kFormulaList, 0);
  if (dropped > 0)
    ui.messageBox(hDlg, "Only the first 41 formulas were loaded.", "Information", MB_OK);
  return 1;
}
