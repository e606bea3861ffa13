/*
 * Takes a density render from its command-line words to a finished picture. ReadDensityOptions
 * fills a DensityOptions, MakeViewDensityJob makes a job of it at the view's size, CountDensity
 * runs that job on the engine, and DrawDensity tone-maps the counts into the caller's image. The
 * cells pass between the steps as plain vectors of 64-bit numbers, so the raw counts can go to a
 * file before they become colours. A failure prints its message where it is found and travels up
 * as a RunEnd. Shaded and stereo pictures branch off to DrawShadedDensity at the start.
 */
#include "tools/cli/density.h"

#include <QColor>
#include <QImage>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "tools/cli/options.h"
#include "tools/cli/partmerge.h"
#include "tools/cli/progress.h"
#include "tools/cli/session.h"
#include "tools/cli/threads.h"
#include "engine/colormap.h"
#include "engine/splat.h"
#include "engine/tonescale.h"
#include "model/atomicfile.h"
#include "tools/cli/densityshade.h"
#include "tools/cli/npy.h"

namespace {

// The options that only --density takes.
const char* const kDensityOnly[] = {"steps", "orbits", "gamma", "exposure",
                                    "colormap", "background", "supersample", "splat", "counts",
                                    "color-by", "shade",      "stereo",   "eye-angle"};

}  // namespace

void AddDensityOptions(std::vector<QCommandLineOption>& options) {
  options.push_back({QStringLiteral("density"),
                     QStringLiteral("Draws how often the orbits visit each pixel, log-scaled "
                                    "through a colour map, in place of the view's drawing: "
                                    "2D and 3D views count K orbits from the start points "
                                    "(1000 steps of each not counted), bifurcation views "
                                    "count each column's recorded values per row.")});
  options.push_back({QStringLiteral("steps"),
                     QStringLiteral("Counted steps in all (default 100000000); a bifurcation "
                                    "view gives each column an equal share, at least one."),
                     QStringLiteral("N")});
  options.push_back({QStringLiteral("orbits"),
                     QStringLiteral("Orbits of a 2D or 3D view, 1 to 4096 (default %1, "
                                    "whatever the threads or parts, so the picture is the "
                                    "same everywhere), taking the start points in turn; all "
                                    "but the first from each are moved by up to 1e-9.")
                         .arg(kDefaultDensityOrbits),
                     QStringLiteral("K")});
  options.push_back({QStringLiteral("gamma"),
                     QStringLiteral("Gamma of the log scale, 0.1 to 10 (default 1): above 1 "
                                    "brings out the sparse parts."),
                     QStringLiteral("G")});
  options.push_back({QStringLiteral("exposure"),
                     QStringLiteral("Scales the log scale before the gamma, 0.1 to 10 "
                                    "(default 1): above 1 saturates the densest parts."),
                     QStringLiteral("E")});
  options.push_back({QStringLiteral("colormap"),
                     QStringLiteral("%1 (default %2).")
                         .arg(QLatin1String(ColorMapNames()),
                              QLatin1String(kDefaultColorMap.data(), qsizetype(kDefaultColorMap.size()))),
                     QStringLiteral("NAME")});
  options.push_back({QStringLiteral("background"),
                     QStringLiteral("The colour where no orbit came, as #RRGGBB or a colour "
                                    "name (default: the colour map's first entry)."),
                     QStringLiteral("COLOR")});
  options.push_back({QStringLiteral("splat"),
                     QStringLiteral("What each step adds: point, one hit where it lands "
                                    "(default for maps), or line, its segment from the step "
                                    "before, anti-aliased and weighted by its length, so a "
                                    "flow's sheets come out as smooth ribbons (default for "
                                    "flows), or line-time, the segment weighted by time: each "
                                    "step weighs the same however long, so where the flow is "
                                    "slow comes out brighter. Bifurcation views count points."),
                     QStringLiteral("KIND")});
  options.push_back({QStringLiteral("color-by"),
                     QStringLiteral("The hue: density (default: the colour map by the log "
                                    "density alone), or the mean in each pixel of the steps' "
                                    "speed (a step's length in all the system's variables), "
                                    "direction (the angle of the motion on the picture; "
                                    "twilight, a cyclic map, unless --colormap names another), "
                                    "age (a step's index in its orbit's run) or a variable's "
                                    "letter (its value), from the 1st to the 99th percentile "
                                    "of the pixels through the colour map (default viridis); "
                                    "the log density is the brightness, over black unless "
                                    "--background. 2D and 3D views of a whole run: not with "
                                    "--part or --section."),
                     QStringLiteral("WHAT")});
  options.push_back({QStringLiteral("counts"),
                     QStringLiteral("Also writes the raw counts as a NumPy array (.npy: unsigned "
                                    "64-bit, rows x columns of cells, row 0 at the top; line "
                                    "splats in 1/256 of a cell's length, line-time in 1/256 of a step); with several views "
                                    "\"-N\" goes before the extension."),
                     QStringLiteral("FILE")});
  options.push_back({QStringLiteral("shade"),
                     QStringLiteral("3D views: none (default); depth, fog along the view "
                                    "direction, nearer brighter; or solid, the pixels' mean "
                                    "depth lit as a surface by one light over the viewer's "
                                    "left shoulder (diffuse and a little specular), times "
                                    "the density."),
                     QStringLiteral("KIND")});
  options.push_back({QStringLiteral("stereo"),
                     QStringLiteral("3D views: off (default); anaglyph, red-cyan (left eye "
                                    "red), each eye's grey picture from the view turned by "
                                    "half the eye angle about its vertical axis; or pair, the "
                                    "two eyes' pictures side by side (left eye's on the left, "
                                    "twice the width)."),
                     QStringLiteral("KIND")});
  options.push_back({QStringLiteral("eye-angle"),
                     QStringLiteral("The angle between the eyes of --stereo, in degrees, "
                                    "0.1 to 30 (default 4)."),
                     QStringLiteral("DEG")});
  options.push_back({QStringLiteral("supersample"),
                     QStringLiteral("Counts on S x S cells per pixel and averages them, for "
                                    "smooth edges: 1 (default), 2, 3 or 4."),
                     QStringLiteral("S")});
}

