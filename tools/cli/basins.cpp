// tarvol-cli render --basins: the basins of attraction of a 2D view's map over the
// view's region, as a picture, and the attractors found with their basins' shares.
#include "engine/basins.h"

#include <QImage>
#include <QJsonDocument>
#include <cstdio>
#include <new>
#include <string>

#include "engine/lyapunov.h"
#include "model/extern.h"
#include "model/lifecycle.h"
#include "tools/cli/bandjob.h"
#include "tools/cli/commands.h"
#include "tools/cli/section.h"
#include "tools/cli/input.h"
#include "tools/cli/json.h"
#include "tools/cli/options.h"
#include "tools/cli/output.h"
#include "model/bytes.h"
#include "engine/share.h"
#include "tools/cli/partkinds.h"
#include "tools/cli/parts.h"
#include "tools/cli/progress.h"
#include "tools/cli/session.h"
#include "tools/cli/threads.h"
#include "view/iterate.h"
#include "view/viewstate.h"

namespace {

// Not complete by itself: Syntax() adds the integrator options and --part. The ranges and defaults
// named in these texts are repeated in RunBasins, so a change to one needs the other.
const CommandSyntax kBaseSyntax = {
    "render",
    "--basins FILE.spz|- [--view N] [--grid WxH] [--steps N] [--out FILE|-] [--part I/N]\n"
    "                         [--section COORD=VALUE[,DIR] [--step H] [--integrator NAME]]",
    "Draws the basins of attraction of a map of two coordinates over a 2D view's\n"
    "region: each pixel's start point (the view's two coordinates there) is stepped\n"
    "until its orbit settles on an attractor or diverges. Each attractor has its own\n"
    "hue, bright where the orbit arrives at once and darker the longer it takes;\n"
    "diverged black; undecided within --steps grey. For a flow, --section gives the\n"
    "map: its Poincare map on the plane COORD=VALUE, over the 2D view's two\n"
    "coordinates (neither of them COORD) in its region, each start point on the\n"
    "plane (COORD at VALUE, any further coordinate at start point 0's value) and\n"
    "each step its orbit's next crossing; an orbit that does not cross again within\n"
    "10000 integration steps has left the section (no return, dark blue). Prints\n"
    "one JSON object:\n"
    "  attractors  each with a point on it, the fine cells it covers and its\n"
    "              basin's fraction of the grid\n"
    "  diverged, undecided   the fractions of the grid (a section's also noReturn)\n"
    "  grid, steps           what was computed",
    "The attractors come from a survey of orbits from a 32 x 32 grid over the region\n"
    "(docs/ORBITS.md). The picture's format follows the extension of --out (default:\n"
    "FILE with .spz replaced by -basins.png). A run that takes more than a second\n"
    "shows its progress on a terminal; Ctrl+C stops it and writes nothing.\n"
    "\n"
    "Exit status: 0 written, 1 bad file or failed write, 2 bad usage, 130\n"
    "interrupted.\n",
    {
        {QStringLiteral("basins"), QStringLiteral("Draws the basins.")},
        {QStringLiteral("view"),
         QStringLiteral("The 2D view, numbered from 0 in the order of the file's records "
                        "(default: the first 2D view)."),
         QStringLiteral("N")},
        {QStringLiteral("grid"),
         QStringLiteral("The start points across and up, the picture's size (default: the "
                        "view's size)."),
         QStringLiteral("WxH")},
        {QStringLiteral("steps"),
         QStringLiteral("The most steps of one start point (a section's: crossings), 1 to "
                        "65535 (default 1000)."),
         QStringLiteral("N")},
        {QStringLiteral("section"),
         QStringLiteral("A flow's section plane: a variable's letter (or c0, c1, ...), its "
                        "value, and the crossings that count: up, down or both (default)."),
         QStringLiteral("COORD=VALUE[,DIR]")},
        {QStringLiteral("step"),
         QStringLiteral("The flow's integration step (default 0.1)."), QStringLiteral("H")},
        {QStringLiteral("out"), QStringLiteral("The picture; - for standard output."),
         QStringLiteral("FILE")},
    },
    {},
    1,
    1,
    QStringLiteral("FILE.spz"),
    QStringLiteral("The specification file; - reads it from standard input."),
};

CommandSyntax Syntax() {
  CommandSyntax s = kBaseSyntax;
  for (const QCommandLineOption& o : IntegratorOptionList()) s.options.push_back(o);
  s.options.push_back(PartOption(
      "Computes part I (from 0) of N, the I-th band of rows, into the partial file --out, "
      "for 'tarvol-cli merge' (the attractors' survey is every part's own, so the parts "
      "number them alike)."));
  return s;
}

}  // namespace

