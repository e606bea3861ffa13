// Jobs split across processes: --part I/N, the share of a job that part I
// computes, and the job's identity (the hash that tells whether parts belong
// together). The file that carries a part is tools/cli/tvp.h; the kinds of part
// and their merges are tools/cli/partkinds.h; how to spread the parts over a
// cluster is docs/SCALING.md.
#pragma once

#include <QCommandLineOption>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/cli/tvp.h"

class CommandLine;
struct ViewState;

// --part I/N: part I (from 0) of N. Not given: the whole job, part 0 of 1.
struct PartSpec {
  bool given = false;
  uint32_t part = 0, parts = 1;
};
// "I/N" with 0 <= I < N <= kMaxParts.
bool ParsePart(const std::string& text, PartSpec& out);
QCommandLineOption PartOption(const char* description);
// Reads --part; kExitOk or kExitUsage after the message.
int ReadPartOption(const CommandLine& line, PartSpec& out);
// A part's --out: given, a file (not -), not named as a picture. kExitOk or
// kExitUsage after the message.
int CheckPartOut(const CommandLine& line);


// The identity of a job on a view: SHA-256 over the kind, the size, the
// attractor's formulas, constants and start points, the view's settings (after
// --fit), the integration step and the kind's own options (its settings bytes
// and whatever else decides the counts). Parts of one job, on any machine, hash
// alike; the number of parts is the header's.
JobHash ViewJobHash(PartKind kind, const ViewState& v, const std::vector<uint8_t>& options);
// The identity of a job that no view describes (a search): SHA-256 over the kind
// and its bytes.
JobHash HashJob(PartKind kind, const std::vector<uint8_t>& bytes);

// The picture files' formats (by extension) that a part must not be named as.
bool NamesAPicture(const std::string& path);
