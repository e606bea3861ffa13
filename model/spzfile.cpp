// Attractor files (.spz): one attractor ("WINSPZ", 3106 bytes) followed by a record of
// 58 bytes per open view, 312 more for the context of a 3D view.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "model/atomicfile.h"
#include "model/bytes.h"
#include "model/changes.h"
#include "model/extern.h"
#include "model/filemodes.h"
#include "model/files.h"
#include "model/frontend.h"
#include "model/lifecycle.h"
#include "model/viewslot.h"

namespace {

constexpr char kMagic[] = "WINSPZ";
constexpr char kOldMagic[] = "TRVSPZ";
constexpr size_t kMagicBytes = 6;
constexpr size_t kReservedBytes = 6;  // where the context's pointer and handle once stood
constexpr char kNotSpecification[] = "Not a specification file!\n This program only speaks 'Tarvol'!";

struct ViewRecord {
  uint16_t wType = 0;
  double dVarMin = 0, dVarMax = 0, dConMin = 0, dConMax = 0;
  uint16_t wCoor1 = 0, wCoor2 = 0, wCoor3 = 0, wCon = 0;
  uint32_t dwUF = 0, dwNumPoints = 0;
  uint16_t wMode = 0;
  three context{};  // 3D views only
};

// Everything a file holds, read and checked before any table is touched.
struct SpzContents {
  char formel[kMaxFormulas][kFormulaField] = {};
  uint16_t wDimension = 0;
  value list[kListCells] = {};
  uint16_t wNumStart = 0, wActStart = 0;
  double dStart[kMaxStarts * kCoords] = {};
  char name[kNameField] = {};
  int16_t wActWindow = -1;
  std::vector<ViewRecord> views;
};

enum class Decoded { kOk, kOldMagic, kOtherMagic, kDamaged };

void ReadThree(ByteReader& r, three& t) {
  for (double& d : t.Matrix) d = r.f64();
  for (double& d : t.PMatrix) d = r.f64();
  t.transx = r.f64();
  t.transy = r.f64();
  t.transz = r.f64();
  t.zoom = r.f64();
  t.x = r.f64();
  t.y = r.f64();
  t.z = r.f64();
}


// A text field: the text up to its terminator, zero-filled to the field's size.
void WriteText(ByteWriter& w, const char* text, size_t field) {
  const size_t len = strnlen(text, field - 1);
  w.raw(text, len);
  w.zeros(field - len);
}

bool ValidCoordinate(uint16_t c) { return c < kCoords; }

// Reads one view record; false when it is cut short or holds a value that would
// index outside the tables.
bool ReadView(ByteReader& r, ViewRecord& v) {
  v.wType = r.u16();
  r.skip(kReservedBytes);
  v.dVarMin = r.f64();
  v.dVarMax = r.f64();
  v.dConMin = r.f64();
  v.dConMax = r.f64();
  v.wCoor1 = r.u16();
  v.wCoor2 = r.u16();
  v.wCoor3 = r.u16();
  v.wCon = r.u16();
  v.dwUF = r.u32();
  v.dwNumPoints = r.u32();
  v.wMode = r.u16();
  if (r.cutShort() || v.wType > kView3D) return false;
  if (!ValidCoordinate(v.wCoor1) || !ValidCoordinate(v.wCoor2) || !ValidCoordinate(v.wCoor3))
    return false;
  if (v.wType == kViewBifurcation && (v.wCon < 'a' || v.wCon > 'z')) return false;
  if (v.wType == kView3D) ReadThree(r, v.context);
  return !r.cutShort();
}

Decoded Decode(std::span<const uint8_t> bytes, SpzContents& s) {
  if (bytes.size() < kMagicBytes || std::memcmp(bytes.data(), kMagic, kMagicBytes) != 0) {
    if (bytes.size() >= kMagicBytes && std::memcmp(bytes.data(), kOldMagic, kMagicBytes) == 0)
      return Decoded::kOldMagic;
    return Decoded::kOtherMagic;
  }
  ByteReader r(bytes.subspan(kMagicBytes));
  for (auto& f : s.formel) {
    r.raw(f, kFormulaField);
    f[kFormulaField - 1] = '\0';
  }
  s.wDimension = r.u16();
  for (value& c : s.list) {
    c.bExist = r.u8();
    c.dValue = r.f64();
  }
  s.wNumStart = r.u16();
  s.wActStart = r.u16();
  for (double& d : s.dStart) d = r.f64();
  r.raw(s.name, kNameField);
  s.name[kNameField - 1] = '\0';
  s.wActWindow = r.i16();
  if (r.cutShort()) return Decoded::kDamaged;
  if (s.wDimension < 1 || s.wDimension > kMaxFormulas) return Decoded::kDamaged;
  if (s.wNumStart >= kMaxStarts || s.wActStart > s.wNumStart) return Decoded::kDamaged;

  // Bytes after the fifth view carry nothing the program could use.
  while (r.remaining() > 0 && s.views.size() < size_t(kMaxViews)) {
    ViewRecord v;
    if (!ReadView(r, v)) return Decoded::kDamaged;
    s.views.push_back(v);
  }
  return Decoded::kOk;
}

void FillView(uint16_t wAttr, const ViewRecord& rec, ViewState& v) {
  NoteModelChange();
  v.wType = rec.wType;
  v.wCoor1 = rec.wCoor1;
  v.wCoor2 = rec.wCoor2;
  v.wCoor3 = rec.wCoor3;
  v.wCon = rec.wCon;
  v.dwUF = rec.dwUF;
  v.dwNumPoints = rec.dwNumPoints;
  v.wMode = rec.wMode;
  representation& r = Attractor[wAttr].repr[v.wWin];
  r.dVarMin = rec.dVarMin;
  r.dVarMax = rec.dVarMax;
  r.dConMin = rec.dConMin;
  r.dConMax = rec.dConMax;
  if (rec.wType == kView3D && r.lpThree) {
    // Copied member by member: the file's record, not the struct's layout.
    three& t = *r.lpThree;
    std::copy(std::begin(rec.context.Matrix), std::end(rec.context.Matrix), t.Matrix);
    std::copy(std::begin(rec.context.PMatrix), std::end(rec.context.PMatrix), t.PMatrix);
    t.transx = rec.context.transx;
    t.transy = rec.context.transy;
    t.transz = rec.context.transz;
    t.zoom = rec.context.zoom;
    t.x = rec.context.x;
    t.y = rec.context.y;
    t.z = rec.context.z;
  }
}

void Apply(uint16_t wAttr, const SpzContents& s) {
  attraktor& a = Attractor[wAttr];
  for (int i = 0; i < kMaxFormulas; ++i) {
    // Only the first wDimension fields are formulas; the others stay empty.
    if (i < s.wDimension)
      std::memcpy(a.formel[i], s.formel[i], kFormulaField);
    else
      std::memset(a.formel[i], 0, kFormulaField);
  }
  a.wDimension = s.wDimension;
  if (a.hVarConstList) {
    LPVARCONSTLIST cells = VarConstCells(a.hVarConstList);
    for (int c = 0; c < kListCells; ++c) cells[c] = s.list[c];
  }
  a.wNumStart = s.wNumStart;
  a.wActStart = s.wActStart;
  std::copy(std::begin(s.dStart), std::end(s.dStart), a.dStart);
  std::memcpy(a.name, s.name, kNameField);
  a.wActWindow = s.wActWindow;
}

std::vector<uint8_t> Encode(const attraktor& a) {
  std::vector<uint8_t> bytes;
  bytes.reserve(kSpzHeaderBytes + kMaxViews * (kSpzViewBytes + kThreeBytes));
  ByteWriter w(bytes);
  w.raw(kMagic, kMagicBytes);
  WriteSpzAttractor(w, a);
  for (int s = 0; s < kMaxViews; ++s) {
    if (a.hWindowHandle[s] == 0) continue;
    const ViewState* v = UI().viewState(a.hWindowHandle[s]);
    if (v == nullptr || v->wType > kView3D) continue;
    WriteSpzView(w, *v, a.repr[s]);
  }
  return bytes;
}

}  // namespace

