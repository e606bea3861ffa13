// tarvol-cli render --lyapunov-map: the largest Lyapunov exponent over a
// bifurcation view's constant range and a second constant's, as a picture.
#include "engine/lyapmap.h"

#include <QImage>
#include <algorithm>
#include <new>
#include <string>

#include "model/bytes.h"
#include "model/extern.h"
#include "model/lifecycle.h"
#include "tools/cli/bandjob.h"
#include "tools/cli/commands.h"
#include "tools/cli/input.h"
#include "tools/cli/lyapmap.h"
#include "tools/cli/options.h"
#include "tools/cli/output.h"
#include "tools/cli/partkinds.h"
#include "tools/cli/parts.h"
#include "tools/cli/progress.h"
#include "tools/cli/session.h"
#include "tools/cli/threads.h"
#include "view/iterate.h"
#include "engine/lyapunov.h"
#include "engine/share.h"
#include "view/viewstate.h"

namespace {

// The option list is left empty here; Syntax() fills it in a copy.
const CommandSyntax kSyntax = {
    "render",
    "--lyapunov-map --con2 C --range2 MIN,MAX FILE.spz|- [--view N] [--size WxH]\n"
    "                         [--steps N] [--step H] [--out FILE|-]",
    "Maps the largest Lyapunov exponent of a bifurcation view: across, the view's\n"
    "swept constant over its range, one value per column as the sweep sets them;\n"
    "up, the constant --con2 from MIN (bottom) to MAX (top). Every pixel's orbit\n"
    "starts from start point 0, runs the view's UF steps, then --steps measured steps.\n"
    "Colours: negative exponents (a point or a cycle) white to blue, 0 white,\n"
    "positive (chaos) white to yellow to red, each sign full at the 98th percentile\n"
    "of its magnitudes in the picture; orbits that leave the finite numbers black.",
    "The picture's format follows the extension of --out (default: FILE with .spz\n"
    "replaced by -lyapunov.png), as for render. A map that takes more than a second\n"
    "shows its progress on a terminal; Ctrl+C stops it and writes nothing.\n"
    "\n"
    "Exit status: 0 written, 1 bad file or failed write, 2 bad usage, 130\n"
    "interrupted (Ctrl+C, SIGTERM or SIGHUP: only whole results are written).\n",
    {},
    {},
    1,
    1,
    QStringLiteral("FILE.spz"),
    QStringLiteral("The specification file; - reads it from standard input."),
};

// Builds the map's options from those shared by the runs: the view's text is replaced, the fit is
// taken out, and the map's own are added at the end.
CommandSyntax Syntax() {
  CommandSyntax s = kSyntax;
  s.options = RunOptionList();
  // The view option is found by its place, so RunOptionList() has to keep it first; another option
  // there would get this text.
  s.options[0].setDescription(
      QStringLiteral("The bifurcation view, numbered from 0 in the order of the file's "
                     "records (default: the first bifurcation view)."));
  // A fit has no meaning here.
  s.options.erase(std::remove_if(s.options.begin(), s.options.end(),
                                 [](const QCommandLineOption& o) {
                                   // Compared with the option's first name only, so "fit" has to
                                   // stay the first of its names.
                                   return o.names().constFirst() == QLatin1String("fit");
                                 }),
                  s.options.end());
  s.options.push_back({QStringLiteral("lyapunov-map"), QStringLiteral("Makes the map.")});
  s.options.push_back({QStringLiteral("con2"),
                       QStringLiteral("The constant on the vertical axis, a letter."),
                       QStringLiteral("C")});
  s.options.push_back({QStringLiteral("range2"), QStringLiteral("Its range, bottom to top."),
                       QStringLiteral("MIN,MAX")});
  s.options.push_back({QStringLiteral("steps"),
                       QStringLiteral("Steps measured per pixel (default: the view's points, "
                                      "at least 1)."),
                       QStringLiteral("N")});
  s.options.push_back({QStringLiteral("out"), QStringLiteral("The picture; - for standard output."),
                       QStringLiteral("FILE")});
  s.options.push_back(PartOption(
      "Computes part I (from 0) of N, the I-th band of columns, into the partial file "
      "--out, for 'tarvol-cli merge'."));
  return s;
}

}  // namespace

// Draws a whole map's values into a new picture. values needs exactly one number per pixel; a
// wrong count is refused with the same reason as a picture that cannot be made, before
// DrawLyapunovMap reads any of them.
bool LyapunovMapImage(const std::vector<double>& values, uint16_t width, uint16_t height,
                      QImage& image, std::string& reason) {
  image = QImage(width, height, QImage::Format_RGB32);
  if (image.isNull() || values.size() != size_t(width) * height) {
    reason = NoPictureReason(width, height);
    return false;
  }
  // The stride is counted in pixels, and a line of the image has four bytes for each.
  DrawLyapunovMap(values, width, height, reinterpret_cast<uint32_t*>(image.bits()),
                  size_t(image.bytesPerLine()) / 4);
  return true;
}