// Starts from the defaults and overwrites the fields whose options were given, so an absent option
// keeps its default. The first bad value returns at once and leaves out partly filled; callers
// should use it only after kExitOk.
int ReadDensityOptions(const CommandLine& line, DensityOptions& out) {
  out = DensityOptions{};
  out.on = line.isSet("density");
  if (!out.on) {
    // The list is what makes a density option without --density an error. A new option of that
    // kind must be added to it too, or it would be ignored silently in an ordinary render.
    for (const char* name : kDensityOnly)
      if (line.isSet(name)) return line.usage("--%s needs --density", name);
    return kExitOk;
  }
  if (line.isSet("axis")) return line.usage("--axis does not apply to --density");
  DensitySettings& s = out.settings;
  uint64_t n = 0;
  if (line.isSet("steps")) {
    // The upper bound leaves room in the 64-bit counts: with line-time splats a step weighs 256
    // units, so 2^48 steps add up to 2^56.
    if (!ParseCount(line.value("steps"), 1, uint64_t(1) << 48, n))
      return line.usage("bad step count '%s' (1 to 2^48)", line.value("steps").c_str());
    s.steps = n;
  }
  if (line.isSet("orbits")) {
    if (!ParseCount(line.value("orbits"), 1, kMaxDensityOrbits, n))
      return line.usage("bad orbit count '%s' (1 to %u)", line.value("orbits").c_str(),
                        unsigned(kMaxDensityOrbits));
    // The narrowing loses nothing, since ParseCount has already held n to kMaxDensityOrbits.
    s.orbits = uint32_t(n);
  }
  if (line.isSet("supersample")) {
    if (!ParseCount(line.value("supersample"), 1, kMaxSupersample, n))
      return line.usage("bad supersampling '%s' (1 to 4)", line.value("supersample").c_str());
    s.supersample = int(n);
  }
  if (line.isSet("splat")) {
    // The words must match exactly. Without --splat the setting keeps its default value, which is
    // not necessarily one of these three kinds chosen here.
    const std::string kind = line.value("splat");
    if (kind == "point")
      s.splat = DensitySplat::kPoint;
    else if (kind == "line")
      s.splat = DensitySplat::kLine;
    else if (kind == "line-time")
      s.splat = DensitySplat::kLineTime;
    else
      return line.usage("bad splat '%s' (point, line or line-time)", kind.c_str());
  }
  if (line.isSet("color-by") &&
      !ParseColorBy(line.value("color-by"), s.colorBy))
    return line.usage("bad --color-by '%s' (density, speed, direction, age or a variable's "
                      "letter)",
                      line.value("color-by").c_str());
  // Pairs an option's name with the field it sets, so gamma and exposure share one parse, one
  // range and one message.
  const struct {
    const char* name;
    double* target;
  } scales[] = {{"gamma", &out.tone.gamma}, {"exposure", &out.tone.exposure}};
  for (const auto& sc : scales)
    if (line.isSet(sc.name)) {
      double v = 0;
      // The range is tested as a negated "inside" so that a NaN is refused as well: comparisons
      // with NaN are false, and "v < 0.1 || v > 10" would let it through.
      if (!ParseDecimal(line.value(sc.name), v) || !(v >= 0.1 && v <= 10))
        return line.usage("bad %s '%s' (0.1 to 10)", sc.name, line.value(sc.name).c_str());
      *sc.target = v;
    }
  if (line.isSet("colormap")) {
    // A null map stands for "not chosen", and the default is picked later, where it is known
    // whether the hue shows density or another quantity. That is why an unknown name has to be
    // refused here and not left as null.
    out.tone.map = FindColorMap(line.value("colormap"));
    if (!out.tone.map)
      return line.usage("unknown colour map '%s' (%s)", line.value("colormap").c_str(),
                        ColorMapNames());
  }
  if (line.isSet("background")) {
    const QColor c(Latin1(line.value("background")));
    if (!c.isValid())
      return line.usage("bad colour '%s' (#RRGGBB or a name)", line.value("background").c_str());
    // The flag is needed beside the colour because 0, black, is a valid background and cannot also
    // mean "none given".
    out.tone.hasBackground = true;
    // QColor::rgb() puts the alpha in the top byte, and the mask drops it: #102030 arrives as
    // 0xff102030 and is kept as 0x102030.
    out.tone.background = uint32_t(c.rgb()) & 0xffffffu;
  }
  if (line.isSet("counts")) {
    out.counts = line.value("counts");
    if (out.counts.empty()) return line.usage("empty --counts");
  }
  if (line.isSet("shade") && !ParseShade(line.value("shade"), out.shade))
    return line.usage("bad shade '%s' (none, depth or solid)", line.value("shade").c_str());
  if (line.isSet("stereo") && !ParseStereo(line.value("stereo"), out.stereo))
    return line.usage("bad stereo '%s' (off, anaglyph or pair)", line.value("stereo").c_str());
  if (line.isSet("eye-angle")) {
    // Tests the parsed stereo kind, so --stereo must be read before this point. An explicit
    // "--stereo off" is refused with --eye-angle just like a missing --stereo.
    if (out.stereo == DensityStereo::kOff) return line.usage("--eye-angle needs --stereo");
    double v = 0;
    if (!ParseDecimal(line.value("eye-angle"), v) || !(v >= kMinEyeAngle && v <= kMaxEyeAngle))
      return line.usage("bad eye angle '%s' (0.1 to 30 degrees)", line.value("eye-angle").c_str());
    out.eyeAngle = v;
  }
  s.threads = CliThreads();
  return kExitOk;
}

