// --section and --record of render and points: a flow's Poincare section drawn
// (or listed) in place of its orbits, and a flow's bifurcation view that records
// section crossings or maxima in place of every step (engine/section.h).
#pragma once

#include <QCommandLineOption>
#include <string>
#include <vector>

#include "engine/section.h"
#include "tools/cli/render.h"

class CommandLine;

struct SectionOptions {
  bool section = false, record = false;
  std::string sectionText, recordText;
};
std::vector<QCommandLineOption> SectionOptionList();
// Reads them (their coordinates are checked against the file later); kExitOk or
// kExitUsage after the message.
int ReadSectionOptions(const CommandLine& line, SectionOptions& out);
// The record of view v of its attractor: the section for a 2D or 3D view, the
// record for a bifurcation view; kind kEvery when neither applies. False after
// the message when they do not fit the view (a map, a view of the section's own
// coordinate, --section on a bifurcation view, --record on a 2D or 3D view).
bool ResolveSection(const SectionOptions& o, const ViewState& v, FlowRecord& out);

// The crossings of every orbit of a 2D or 3D view, as points in the orbits'
// colours by the view's mapping, on a white picture; with density given (its
// counted steps shared by the view's start points after its transient, into the
// cells of a density run of the view at its supersampling), their density
// through its colour map instead.
struct DensityOptions;
RunEnd DrawSection(ViewState& v, QImage& image, const FlowRecord& r, Progress& progress,
                   const DensityOptions* density = nullptr);