// Checks run from cheap to dear: first the options that can be judged alone, then those that need
// the loaded file, and only then the computation. A usage mistake therefore ends before the input
// is read or any orbit is run.
int RunLyapunovMap(const std::vector<std::string>& args) {
  const CommandSyntax syntax = Syntax();
  CommandLine line(syntax);
  if (int e = line.parse(args)) return e;
  if (line.helpShown()) return kExitOk;
  RunOptions run;
  if (int e = ReadRunOptions(line, run)) return e;
  PartSpec part;
  if (int e = ReadPartOption(line, part)) return e;
  if (part.given)
    if (int e = CheckPartOut(line)) return e;
  const std::string con2 = line.value("con2");
  if (!line.isSet("con2")) return line.usage("--lyapunov-map needs --con2 C");
  if (con2.size() != 1 || con2[0] < 'a' || con2[0] > 'z')
    return line.usage("bad --con2 '%s' (a letter a to z)", con2.c_str());
  std::vector<double> range;
  if (!line.isSet("range2")) return line.usage("--lyapunov-map needs --range2 MIN,MAX");
  if (!ParseDecimals(line.value("range2"), range) || range.size() != 2)
    return line.usage("bad --range2 '%s' (MIN,MAX, decimal numbers)", line.value("range2").c_str());
  // Only equal limits are refused. With MIN above MAX the map is still made, and con2 falls from
  // bottom to top.
  if (range[0] == range[1])
    return line.usage("--range2 '%s' is empty", line.value("range2").c_str());
  uint64_t steps = 0;
  const bool stepsGiven = line.isSet("steps");
  if (stepsGiven && !ParseCount(line.value("steps"), 1, UINT32_MAX, steps))
    return line.usage("bad --steps '%s' (1 to 4294967295)", line.value("steps").c_str());
  const std::string path = line.positional()[0];
  std::string out;
  if (int e = PictureTarget(line, path, "-lyapunov", out)) return e;
  // A part is written as a partial file, not a picture, so its name is not tested for a picture
  // format.
  if (!part.given)
    if (int e = RefuseUnknownPictureFormat(line, out)) return e;

  Input in;
  if (!ReadInput(path, in)) return kExitBadInput;
  // The size is set before the load, because the map's width and height are read below from the
  // loaded view.
  Cli().viewWidth = run.width;
  Cli().viewHeight = run.height;
  ApplyFlowSettings(run);
  const int attr = LoadSpecification(in);
  if (attr < 0) return kExitBadInput;
  const uint16_t a = uint16_t(attr);
  const ViewState* mapped = MappedView(a, run.view, kViewBifurcation, "bifurcation", in.name);
  if (!mapped) return kExitBadInput;
  const ViewState& v = *mapped;
  attraktor& at = Attractor[a];
  // con2 was checked to be one letter a to z, so the index lies between 0 and 25.
  if (VarConstCells(at.hVarConstList)[con2[0] - 'a'].bExist != kCellConstant)
    return line.usage("--con2 %c: not a constant of the formulas", con2[0]);
  // The two axes need different constants: with the same one, each pixel would ask for two values
  // of it at once.
  if (v.wCon == uint16_t(con2[0]))
    return line.usage("--con2 %c is the constant the view sweeps across", con2[0]);
  // This test has to follow ReadInput, which notes the file the input came from.
  if (IsInputFile(in, out)) {
    FileError(out, "is the input file; it is not written over");
    return kExitUsage;
  }

  LockAttractor(a);
  // Made while the attractor is locked. step owns what m.source comes from, so it has to stay in
  // scope until the map is computed.
  const OwnedStep step(AttractorSource(at));
  UnlockAttractor(a);
  LyapunovMapJob m;
  m.source = step.Source();
  for (int i = 0; i < CoordCount(at); ++i) m.start[i] = at.dStart[i];
  // Constants are passed as indices, "c" as 2; -1 stands for a view whose wCon is no letter.
  m.cell1 = v.wCon >= 'a' && v.wCon <= 'z' ? v.wCon - 'a' : -1;
  m.cell2 = con2[0] - 'a';
  m.min1 = at.repr[v.wWin].dConMin;
  m.max1 = at.repr[v.wWin].dConMax;
  m.min2 = range[0];
  m.max2 = range[1];
  m.width = v.widthpix;
  m.height = v.heightpix;
  m.transient = v.dwUF;
  // With --steps 500 it is 500; without it a view of 10000 points gives 10000, and one of 0 points
  // gives 1, so at least one step is measured.
  m.steps = stepsGiven ? steps : v.dwNumPoints > 0 ? v.dwNumPoints : 1;
  m.dt = dIteration;

  // A part's band of columns, or all of them.
  std::vector<double> values;
  // m describes the whole map even for a part; only the column limits differ. A column's constant
  // therefore does not depend on how the map is split. A result other than 0 is the exit status,
  // and nothing has been written by then.
  if (int e = ComputeBand("lyapunov map", m.width, part, m.width, m.height,
                          [&](const Share& band, const std::function<bool(int)>& poll) {
                            return LyapunovMapColumns(m, int(band.begin), int(band.end), values,
                                                      CliThreads(), poll);
                          }))
    return e;
  if (part.given) {
    // The options hold what the command line adds to the view: the second constant, its range and
    // the steps. The payload holds the exponents as doubles, not colours, because the colour scale
    // rests on a percentile over the whole picture, which one band cannot know.
    std::vector<uint8_t> options, payload;
    ByteWriter w(options);
    w.u8(uint8_t(con2[0]));
    w.f64(m.min2);
    w.f64(m.max2);
    w.u64(m.steps);
    ByteWriter data(payload);
    for (double d : values) data.f64(d);
    return WriteBandPart(out, PartKind::kLyapunovMap, v, part, m.width, m.height, options,
                         std::move(payload));
  }
  std::string reason;
  QImage image;
  // Colours are chosen only here, when the values of all columns are there.
  if (!LyapunovMapImage(values, m.width, m.height, image, reason)) {
    Error("%s", reason.c_str());
    return kExitBadInput;
  }
  if (!WriteImage(image, out, reason)) {
    FileError(out, "cannot write: %s", reason.c_str());
    // A failed write shares its status with a bad input file, as the help text says.
    return kExitBadInput;
  }
  return kExitOk;
}