uint64_t DensityFitSteps(const DensityOptions& d) {
  // A sample of the run is enough to frame it; the whole of a long one would
  // double its time.
  constexpr uint64_t kSample = 1000000;
  // Zero orbits in the settings means the default number, and replacing it here also keeps the
  // division below from dividing by zero.
  const uint64_t orbits = d.settings.orbits ? d.settings.orbits : kDefaultDensityOrbits;
  // The uncounted lead-in is included. With 1000000 steps, 100 orbits and a transient of 1000 this
  // gives 10000 + 1000 = 11000; with 100000000 steps and 64 orbits it gives more than 1562500,
  // which is cut to the sample of 1000000.
  const uint64_t each = d.settings.steps / orbits + d.settings.transient;
  return each < kSample ? each : kSample;
}

// The settings come by value, so putting the view's size into them leaves the caller's copy alone.
// The width and height are in pixels; the supersampled cells are worked out in the job, as
// cellsWide and cellsHigh. On false the message is already printed, and callers should not add
// another.
bool MakeViewDensityJob(const ViewState& v, DensitySettings s, DensityJob& job) {
  s.width = v.widthpix;
  s.height = v.heightpix;
  std::string why;
  const bool made = MakeDensityJob(v, s, job, why);
  if (!made) Error("cannot count this view: %s", why.c_str());
  return made;
}

// Prints and returns in one step, so the places that run out of memory, while counting or while
// tone-mapping, can return its result directly and read the same to the user.
RunEnd RefuseDensityMemory(const DensityJob& job) {
  Error("%s (%dx%d cells of counts)", NoPictureReason(uint16_t(job.width), uint16_t(job.height)).c_str(),
        job.cellsWide, job.cellsHigh);
  return RunEnd::kRefused;
}