void WriteSpzAttractor(ByteWriter& w, const attraktor& a) {
  for (int i = 0; i < kMaxFormulas; ++i) {
    if (i < a.wDimension)
      WriteText(w, a.formel[i], kFormulaField);
    else
      w.zeros(kFormulaField);
  }
  w.u16(a.wDimension);
  const LPVARCONSTLIST cells = a.hVarConstList ? VarConstCells(a.hVarConstList) : nullptr;
  for (int c = 0; c < kListCells; ++c) {
    w.u8(cells ? cells[c].bExist : 0);
    w.f64(cells ? cells[c].dValue : 0.0);
  }
  w.u16(a.wNumStart);
  w.u16(a.wActStart);
  for (double d : a.dStart) w.f64(d);
  WriteText(w, a.name, kNameField);
  w.i16(a.wActWindow);
}

void WriteSpzView(ByteWriter& w, const ViewState& v, const representation& r) {
  w.u16(v.wType);
  w.zeros(kReservedBytes);
  w.f64(r.dVarMin);
  w.f64(r.dVarMax);
  w.f64(r.dConMin);
  w.f64(r.dConMax);
  w.u16(v.wCoor1);
  w.u16(v.wCoor2);
  w.u16(v.wCoor3);
  w.u16(v.wCon);
  w.u32(v.dwUF);
  w.u32(v.dwNumPoints);
  w.u16(v.wMode);
  if (v.wType == kView3D) {
    const three* t = r.lpThree ? r.lpThree : (r.h3DContext ? ThreeCells(r.h3DContext) : nullptr);
    WriteThree(w, t ? *t : three{});
  }
}

