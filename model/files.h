// The formula files (.for, mode 0) and specification files (.spz, mode 1).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "model/viewrecord.h"
#include "model/wglobal.h"

class ByteWriter;

enum : int16_t { kFileFormulas = 0, kFileSpecification = 1 };

// Mode 0: asks for a .for file and replaces the collection, refilling list 301 of
// hDlg. Mode 1: asks for a .spz file and loads it into a new attractor with its
// views. Result as the callers expect it: 1 once a file was opened (mode 0) or
// loaded (mode 1); other modes do nothing and return 1.
uint16_t LOADFILE(HWND hDlg, int16_t mode);
// Mode 0: asks for a name and writes the collection. Mode 1: writes attractor wAttr
// to lpFile (Save, bSaveAs 0, when lpFile is not empty) or to a name asked for.
// 1 when written. A save goes to a temporary file that replaces the target only
// when complete, so a failed save leaves the old file as it was.
uint16_t SAVEFILE(HWND hDlg, int16_t mode, uint16_t wAttr, char* lpFile, int16_t bSaveAs);

// LOADFILE after its open dialog, for a file the caller has read already (from a
// pipe, say): path is the name it came from, shown in messages and kept as the
// attractor's FileName. The same messages and results as LOADFILE.
uint16_t LoadFormulaData(HWND hDlg, const std::string& path, std::span<const uint8_t> bytes);
uint16_t LoadSpecificationData(const std::string& path, std::span<const uint8_t> bytes);

// Sizes of the formats.
inline constexpr int kForFileBytes = 6 + 41 * 128;  // 5254
inline constexpr int kSpzHeaderBytes = 3106;
inline constexpr int kSpzViewBytes = 58;
// The most of a file that loading looks at; whatever follows means nothing.
inline constexpr int kSpzLongestBytes = kSpzHeaderBytes + kMaxViews * (kSpzViewBytes + kThreeBytes);
inline constexpr int kForLongestBytes = 6 + 51 * 200;  // the older format

// The records of a .spz as its writer writes them: the attractor (all after the
// magic, kSpzHeaderBytes - 6 bytes) and one view (kSpzViewBytes, a 3D view's
// context after it). A split job's hash is taken over these same bytes.
void WriteSpzAttractor(ByteWriter& w, const attraktor& a);
void WriteSpzView(ByteWriter& w, const ViewState& v, const representation& r);
