// Jobs split across processes: --part I/N, the share of a job that part I
// computes, the job's identity (the hash that tells whether parts belong
// together), and for each kind the part itself and the picture of all parts.
// The file that carries a part is tools/cli/tvp.h; how to spread the parts over
// a cluster is docs/SCALING.md.
#pragma once

#include <QCommandLineOption>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/cli/tvp.h"
#include "engine/share.h"

class CommandLine;
struct DensityOptions;
class QImage;
class Progress;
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

// The bifurcation view v's band of columns for part I of N, its pixel masks into
// out (kind, size, part and payload; the job hash is the caller's). v must be
// running (StartRun) and at column 0. False when Ctrl+C stopped it.
bool ComputeBifurcationBand(ViewState& v, const PartSpec& split, Progress& progress,
                            PartFile& out);

// render --part I/N of view k (v, loaded and fitted): computes the part (a
// bifurcation band, or with --density a share of the orbits or cell columns) and
// writes it to out. The exit status, after any message.
int RenderPart(ViewState& v, const PartSpec& split, const DensityOptions& density,
               const std::string& out, size_t k);

// Why the parts do not make one picture (empty when they do): every part of one
// job, each once. names[i] names parts[i] in the messages. On success the parts
// are put in order of their number.
std::string CheckPartsBelongTogether(std::vector<PartFile>& parts, std::vector<std::string>& names);

// Reads part file name again, payload and all, for the merge, which first checks
// every part by its header and then takes their data one at a time (so that it
// never holds more than one): false with the reason when it cannot be read or is
// no longer the part that was checked (header).
bool ReloadPart(const std::string& name, const PartFile& header, PartFile& out,
                std::string& reason);

// The picture of a complete, ordered set of parts (their headers, read back one
// by one from names), exactly as the one-process run draws it: masks put side by
// side, counts summed and tone-mapped. False with the reason when a part's data
// does not fit it.
bool MergedPicture(const std::vector<PartFile>& parts, const std::vector<std::string>& names,
                   QImage& image, std::string& reason);

// The picture files' formats (by extension) that a part must not be named as.
bool NamesAPicture(const std::string& path);