void WriteThree(ByteWriter& w, const three& t) {
  for (double d : t.Matrix) w.f64(d);
  for (double d : t.PMatrix) w.f64(d);
  w.f64(t.transx);
  w.f64(t.transy);
  w.f64(t.transz);
  w.f64(t.zoom);
  w.f64(t.x);
  w.f64(t.y);
  w.f64(t.z);
}

uint16_t SaveSpecificationFile(HWND hDlg, uint16_t wAttr, const char* lpFile, int16_t bSaveAs) {
  Frontend& ui = UI();
  // The frame hands over ActAttraktor unchecked, -1 included.
  if (wAttr >= kMaxAttractors || Attractor[wAttr].bUsed != kSlotInUse) {
    ui.messageBox(hwndFrame, "No attractor!", "ERROR", MB_OK);
    return 0;
  }
  std::string path;
  if (lpFile && lpFile[0] && bSaveAs == 0) {
    path.assign(lpFile, strnlen(lpFile, kPathField));
  } else {
    path = ui.saveFileName(hDlg, FileDialog{"Save Attractor", "Specification (SPZ)", "*.spz",
                                            OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST});
    if (path.empty()) return 0;
  }
  const std::vector<uint8_t> bytes = Encode(Attractor[wAttr]);
  if (!ReplaceFileAtomically(path, bytes)) {
    ui.messageBox(hDlg, "Unable to save file!", "Error", MB_OK);
    return 0;
  }
  return 1;
}

namespace {

// Steps 2 onward of a load: a new slot, then the file, read here unless the
// caller has read it already (given).
uint16_t LoadIntoNewSlot(const std::string& path, const std::span<const uint8_t>* given) {
  Frontend& ui = UI();
  const int16_t previous = ActAttraktor;
  if (!NewAttractor(1)) return 0;
  const uint16_t slot = uint16_t(ActAttraktor);

  // Gives the slot back. Closing it activates the lowest-numbered open attractor;
  // the one active before is made active again, since its view stays the active
  // one and the menu's commands must go on acting on what the user looks at.
  // The new slot never had a menu entry: with the attractor active before set back
  // first, the activations move the check mark between real entries only.
  const auto refuse = [&](const char* text) -> uint16_t {
    if (text) ui.messageBox(hwndFrame, text, "Information", MB_OK);
    ActAttraktor = previous;
    CloseAttractor(slot);
    if (AttractorInUse(previous))
      ActivateAttractor(uint16_t(previous));
    return 0;
  };

  if (path.empty()) return refuse(nullptr);
  std::vector<uint8_t> read;
  std::span<const uint8_t> bytes;
  if (given) {
    bytes = given->first(std::min(given->size(), size_t(kSpzLongestBytes)));
  } else {
    if (!ReadWholeFile(path, read, kSpzLongestBytes)) return refuse(nullptr);
    bytes = read;
  }
  auto contents = std::make_unique<SpzContents>();
  switch (Decode(bytes, *contents)) {
    case Decoded::kOk:
      break;
    case Decoded::kOldMagic:
      return refuse("Old TRV format not yet supported!");
    case Decoded::kOtherMagic:
    case Decoded::kDamaged:
      return refuse(kNotSpecification);
  }

  Apply(slot, *contents);
  ReparseFormulas(slot);
  attraktor& a = Attractor[slot];
  // A path that does not fit is not kept, so Save asks instead of writing elsewhere.
  if (path.size() < sizeof a.FileName)
    std::memcpy(a.FileName, path.c_str(), path.size() + 1);
  else
    a.FileName[0] = '\0';

  for (const ViewRecord& rec : contents->views) {
    // A refused view (its message is the frame's) leaves its record unused; the
    // next view takes the next free slot.
    const HWND h = NewView(rec.wType, /*bifurcationStart=*/false);
    if (h == 0) continue;
    ViewState* v = ui.viewState(h);
    if (v == nullptr || v->wWin >= kMaxViews) continue;
    FillView(slot, rec, *v);
    if (hCentralDlg != 0) UpdateXDlg(slot, v->wWin);
  }
  // The stored active view only counts when it names a view that is open now.
  if (a.wActWindow < 0 || a.wActWindow >= kMaxViews || a.hWindowHandle[a.wActWindow] == 0)
    a.wActWindow = -1;

  InitNewAttractor(slot);
  return 1;
}

}  // namespace

uint16_t LoadSpecificationFile(HWND hDlg) {
  const std::string path = UI().openFileName(
      hDlg, FileDialog{"Load Attractor", "Attractor", "*.spz",
                       OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST});
  return LoadIntoNewSlot(path, nullptr);
}

uint16_t LoadSpecificationData(const std::string& path, std::span<const uint8_t> bytes) {
  return LoadIntoNewSlot(path, &bytes);
}