// Works from cheap checks to costly ones: the options, then the file and its view, then the job,
// and only then the survey and the rows. A part ends by writing its band; a whole run goes on to
// the picture and the JSON.
int RunBasins(const std::vector<std::string>& args) {
  const CommandSyntax syntax = Syntax();
  CommandLine line(syntax);
  if (int e = line.parse(args)) return e;
  if (line.helpShown()) return kExitOk;
  PartSpec part;
  if (int e = ReadPartOption(line, part)) return e;
  if (part.given)
    if (int e = CheckPartOut(line)) return e;
  uint64_t view = 0, steps = 1000;
  if (line.isSet("view") && !ParseCount(line.value("view"), 0, 65535, view))
    return line.usage("bad --view '%s' (0 or more)", line.value("view").c_str());
  if (line.isSet("steps") && !ParseCount(line.value("steps"), 1, 65535, steps))
    return line.usage("bad --steps '%s' (1 to 65535)", line.value("steps").c_str());
  // Zero marks a grid that was not given, which works because a given size is at least 1 each way.
  // The view's own size then takes its place in the job.
  uint16_t gw = 0, gh = 0;
  if (line.isSet("grid") && !ParseSize(line.value("grid"), gw, gh))
    return line.usage("bad --grid '%s' (WxH, each 1 to 32767)", line.value("grid").c_str());
  const bool sectioned = line.isSet("section");
  // Refused rather than ignored, since without a section no flow is integrated and the option
  // would have no effect.
  if (!sectioned)
    for (const char* flowOnly : {"step", "integrator", "tolerance"})
      if (line.isSet(flowOnly))
        return line.usage("--%s goes with --section (a flow's basins)", flowOnly);
  // Parsed straight into the global dIteration, which the section's job reads further down.
  if (line.isSet("step") && !ParseTimeStep(line.value("step"), dIteration))
    return line.usage("bad --step '%s' (a decimal number above 0)", line.value("step").c_str());
  if (int e = ReadIntegratorOptions(line)) return e;
  const std::string path = line.positional()[0];
  std::string out;
  if (int e = PictureTarget(line, path, "-basins", out)) return e;
  // A part writes a partial file instead of a picture, so the extension of its target need not
  // name a picture format.
  if (!part.given)
    if (int e = RefuseUnknownPictureFormat(line, out)) return e;

  Input in;
  if (!ReadInput(path, in)) return kExitBadInput;
  const int attr = LoadSpecification(in);
  if (attr < 0) return kExitBadInput;
  const uint16_t a = uint16_t(attr);
  attraktor& at = Attractor[a];
  // A negative index asks MappedView for the first 2D view, while --view 0 insists on view 0 and
  // fails if that is of another type.
  const long index = line.isSet("view") ? long(view) : -1;
  const ViewState* mapped = MappedView(a, index, kView2D, "2D", in.name);
  if (!mapped) return kExitBadInput;
  const ViewState& v = *mapped;
  // A flow is told by the second character of its first formula: x'=... has an apostrophe there,
  // x=... does not.
  const bool flow = at.formel[0][1] == '\'';
  BasinJob job;
  if (sectioned) {
    // The section's own checks: a flow, the plane off the view's two axes.
    SectionOptions so;
    so.section = true;
    so.sectionText = line.value("section");
    if (!ResolveSection(so, v, job.section)) return kExitBadInput;
    // The plane fixes one coordinate and the picture needs two more. A flow of two coordinates
    // would leave only one for the axes.
    if (CoordCount(at) < 3) {
      Error("%s: a section of a flow of %d coordinates leaves too few for a plane's basins",
            in.name.c_str(), CoordCount(at));
      return kExitBadInput;
    }
  } else if (CoordCount(at) != 2 || flow) {
    Error("%s: basins are drawn for maps of two coordinates (this has %d%s)%s", in.name.c_str(),
          CoordCount(at), flow ? ", a flow" : "",
          flow ? "; a flow's, on a plane, with --section COORD=VALUE" : "");
    return kExitBadInput;
  }
  // Tested before the computation, so that a long run is not spent on a target that will be
  // refused.
  if (IsInputFile(in, out)) {
    FileError(out, "is the input file; it is not written over");
    return kExitUsage;
  }

  // The lock is held only while the step is built from the attractor, not during the computation.
  // The step stays a local of the whole function because job.source is taken from it and used
  // until the rows are done.
  LockAttractor(a);
  const OwnedStep step(AttractorSource(at));
  UnlockAttractor(a);
  job.source = step.Source();
  const representation& r = at.repr[v.wWin];
  // The region is copied as stored, with dVarMin the value of the top row. So ymin can be the
  // larger one, as in a new 2D view with 1.2 and -0.5.
  job.xmin = r.dConMin;
  job.xmax = r.dConMax;
  job.ymin = r.dVarMin;
  job.ymax = r.dVarMax;
  if (sectioned) {
    job.ax = Coord(v.wCoor1);
    job.ay = Coord(v.wCoor2);
    job.dt = dIteration;
    // Coordinates that are neither on an axis nor the section's take their values from here, up to
    // 16 of them.
    for (int i = 0; i < CoordCount(at) && i < 16; ++i) job.start[i] = at.dStart[i];
  } else {
    // A map has only coordinates 0 and 1, so a larger number falls back to 0 across and 1 up. The
    // pair that results is still put to BasinJobFits.
    job.ax = v.wCoor1 < 2 ? v.wCoor1 : 0;
    job.ay = v.wCoor2 < 2 ? v.wCoor2 : 1;
  }
  job.width = gw ? gw : v.widthpix;
  job.height = gh ? gh : v.heightpix;
  job.steps = uint32_t(steps);
  if (!BasinJobFits(job)) {
    Error("the 2D view of %s: its axes are not two of the map's coordinates", in.name.c_str());
    return kExitBadInput;
  }

  // A part's band of rows, or all of them.
  std::vector<uint16_t> id, time;
  // Declared outside the callback because the picture's totals and the JSON need the attractors
  // afterwards.
  BasinSurvey survey;
  if (int e = ComputeBand("basins", job.height, part, job.width, job.height,
                          [&](const Share& band, const std::function<bool(int)>& poll) {
                            // Done inside the callback, so that running out of memory here is also
                            // caught by ComputeBand. It gets the whole job and not the band, which
                            // is why separate parts number the attractors alike.
                            survey = SurveyAttractors(job, CliThreads());
                            return BasinRows(job, survey, int(band.begin), int(band.end), id,
                                             time, CliThreads(), poll);
                          }))
    return e;
  if (part.given) {
    std::vector<uint8_t> options, payload;
    // These bytes go into the job's hash, so their order and widths matter. The size is included
    // because --grid can make it differ from the view's.
    ByteWriter w(options);
    w.u16(job.width);
    w.u16(job.height);
    w.u32(job.steps);
    if (sectioned) {
      // Maps keep the hash they always had; a section adds its plane and reach.
      w.u8(uint8_t(job.section.coord));
      w.f64(job.section.value);
      w.u8(uint8_t(job.section.direction));
      w.u64(job.returnSteps);
    }
    // Each cell becomes its id followed by its time, two 16-bit values, row by row from the band's
    // first. Ten rows of 320 cells make 3200 pairs, or 12800 bytes.
    ByteWriter data(payload);
    for (size_t k = 0; k < id.size(); ++k) {
      data.u16(id[k]);
      data.u16(time[k]);
    }
    return WriteBandPart(out, PartKind::kBasins, v, part, job.width, job.height, options,
                         std::move(payload));
  }
  // From here on the band was the whole grid, so id and time hold one entry for every pixel.
  QImage image(job.width, job.height, QImage::Format_RGB32);
  // QImage reports a failed allocation by being null, not by throwing.
  if (image.isNull()) {
    Error("%s", NoPictureReason(job.width, job.height).c_str());
    return kExitBadInput;
  }
  std::vector<uint64_t> count(survey.attractors.size(), 0);
  uint64_t diverged = 0, undecided = 0, left = 0;
  for (int y = 0; y < job.height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
    for (int x = 0; x < job.width; ++x) {
      // Cells lie row after row: x = 5, y = 2 in a grid 320 wide is entry 645.
      const size_t k = size_t(y) * job.width + size_t(x);
      row[x] = 0xff000000u | BasinColour(id[k], time[k]);
      // The special ids must be sorted out first, because the last branch uses the id as an index
      // into count, which has one entry per attractor found.
      if (id[k] == kBasinDiverged) ++diverged;
      else if (id[k] == kBasinUndecided) ++undecided;
      else if (id[k] == kBasinNoReturn) ++left;
      else ++count[id[k]];
    }
  }
  std::string reason;
  // Written before the JSON, so a failed write prints no result.
  if (!WriteImage(image, out, reason)) {
    FileError(out, "cannot write: %s", reason.c_str());
    return kExitBadInput;
  }
  // The fractions are taken of the whole grid, undecided cells included. On 300 x 200, 15000 cells
  // give 0.25.
  const double total = double(job.width) * job.height;
  QJsonObject o;
  QJsonArray attractors;
  for (size_t k = 0; k < survey.attractors.size(); ++k) {
    QJsonObject j;
    j[QStringLiteral("point")] = QJsonArray{JsonReal(survey.attractors[k].x), JsonReal(survey.attractors[k].y)};
    // This count comes from the survey, whereas the fraction comes from the pixels counted above.
    j[QStringLiteral("cells")] = qint64(survey.attractors[k].cells);
    j[QStringLiteral("fraction")] = JsonReal(double(count[k]) / total);
    attractors.append(j);
  }
  o[QStringLiteral("attractors")] = attractors;
  o[QStringLiteral("diverged")] = JsonReal(double(diverged) / total);
  o[QStringLiteral("undecided")] = JsonReal(double(undecided) / total);
  // Left out for a plain map, where no crossing is awaited.
  if (sectioned) o[QStringLiteral("noReturn")] = JsonReal(double(left) / total);
  o[QStringLiteral("grid")] = QJsonArray{int(job.width), int(job.height)};
  o[QStringLiteral("steps")] = qint64(steps);
  // The picture may be on standard output: the JSON then goes to standard error.
  if (out == "-") {
    std::fprintf(stderr, "%s\n", QJsonDocument(o).toJson(QJsonDocument::Compact).constData());
    return kExitOk;
  }
  PrintJson(o, false);
  return kExitOk;
}