RunEnd CountDensity(const DensityJob& job, Progress& progress, std::vector<uint64_t>& counts,
                    std::vector<int64_t>* values, DepthLayer* depth) {
  // Every worker's cells, the summed counts: a picture at an accepted size may
  // still need more memory than there is, which is a refusal, not an abort.
  try {
    // The engine lives inside the try block, so it is destroyed before the handler below prints
    // the refusal.
    DensityEngine engine;
    engine.Start(job);
    // Wait calls this function while the run goes on. It does two jobs: it shows the steps done,
    // and by returning true after Ctrl+C it asks the run to stop, in which case Wait does not
    // report a whole run.
    const bool whole = engine.Wait([&] {
      progress.update(engine.StepsDone(), engine.StepsTotal());
      return progress.interrupted();
    });
    // Tested before the run's completeness, so that a shortage of memory is reported as a refusal
    // and not mistaken for a run that was cut.
    if (engine.MemoryShort()) return RefuseDensityMemory(job);
    // A run that is not whole has two causes, and the progress tells them apart: Ctrl+C, or an end
    // that the user did not ask for. In both cases counts, values and depth are left untouched.
    if (!whole) return progress.interrupted() ? RunEnd::kInterrupted : RunEnd::kCut;
    // The layers are read after a whole run only. The depth comes first, ahead of TakeCounts,
    // which hands the counts over to the caller.
    if (depth) engine.SnapshotDepth(*depth);
    if (values)
      engine.Snapshot(counts, *values);
    else
      engine.TakeCounts(counts);
  } catch (const std::bad_alloc&) {
    return RefuseDensityMemory(job);
  }
  return RunEnd::kEnded;
}

// The counts must hold cellsHigh times cellsWide entries, row by row, which is the order of the
// two sizes given to NpyCounts. These are cells and not pixels: a 100x50 picture at supersample 2
// gives an array of 100 rows and 200 columns.
bool WriteCountsFile(const std::string& file, const DensityJob& job,
                     const std::vector<uint64_t>& counts) {
  bool written = false;
  try {
    written = ReplaceFileAtomically(
        file, NpyCounts(counts.data(), size_t(job.cellsHigh), size_t(job.cellsWide)));
  } catch (const std::bad_alloc&) {
    // Building the array in memory can fail before any file call has set errno. Setting it here
    // lets the one message below serve both kinds of failure.
    errno = ENOMEM;
  }
  if (!written) FileError(file, "cannot write: %s", std::strerror(errno));
  return written;
}

// The image must already be allocated in the view's size, since the tone mapping writes straight
// into its bits. It is left unchanged when the counting or the counts file fails.
RunEnd DrawDensity(ViewState& v, QImage& image, const DensityOptions& d, Progress& progress,
                   const std::string& countsFile, DensityScale* scale) {
  if (d.Shaded()) return DrawShadedDensity(v, image, d, progress, countsFile, scale);
  DensityJob job;
  if (!MakeViewDensityJob(v, d.settings, job)) return RunEnd::kNotStarted;
  std::vector<uint64_t> counts;
  std::vector<int64_t> values;
  const bool colored = job.colorBy != ColorBy::kDensity;
  // The value layers are asked for only when the job colours by something other than density,
  // because an ordinary picture does not use them.
  const RunEnd end = CountDensity(job, progress, counts, colored ? &values : nullptr);
  if (end != RunEnd::kEnded) return end;
  // Written before the tone mapping, so the counts of a long run are on disk even if the picture
  // then fails for lack of memory. A failed write ends the render without a picture.
  if (!countsFile.empty() && !WriteCountsFile(countsFile, job, counts)) return RunEnd::kRefused;
  try {
    if (colored) {
      double lo = 0, hi = 0;
      // The tone mappers take the stride in pixels, not bytes, hence the division by 4 here and by
      // 8 for the 16-bit format: a row of 100 pixels is 400 bytes in the one and 800 in the other,
      // and both give 100.
      ToneMapColored(counts.data(), values.data(), job.colorBy, job.valueScale, v.widthpix,
                     v.heightpix, job.supersample, d.tone,
                     reinterpret_cast<uint32_t*>(image.bits()), size_t(image.bytesPerLine()) / 4,
                     &lo, &hi);
      // A hue other than kDensity is what makes DecorateRender choose the bar of hues, so hue,
      // range and name have to be set together.
      if (scale) {
        scale->hue = job.colorBy;
        scale->lo = lo;
        scale->hi = hi;
        scale->quantity = ColorByName(d.settings.colorBy);
      }
    }
    else if (image.format() == QImage::Format_RGBX64)  // --depth 16
      ToneMap16(counts.data(), v.widthpix, v.heightpix, job.supersample, d.tone,
                reinterpret_cast<uint64_t*>(image.bits()), size_t(image.bytesPerLine()) / 8);
    else
      ToneMap(counts.data(), v.widthpix, v.heightpix, job.supersample, d.tone,
              reinterpret_cast<uint32_t*>(image.bits()), size_t(image.bytesPerLine()) / 4,
              scale ? &scale->extent : nullptr);
    if (scale) {
      // The same raw number means different things by splat: hits for points, 1/256 of a cell's
      // length for lines, 1/256 of a step for line-time. The bar needs this to label its counts.
      scale->counts = CountScaleOf(job.lines, job.weight == SplatWeight::kTime);
    }
  } catch (const std::bad_alloc&) {
    return RefuseDensityMemory(job);
  }
  return RunEnd::kEnded;
}
