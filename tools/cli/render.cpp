// tarvol-cli render: views of a .spz file as pictures.
#include "tools/cli/render.h"

#include <QImage>
#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "engine/orbitoverlay.h"
#include "model/extern.h"
#include "platform/imagedc.h"
#include "tools/cli/overlay.h"
#include "tools/cli/commands.h"
#include "tools/cli/bifurpart.h"
#include "tools/cli/decorate.h"
#include "tools/cli/density.h"
#include "tools/cli/densitypart.h"
#include "tools/cli/densityshade.h"
#include "tools/cli/polyline.h"
#include "tools/cli/svg.h"
#include "tools/cli/fit.h"
#include "tools/cli/frames.h"
#include "tools/cli/input.h"
#include "tools/cli/guiapp.h"
#include "tools/cli/options.h"
#include "tools/cli/output.h"
#include "tools/cli/parts.h"
#include "tools/cli/progress.h"
#include "tools/cli/section.h"
#include "tools/cli/session.h"
#include "tools/cli/threads.h"
#include "view/drawing.h"
#include "view/iterate.h"
#include "engine/orbits.h"
#include "engine/wholerun.h"
#include "engine/share.h"
#include "engine/sweep.h"
#include "view/viewstate.h"

namespace {

// The option list is left empty here because Syntax() fills it in on a copy; only the texts and
// the positional argument are fixed.
const CommandSyntax kSyntax = {
    "render",
    "FILE.spz|- [--view N] [--size WxH] [--axis] [--axes] [--fit[=justify]] [--step H]\n"
    "                         [--hash] [--density [--steps N] [--orbits K] [--gamma G]\n"
    "                         [--exposure E] [--colormap NAME] [--background COLOR]\n"
    "                         [--supersample S] [--depth 8|16] [--colorbar]\n"
    "                         [--splat KIND] [--color-by WHAT] [--shade KIND]\n"
    "                         [--stereo KIND] [--eye-angle DEG]] [--out FILE|-]",
    "Runs views of the attractor to their end, exactly as an uninterrupted run in a\n"
    "window of the given size draws them, and writes each picture as 8-bit RGB (a\n"
    "density with --depth 16 as 16-bit RGB).",
    "The picture's format follows the extension of --out: png, jpg, bmp or ppm (PNG\n"
    "without one; any other is refused). svg writes the view's drawing as vector paths\n"
    "for plotters and print: the picture's size and orientation, values at their exact\n"
    "place to 0.01 px, one group <g> per start point's colour (a bifurcation view's one\n"
    "red group), points as one path of dots (round caps 1 px across, each place once),\n"
    "lines and the last polygon as paths; at most 4194304 dots and vertices, and no\n"
    "--density (a density is pixels: png). obj and ply write a 3D view's orbits as\n"
    "polylines. With one view drawn, the picture is exactly --out; with several\n"
    "\"-N\" goes before the extension (pic.png: pic-0.png, pic-1.png, ...). --out -\n"
    "writes one PNG to standard output. A file that is the input is never written\n"
    "over; a link is followed to its file, a device or FIFO is written directly, and\n"
    "any other file is replaced only once its picture is complete.\n"
    "A run that takes more than a second shows its progress on a terminal; Ctrl+C\n"
    "stops it and writes nothing.\n"
    "\n"
    "--animate names the frames \"-0000\", \"-0001\", ... before the extension\n"
    "(after a view's \"-N\"), even a single frame, so --out - is refused with it;\n"
    "scripts/video makes a video of them.\n"
    "\n"
    "--shade and --stereo light a 3D view's --density by its depth along the view\n"
    "direction: depth fades the farther points towards the background, solid lights\n"
    "the pixels' mean depth as a surface; --stereo counts the run once for each eye,\n"
    "the view turned by -/+ half --eye-angle about its vertical axis through the\n"
    "picture's centre, and puts the two together (red-cyan glasses, or side by side\n"
    "for parallel viewing). Not for 2D or bifurcation views, nor with --part.\n"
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

// Puts the command's options together at run time, since most groups come from functions shared
// with other commands. RunRender parses with the result, so an option missing here is unknown to
// it.
CommandSyntax Syntax() {
  CommandSyntax s = kSyntax;
  s.options = RunOptionList();
  // Relies on the shared list having --view as its first entry: the text set here would land on
  // another option if that order changed.
  s.options[0].setDescription(
      QStringLiteral("The view to draw, numbered from 0 in the order of the file's records "
                     "(default: every view)."));
  for (const QCommandLineOption& o : SectionOptionList()) s.options.push_back(o);
  s.options.push_back({QStringLiteral("axis"),
                       QStringLiteral("Draws the axes of 3D views, as with the Axis box "
                                      "checked.")});
  s.options.push_back({QStringLiteral("hash"),
                       QStringLiteral("Also prints the SHA-256 of each picture's pixels, "
                                      "\"HASH  PICTURE\" (their 8-bit RGB bytes, rows from "
                                      "the top: the same on every x86-64 machine).")});
  // Listed so that --help shows it. RunRender looks for this option and for --basins in the raw
  // arguments and hands the whole command to another function before this list is used to parse.
  s.options.push_back({QStringLiteral("lyapunov-map"),
                       QStringLiteral("Maps the largest Lyapunov exponent of a bifurcation "
                                      "view instead (render --lyapunov-map --help).")});
  s.options.push_back({QStringLiteral("overlay-orbits"),
                       QStringLiteral("Draws a bifurcation view's periodic orbits over it, "
                                      "followed through its range up to period 16: stable "
                                      "black solid, unstable dashed; folds orange rings, period "
                                      "doublings blue squares, Neimark-Sacker green "
                                      "diamonds (docs/ORBITS.md).")});
  s.options.push_back({QStringLiteral("basins"),
                       QStringLiteral("Draws the basins of attraction of a 2D view's map "
                                      "instead (render --basins --help).")});
  s.options.push_back({QStringLiteral("out"),
                       QStringLiteral("The picture (default: FILE with .spz replaced by "
                                      ".png); - for standard output."),
                       QStringLiteral("FILE")});
  s.options.push_back({QStringLiteral("depth"),
                       QStringLiteral("Bits a channel of a density's PNG: 8 (default) or 16, "
                                      "its tone map at 16-bit precision (the colour map taken "
                                      "between its entries) for print and further processing; "
                                      "a drawing's colours are 8-bit, so 16 needs --density."),
                       QStringLiteral("BITS")});
  s.options.push_back(PartOption(
      "Computes part I (from 0) of N of one view into the partial file --out, for "
      "'tarvol-cli merge': a bifurcation view's I-th band of columns; with --density "
      "the I-th share of the orbits (those of the one-process run) or of a "
      "bifurcation view's columns; with --animate the I-th share of the frames, as "
      "pictures."));
  for (const QCommandLineOption& o : AnimationOptions()) s.options.push_back(o);
  AddDensityOptions(s.options);
  AddDecorOptions(s.options);
  return s;
}

// render --part I/N of view k (v, loaded and fitted): computes the part (a
// bifurcation band, or with --density a share of the orbits or cell columns) and
// writes it to out. The exit status, after any message.
int RenderPart(ViewState& v, const PartSpec& split, const DensityOptions& density,
               const std::string& out, size_t k) {
  // Without --density only a bifurcation view can be divided, because its columns are computed in
  // bands. With --density the view's type is not tested here.
  if (!density.on && v.wType != kViewBifurcation) {
    Error("view %zu is a %s view; --part splits bifurcation views (bands of columns) and "
          "density renders (shares of the orbits)", k, TypeKey(v.wType));
    return kExitUsage;
  }
  PartFile part;
  bool done;
  {
    // The inner block ends the Progress, which wipes the bar and restores the old signal handlers,
    // before the partial file is written or a later message is printed.
    Progress progress("view " + std::to_string(k) + " part " + std::to_string(split.part) + "/" +
                      std::to_string(split.parts));
    done = density.on ? ComputeDensityShare(v, split, density, progress, part)
                      : ComputeBifurcationBand(v, split, progress, part);
    // A false result can mean an interruption or a failure. The interruption is asked about first,
    // while the Progress still exists, so that it gets an exit status of its own.
    if (!done && progress.interrupted()) {
      Error("interrupted; nothing written for part %u of view %zu", split.part, k);
      return kExitInterrupted;
    }
  }
  if (!done) {
    // Only a bifurcation band gets its message here; for a density share just the status is
    // returned.
    if (!density.on) Error("view %zu could not start", k);
    return kExitBadInput;
  }
  std::string reason;
  if (!WritePartFile(out, part, reason)) {
    FileError(out, "cannot write: %s", reason.c_str());
    return kExitBadInput;
  }
  return kExitOk;
}

}  // namespace

// Draws over whatever the caller's image held and returns the run's end unchanged; RunRender turns
// it into messages and exit statuses. The callback given to RunWholeView does two jobs: it redraws
// the bar, and its return value carries the interrupt flag into the run.
RunEnd DrawRun(ViewState& v, QImage& image, bool axis, Progress& progress,
               const FlowRecord* record) {
  CliFrontend& ui = Cli();
  image.fill(Qt::white);
  ui.axis = axis;
  // This handle and ui.axis are shared by the whole process. Both are set for this one run and
  // reset after it, so that the axis setting does not leak into what is drawn next.
  hCentralDlg = axis ? kAxisDialog : 0;
  // The columns of a sweep, or the orbits of a 2D or 3D run, on every core
  // (TARVOL_THREADS=N: on N threads), the picture as the ticks would draw it.
  const RunEnd end = RunWholeView(
      v, [&] { return std::make_unique<ImageDC>(image); }, CliThreads(),
      [&](uint64_t done, uint64_t total) {
        progress.update(done, total);
        return progress.interrupted();
      },
      record);
  hCentralDlg = 0;
  ui.axis = false;
  return end;
}

// Whether a render with these options draws without Qt's application object:
// options known to draw no text, nor to write through Qt (its formats are seen
// to where they are chosen). Any other option, a newer one too, makes the object.
bool DrawsWithoutGuiApplication(const CommandLine& line) {
  // Options that are missing from this set, such as axis, overlay-orbits and shade, make the
  // application object. A name belongs here only if its option neither draws text nor writes
  // through Qt.
  static const std::set<std::string> plain = {
      "view",   "size",    "fit",   "step",     "integrator", "tolerance", "section",
      "record", "hash",    "out",   "depth",    "part",       "density",   "animate",
      "frames", "steps",   "orbits", "gamma",   "exposure",   "colormap",  "background",
      "splat",  "counts",  "supersample"};
  for (const std::string& name : line.given())
    if (!plain.count(name)) return false;
  // An .svg target needs the object even when each option given is in the set above.
  return !IsSvgTarget(line.value("out"));
}

// Works in three phases: the options are read and checked against one another, the file is loaded
// once to check its views and the names to be written, and then the views and frames are run one
// by one. A new check on options belongs in the first two phases, where a refusal costs no
// computing and leaves no file. The value returned is the exit status.
int RunRender(const std::vector<std::string>& args) {
  // These two modes take the raw arguments whole, so they are looked for before this command's own
  // parse. The search ends at "--", after which an argument is a file name and not an option.
  for (const std::string& a : args) {
    if (a == "--") break;
    if (a == "--lyapunov-map" || a == "--basins") NeedGuiApplication();
    if (a == "--lyapunov-map") return RunLyapunovMap(args);
    if (a == "--basins") return RunBasins(args);
  }
  const CommandSyntax syntax = Syntax();
  CommandLine line(syntax);
  // The pattern used by the readers below: 0 means go on, and any other value is the exit status
  // to leave with.
  if (int e = line.parse(args)) return e;
  if (line.helpShown()) return kExitOk;
  // The choice needs the parsed options, and the object must exist before anything draws text, so
  // it is made between the two.
  if (!DrawsWithoutGuiApplication(line)) NeedGuiApplication();
  RunOptions run;
  if (int e = ReadRunOptions(line, run)) return e;
  PartSpec part;
  if (int e = ReadPartOption(line, part)) return e;
  Animation animation;
  if (int e = ReadAnimation(line, animation)) return e;
  // A part of one picture is a partial file; a part of an animation its frames.
  const bool partial = part.given && !animation.given;
  if (partial)
    if (int e = CheckPartOut(line)) return e;
  DensityOptions density;
  if (int e = ReadDensityOptions(line, density)) return e;
  SectionOptions section;
  if (int e = ReadSectionOptions(line, section)) return e;
  DecorOptions decor;
  if (int e = ReadDecorOptions(line, density, decor)) return e;
  if ((section.section || section.record) && (part.given || animation.given))
    return line.usage("--section and --record draw one picture: not with --part or --animate");
  if (section.record && density.on)
    return line.usage("--record draws the diagram's points: not with --density");
  if (density.Shaded() && (partial || section.section || section.record))
    return line.usage("--shade and --stereo light a whole run's picture: not with --part, "
                      "--section or --record");
  if (density.stereo != DensityStereo::kOff && !density.counts.empty())
    return line.usage("--counts writes one run's counts; --stereo makes two");
  if (density.settings.colorBy.by != ColorBy::kDensity) {
    if (partial)
      return line.usage("--color-by colours one whole run: not with --part (its parts would "
                        "not merge to the same hues)");
    if (section.section) return line.usage("--section counts by density only: no --color-by");
  }
  if (density.Shaded() && density.settings.colorBy.by != ColorBy::kDensity)
    return line.usage("--shade and --stereo light a density's own colours: not with --color-by");
  if (!density.counts.empty() && (section.section || part.given || animation.given))
    return line.usage("--counts writes one run's counts: not with --section, --part or --animate");
  const std::string path = line.positional()[0];
  std::string out;
  // The base name for all that follows: the format checks look at it, and the numbered names are
  // made from it. "-" stands for standard output.
  if (int e = PictureTarget(line, path, "", out)) return e;

  Input in;
  if (!ReadInput(path, in)) return kExitBadInput;
  // The picture size and the flow settings belong to the whole process. They are put in place
  // before the first load, and the reloads in the loop below rely on them still being there.
  Cli().viewWidth = run.width;
  Cli().viewHeight = run.height;
  ApplyFlowSettings(run);
  // Not const: each reload in the loop below assigns it again, so views are looked up from the
  // current value and not kept from an earlier load.
  int attr = LoadSpecification(in);
  if (attr < 0) return kExitBadInput;
  const size_t count = ViewSlots(attr).size();
  if (run.view >= 0 && size_t(run.view) >= count) {
    Error("no view %ld in %s", run.view, in.name.c_str());
    return kExitBadInput;
  }
  if (count == 0) {
    Error("no view in %s", in.name.c_str());
    return kExitBadInput;
  }

  // A negative run.view means that no view was chosen. With 3 views, first = 0 and last = 2; with
  // --view 1 both are 1. count - 1 cannot wrap, because a file without views was refused above.
  const bool all = run.view < 0;
  const size_t first = all ? 0 : size_t(run.view), last = all ? count - 1 : size_t(run.view);
  // All chosen views are tested before the first is run, so one unfit view among several stops the
  // command before any picture is written.
  for (size_t k = first; k <= last; ++k) {
    std::string why;
    if (!ShadeFits(*SlotView(uint16_t(attr), ViewSlots(attr)[k]), density, why))
      return line.usage("view %zu: %s", k, why.c_str());
  }
  // A view's number goes into the name only when several views are drawn. A file with a single
  // view, or a view chosen with --view, keeps the plain name.
  const bool numbered = all && count > 1;
  if (numbered && out == "-")
    return line.usage("--out - takes one picture; %s holds %zu views (choose one with --view)",
                      in.name.c_str(), count);
  if (partial && numbered)
    return line.usage("--part computes one view; %s holds %zu views (choose one with --view)",
                      in.name.c_str(), count);
  // Frames 0..F-1, or this part's share of them; one picture without --animate.
  const Share frames = animation.given ? ShareOf(animation.frames, part.part, part.parts)
                                       : Share{0, 1};
  // Frames are files named by their number, even a single one.
  if (animation.given && out == "-")
    return line.usage("--out - takes one picture; --animate writes numbered frames, even "
                      "one: give --out FILE (FILE-0000, ...)");
  // Used for the check against the input file and again for the writes, so that the name checked
  // is the name written. For --out pic.png, view 1 of several and frame 3, the view's number goes
  // in first and the frame's after it: pic-1-0003.png.
  auto targetOf = [&](size_t k, uint64_t f) {
    const std::string target = NumberedTarget(out, k, numbered);
    return animation.given ? FrameTarget(target, animation, uint32_t(f)) : target;
  };
  // Nothing is computed before every name is known to be safe.
  for (size_t k = first; k <= last; ++k)
    for (uint64_t f = frames.begin; f < frames.end; ++f) {
      const std::string target = targetOf(k, f);
      if (IsInputFile(in, target)) {
        FileError(target, "is the input file; it is not written over");
        return kExitUsage;
      }
    }
  const bool hash = line.isSet("hash");
  if (hash && out == "-") return line.usage("--hash prints on standard output; --out - too");
  if (hash && partial) return line.usage("--hash needs a picture; --part writes a partial file");
  const bool overlay = line.isSet("overlay-orbits");
  if (overlay && partial)
    return line.usage("--overlay-orbits needs a picture; --part writes a partial file");
  // A part's file is no picture (CheckPartOut has seen to its name).
  const bool polylines = IsPolylineTarget(out);
  // Whether the view is 3D is not tested here. WritePolylines refuses other views when their turn
  // comes, and by then the files of earlier views may have been written.
  if (polylines && (partial || animation.given || density.on || hash || overlay ||
                    section.section || section.record || decor.any()))
    return line.usage("--out .obj or .ply writes the orbits: not with --part, --animate, "
                      "--density, --hash, --overlay-orbits, --section, --record or --axes");
  bool deep = false;  // --depth 16
  // An explicit --depth 8 leaves deep false, so it passes the checks below and gives the same
  // result as leaving the option out.
  if (line.isSet("depth")) {
    const std::string depth = line.value("depth");
    if (depth != "8" && depth != "16") return line.usage("bad --depth '%s' (8 or 16)", depth.c_str());
    deep = depth == "16";
  }
  if (deep && !density.on)
    return line.usage("--depth 16 is for density pictures; a drawing's colours are 8-bit");
  if (deep && density.settings.colorBy.by != ColorBy::kDensity)
    return line.usage("--color-by makes 8-bit pictures: not with --depth 16");
  if (deep && (partial || hash || overlay || section.section || ImageFormatFor(out) != "png"))
    return line.usage("--depth 16 writes one PNG picture of a density: not with --part, --hash, "
                      "--overlay-orbits, --section or an --out other than .png");
  if (deep && density.Shaded())
    return line.usage("--shade and --stereo make 8-bit pictures: not with --depth 16");
  if (deep && decor.any())
    return line.usage("--depth 16 writes the density's own pixels: not with --axes or --colorbar");
  if (density.stereo != DensityStereo::kOff && decor.any())
    return line.usage("--axes and --colorbar frame one picture: not with --stereo");
  const bool svg = IsSvgTarget(out);
  if (svg && density.on)
    return line.usage("--out .svg draws the view's points and lines; a density is a picture of "
                      "pixels: write it as .png");
  // --animate is not among the refused options: the SVG branch in the loop names its files with
  // targetOf, so each frame gets a file of its own.
  if (svg && (partial || hash || overlay || line.isSet("axis") || section.section ||
              section.record || decor.any()))
    return line.usage("--out .svg traces the view's own drawing: not with --part, --hash, "
                      "--overlay-orbits, --axis, --section, --record or --axes");
  // A 3D view has no region to number: refused before anything is computed.
  if (decor.axes)
    for (size_t k = first; k <= last; ++k) {
      const std::vector<uint16_t> held = ViewSlots(attr);
      if (k < held.size() && SlotView(uint16_t(attr), held[k])->wType == kView3D)
        return line.usage("view %zu is a 3D view: --axes numbers the region of 2D and "
                          "bifurcation views (--axis draws a 3D view's own axes)", k);
    }
  // Partial files, polylines and SVG have writers of their own. Only what goes through WriteImage
  // has to have a known picture format, and it is refused here, before any run.
  if (!partial && !polylines && !svg)
    if (int e = RefuseUnknownPictureFormat(line, out)) return e;

  // Views are the outer loop and frames the inner one, so all frames of one view come before the
  // next view. Without --animate the inner loop runs once with f = 0. A return from inside the
  // loop leaves the files of earlier rounds in place.
  for (size_t k = first; k <= last; ++k)
  for (uint64_t f = frames.begin; f < frames.end; ++f) {
    // Each view is drawn as just after loading: a run leaves its marks on the
    // attractor (a swept constant, the orbits), so the file is loaded again.
    if ((k != first || f != frames.begin) && (attr = LoadSpecification(in)) < 0)
      return kExitBadInput;
    // Asked for again in each round, because the load above may have put the views in other slots.
    // The size test guards the index below in case a reload yields fewer views than the first load
    // did.
    const std::vector<uint16_t> viewSlots = ViewSlots(attr);
    if (k >= viewSlots.size()) return kExitBadInput;
    // The frame's constant is set before FitView, so that a fit works on the system this frame
    // shows and not on the one stored in the file.
    if (animation.given && !SetFrameConstant(*SlotView(uint16_t(attr), viewSlots[k]), animation,
                                             uint32_t(f)))
      return kExitBadInput;
    // With --density the fit is given the density's own step count, so that it can match the
    // longer run; a drawing passes 0.
    FitView(uint16_t(attr), viewSlots[k], run.fit, density.on ? DensityFitSteps(density) : 0);
    ViewState& v = *SlotView(uint16_t(attr), viewSlots[k]);
    if (density.on) {
      std::string why;
      // This check needs the loaded view and is made in its round, so pictures of earlier views
      // may already be written when a later view is refused.
      if (!ColorByFits(v, density.settings.colorBy, why))
        return line.usage("bad --color-by for view %zu: %s", k, why.c_str());
    }
    // Leaving the loop here skips nothing: several views with --part were refused above, and
    // partial is false with --animate, so there is just one round.
    if (partial) return RenderPart(v, part, density, out, k);
    if (polylines) {
      Progress progress("view " + std::to_string(k));
      if (!WritePolylines(uint16_t(attr), v, targetOf(k, f), progress)) return kExitBadInput;
      continue;
    }
    if (svg) {
      Progress progress("view " + std::to_string(k));
      if (!WriteSvg(uint16_t(attr), v, targetOf(k, f), progress)) return kExitBadInput;
      continue;
    }

    // --depth 16 needs 16 bits a channel from the start, since precision lost while drawing could
    // not be brought back on writing. The size is the view's own, read after the fit.
    QImage image =
        NewPicture(v.widthpix, v.heightpix, deep ? QImage::Format_RGBX64 : QImage::Format_RGB32);
    // QImage reports a failed allocation as a null image and does not throw, so a size too big for
    // memory is caught here.
    if (image.isNull()) {
      Error("cannot make a picture of %ux%u pixels", unsigned(v.widthpix), unsigned(v.heightpix));
      return kExitBadInput;
    }
    FlowRecord record;
    // The record starts fresh in each round and is resolved against this view, so nothing carries
    // over from the view before.
    if (!ResolveSection(section, v, record)) return kExitBadInput;
    RunEnd end;
    DensityScale scale;
    {
      // One Progress per picture, in a block of its own: it clears the interrupt flag at the
      // start, and its end wipes the bar before the messages below are printed. end and scale are
      // declared outside because they are needed afterwards.
      Progress progress("view " + std::to_string(k));
      // A 2D or 3D view with a section goes to DrawSection, which gets a null density for plain
      // points. A bifurcation view without --density goes to DrawRun even with a section, and the
      // record tells its sweep which steps to draw.
      if (record.kind == FlowRecord::Kind::kSection && v.wType != kViewBifurcation)
        end = DrawSection(v, image, record, progress, density.on ? &density : nullptr);
      else
        end = density.on ? DrawDensity(v, image, density, progress,
                                       density.counts.empty()
                                           ? std::string()
                                           : NumberedTarget(density.counts, k, numbered),
                                       &scale)
                         : DrawRun(v, image, line.isSet("axis"), progress, &record);
    }
    // The picture is still only in memory here, so stopping leaves no half-written image, and a
    // file of that name from an earlier run is untouched.
    if (end == RunEnd::kInterrupted) {
      Error("interrupted; nothing written for view %zu", k);
      return kExitInterrupted;
    }
    if (end == RunEnd::kRefused) return kExitBadInput;
    if (end == RunEnd::kNotStarted) {
      Error("view %zu could not start", k);
      return kExitBadInput;
    }
    // Reaching the tick limit is not a failure: the picture drawn so far goes on to be written.
    // The note goes to stderr, which keeps it out of a picture or hash lines on standard output.
    if (end == RunEnd::kCut)
      std::fprintf(stderr,
                   "tarvol-cli: note: view %zu (mode %u) does not end by itself; stopped "
                   "after %llu ticks\n",
                   k, unsigned(v.wMode), static_cast<unsigned long long>(WholeRunTickLimit(v)));
    const std::string target = targetOf(k, f);
    std::string reason;
    // Another type of view gets a note and is still written without orbits, so a file with mixed
    // views can be drawn in one command.
    if (overlay && v.wType != kViewBifurcation)
      std::fprintf(stderr, "tarvol-cli: note: view %zu is no bifurcation view; no orbits drawn\n", k);
    if (overlay && v.wType == kViewBifurcation &&
        !DrawOrbitOverlay(uint16_t(attr), v, kOverlayPeriodMax, image, reason)) {
      Error("view %zu: no orbits drawn: %s", k, reason.c_str());
      return kExitBadInput;
    }
    // Comes after the orbits and before the write, so the decoration is part of both the file and
    // the hash. scale is handed only to DrawDensity; after a plain drawing or a section it still
    // has its default value.
    if (!DecorateRender(v, decor, density, scale, image, reason)) {
      Error("view %zu: %s", k, reason.c_str());
      return kExitBadInput;
    }
    // The first write of this picture. A failure in the overlay or the decoration has returned by
    // now, so neither can leave an incomplete picture behind.
    if (!WriteImage(image, target, reason, density.on ? PngRows::kNone : PngRows::kUp)) {
      FileError(target, "cannot write: %s", reason.c_str());
      return kExitBadInput;
    }
    // Printed after the write has succeeded, so each hash line names a picture that is on disk.
    if (hash) std::printf("%s  %s\n", PixelHash(image).c_str(), target.c_str());
  }
  return kExitOk;
}
