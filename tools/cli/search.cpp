// tarvol-cli search: strange attractors among random polynomial maps and flows.
#include "engine/search.h"

#include <QImage>
#include <QJsonObject>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "model/bytes.h"
#include "model/extern.h"
#include "model/files.h"
#include "model/lifecycle.h"
#include "tools/cli/attractorfile.h"
#include "tools/cli/commands.h"
#include "tools/cli/density.h"
#include "tools/cli/json.h"
#include "tools/cli/options.h"
#include "tools/cli/output.h"
#include "tools/cli/parts.h"
#include "tools/cli/progress.h"
#include "tools/cli/search.h"
#include "tools/cli/searchpart.h"
#include "tools/cli/session.h"
#include "tools/cli/threads.h"
#include "view/framing.h"
#include "engine/pool.h"
#include "view/viewstate.h"

namespace {

// Built by a lambda that is called at once, because the integrator options come from a function
// and have to be appended to the literal list before the table becomes const.
const CommandSyntax kSyntax = [] {
  CommandSyntax s = {
    "search",
    "--kind quadratic2d|cubic2d|quadratic3d|flow3d [--count N] [--seed S]\n"
    "                       [--min-lyapunov L] [--tries N] [--step H] [--integrator NAME]\n"
    "                       [--tolerance TOL] [--size WxH] --out DIR",
    "Tries polynomial maps (or flows) with random coefficients and keeps the\n"
    "chaotic ones: an orbit from (0.05, 0.05[, 0.05]) that stays bounded, whose\n"
    "largest Lyapunov exponent is at least L, and that fills enough of its box.\n"
    "Each coefficient is one of -1.2, -1.1, ..., 1.2, written A to Y, so a system is\n"
    "its code: E (quadratic2d, 12 coefficients), F (cubic2d, 20), I (quadratic3d,\n"
    "30) or O (flow3d, 30), then one letter per coefficient. Each hit is saved as\n"
    "DIR/CODE.spz (a 2D view, or a 3D view, of its orbit from a start point on the\n"
    "attractor, fitted to the whole run with a margin) and DIR/CODE.png (the density\n"
    "of that view, as render --density draws it), and one JSON line on stdout gives\n"
    "its code, exponents, kaplan_yorke and file.",
    "Candidate k of a search depends on the seed and k alone, and the hits are\n"
    "taken in candidate order: the same seed finds the same codes on any number of\n"
    "threads (TARVOL_THREADS=N). A search that takes more than a second shows its\n"
    "progress on a terminal; Ctrl+C stops it and keeps the hits written so far.\n"
    "\n"
    "With --part I/N the search tries only candidates I, I+N, I+2N, ... (stream I)\n"
    "and keeps up to --count of their hits' numbers in the partial file --out; 'tarvol-cli\n"
    "merge PARTS --out DIR' then writes and prints exactly the hits of the whole\n"
    "search with the same seed, --count and --tries.\n"
    "\n"
    "Exit status: 0 done (also with fewer hits than --count, said on stderr), 1 a\n"
    "failed write, 2 bad usage, 130\n"
    "interrupted (Ctrl+C, SIGTERM or SIGHUP: only whole results are written).\n",
    {
        {QStringLiteral("kind"),
         QStringLiteral("What to search: quadratic2d, cubic2d, "
                        "quadratic3d or flow3d."),
         QStringLiteral("K")},
        {QStringLiteral("count"), QStringLiteral("Hits to find, 1 or more (default 10)."),
         QStringLiteral("N")},
        {QStringLiteral("seed"), QStringLiteral("The search's seed (default 1)."),
         QStringLiteral("S")},
        {QStringLiteral("min-lyapunov"),
         QStringLiteral("The least largest exponent of a hit, per step (per unit time for "
                        "flows); default 0.005."),
         QStringLiteral("L")},
        {QStringLiteral("tries"), QStringLiteral("Candidates to try at most (default 1000000)."),
         QStringLiteral("N")},
        {QStringLiteral("step"),
         QStringLiteral("The integration step of flows (the settings' Iteration, default "
                        "0.1): the program draws a hit right with the same Iteration."),
         QStringLiteral("H")},
        {QStringLiteral("size"), QStringLiteral("The pictures' size (default 640x480)."),
         QStringLiteral("WxH")},
        {QStringLiteral("out"), QStringLiteral("The folder for the hits (made if missing); "
                                               "with --part the partial file."),
         QStringLiteral("DIR")},
        {QStringLiteral("part"),
         QStringLiteral("Searches stream I (from 0) of N into the partial file --out, for "
                        "'tarvol-cli merge'."),
         QStringLiteral("I/N")},
    },
    {},
    0,
    0,
    QString(),
    QString(),
  };
  for (const QCommandLineOption& o : IntegratorOptionList()) s.options.push_back(o);
  return s;
}();

// Counted steps of a hit's density picture.
constexpr uint64_t kPictureSteps = 4000000;

// A hit with all that is needed to save it: the code names its files, the formulas define the
// system, and the outcome holds the start point and exponents. In a search it is made by a worker
// and handed to the thread that writes.
struct Found {
  std::string code;
  std::vector<std::string> formulas;
  SearchOutcome outcome;
};

// The hits' folder, made with its parents when missing; false after the message
// with the system's reason.
bool MakeFolder(const std::string& dir) {
  // The error_code form reports a failure instead of throwing, and a folder that already exists is
  // no error. The second test catches a path that exists but is no folder; without a system error
  // the message says that a file is in the way.
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!ec && std::filesystem::is_directory(dir, ec)) return true;
  FileError(dir, "cannot make the folder: %s",
            (ec ? ec.message() : std::string("a file of that name is in the way")).c_str());
  return false;
}

// Makes the hit's attractor as `make` would, draws its picture and saves both.
// False after the message.
bool WriteHit(const SearchKindInfo& kind, const Found& f, const std::string& dir,
              const SearchSettings& settings, Progress& progress, std::string& spz) {
  AttractorParts parts;
  parts.formulas = f.formulas;
  // Copies as many values as the system has dimensions, two for a planar map and three for a
  // system in space. They come from the judged orbit, so the view starts on the attractor and not
  // at the search's common start.
  parts.starts = {std::vector<double>(f.outcome.start, f.outcome.start + kind.dimension)};
  parts.name = f.code;
  const int made = BuildAttractor(parts);
  if (made < 0) return false;
  const uint16_t attr = uint16_t(made);
  const HWND h = NewView(kind.dimension == 2 ? kView2D : kView3D, false);
  // A missing window leads to a null view as well, so the one test below covers both failures.
  ViewState* v = h ? Cli().viewState(h) : nullptr;
  if (v == nullptr) return false;
  // Has to be set before FitWholeRun, which frames the view on the points of a run of this length.
  v->dwNumPoints = uint32_t(settings.pictureSteps);
  // Framed on every point the view draws (its start lies on the attractor).
  FitWholeRun(attr, v->wWin);
  InitNewAttractor(attr);

  const std::string base = dir + "/" + f.code;
  QImage image(v->widthpix, v->heightpix, QImage::Format_RGB32);
  if (image.isNull()) {
    Error("cannot make a picture of %ux%u pixels", unsigned(v->widthpix), unsigned(v->heightpix));
    return false;
  }
  // The density of the view's region: a picture of the attractor, not of 20 000
  // dots. Eight orbits whatever the threads, so the picture is the same on any.
  DensityOptions density;
  density.on = true;
  // This count is for the picture alone. The view keeps the number of points set above, so opening
  // the saved file does not start a run of this size.
  density.settings.steps = kPictureSteps;
  density.settings.orbits = 8;
  density.settings.threads = CliThreads();
  // Any end but kEnded counts as a failure, an interruption included. The callers tell the two
  // apart by asking progress.interrupted().
  if (DrawDensity(*v, image, density, progress) != RunEnd::kEnded) return false;
  std::string reason;
  // The picture goes first, so a failure here leaves no .spz of this hit that would look like a
  // finished one.
  if (!WriteImage(image, base + ".png", reason)) {
    FileError(base + ".png", "cannot write: %s", reason.c_str());
    return false;
  }
  spz = base + ".spz";
  return SaveSpz(attr, spz, spz);
}

// Called only after WriteHit has succeeded, so a printed line names a file that was saved.
void PrintHit(const Found& f, const std::string& spz) {
  QJsonObject o;
  o[QStringLiteral("code")] = Latin1(f.code);
  o[QStringLiteral("exponents")] = JsonReals(f.outcome.spectrum.exponents);
  o[QStringLiteral("kaplan_yorke")] = JsonReal(f.outcome.spectrum.kaplanYorke);
  o[QStringLiteral("file")] = Latin1(spz);
  PrintJson(o, true);
}

}  // namespace

// Rebuilds the hits from their candidate numbers: the seed and a number give the code, and the
// code gives the formulas. The first pass judges them, the second writes and prints in the order
// of `hits`, which should therefore be candidate order. At least one part is needed, because the
// job and the picture size come from the first.
int MergeSearchParts(const std::vector<PartFile>& parts, const std::vector<uint64_t>& hits,
                     const std::string& dir) {
  SearchJob job;
  ReadSearchJob(parts.at(0).settings, job);  // checked with the part's kind
  // Leaves room for a slash, the code (one letter for the kind and one per coefficient) and a
  // four-character extension. For a code with 12 coefficients that is 2 + 13 + 4 = 19 on top of
  // the folder's length.
  if (dir.size() + 2 + size_t(1 + CoefficientCount(*job.kind)) + 4 >= size_t(kPathField)) {
    Error("the --out path is too long");
    return kExitUsage;
  }
  Cli().viewWidth = parts[0].width;
  Cli().viewHeight = parts[0].height;
  // The flow settings are globals. They are set from the job, so that the files and pictures are
  // made with the step and integrator the parts were searched with, not with this process's
  // defaults.
  dIteration = job.settings.dt;
  bIntegrator = job.settings.integrator;
  dTolerance = job.settings.tolerance;
  Progress progress("search merge");
  // Every hit judged again before the first is written: parts of another
  // tarvol-cli (whose candidates are not hits here) leave nothing behind.
  std::vector<Found> found;
  for (uint64_t k : hits) {
    if (progress.interrupted()) {
      Error("interrupted; nothing written");
      return kExitInterrupted;
    }
    Found f;
    f.code = CandidateCode(*job.kind, job.seed, k);
    f.formulas = CodeFormulas(f.code);
    f.outcome = JudgeCandidate(*job.kind, f.formulas, job.settings);
    if (f.outcome.verdict != Verdict::kHit) {
      Error("candidate %llu (%s) is no hit here; the parts come from another tarvol-cli; "
            "nothing written",
            static_cast<unsigned long long>(k), f.code.c_str());
      return kExitBadInput;
    }
    found.push_back(std::move(f));
    // Judging is the first half of the bar and writing the second. With 10 hits the total is 20:
    // judging ends at 10, or 50%, and each hit written adds one more.
    progress.update(found.size(), 2 * hits.size());
  }
  // Made only once all hits have passed, so a refused merge does not even leave an empty folder.
  if (!MakeFolder(dir)) return kExitBadInput;
  size_t written = 0;
  for (const Found& f : found) {
    std::string spz;
    if (!WriteHit(*job.kind, f, dir, job.settings, progress, spz)) {
      if (!progress.interrupted()) return kExitBadInput;
      Error("interrupted; %zu hits written in %s", written, dir.c_str());
      return kExitInterrupted;
    }
    PrintHit(f, spz);
    ++written;
    progress.update(hits.size() + written, 2 * hits.size());
  }
  if (hits.size() < job.count)
    Error("note: %zu of %llu hits", hits.size(), static_cast<unsigned long long>(job.count));
  return kExitOk;
}

// Checks the options, then runs workers that judge candidates and fill a shared map, while take()
// empties the map in order and does all writing and printing. With --part no hit is written: their
// numbers are gathered and saved in one file at the end.
int RunSearch(const std::vector<std::string>& args) {
  CommandLine line(kSyntax);
  if (int e = line.parse(args)) return e;
  if (line.helpShown()) return kExitOk;
  if (!line.isSet("kind")) return line.usage("--kind is needed");
  const SearchKindInfo* kind = FindSearchKind(line.value("kind"));
  if (kind == nullptr)
    return line.usage("bad --kind '%s' (quadratic2d, cubic2d, quadratic3d or flow3d)",
                      line.value("kind").c_str());
  uint64_t count = 10, seed = 1, tries = 1000000;
  if (line.isSet("count") && !ParseCount(line.value("count"), 1, 1000000, count))
    return line.usage("bad --count '%s' (1 to 1000000)", line.value("count").c_str());
  if (line.isSet("seed") && !ParseCount(line.value("seed"), 0, UINT64_MAX, seed))
    return line.usage("bad --seed '%s' (a whole number)", line.value("seed").c_str());
  // The bound of half the 64-bit range leaves headroom: workers go on to compute candidate numbers
  // somewhat past tries before they see that they are done, and those must not wrap round to small
  // ones.
  if (line.isSet("tries") && !ParseCount(line.value("tries"), 1, UINT64_MAX >> 1, tries))
    return line.usage("bad --tries '%s' (1 or more)", line.value("tries").c_str());
  SearchSettings settings;
  if (line.isSet("min-lyapunov") && !ParseDecimal(line.value("min-lyapunov"), settings.minLyapunov))
    return line.usage("bad --min-lyapunov '%s' (a decimal number)",
                      line.value("min-lyapunov").c_str());
  if (line.isSet("step")) {
    if (!ParseTimeStep(line.value("step"), dIteration))
      return line.usage("bad step '%s' (a decimal number above 0)", line.value("step").c_str());
  }
  // Flows are searched with RK4 unless told otherwise: Euler's chaos at the step
  // is mostly the step's.
  if (!line.isSet("integrator") && kind && kind->flow) bIntegrator = Integrator::kRk4;
  // Read after the default above, so that a given --integrator wins. The globals are then copied
  // into settings, which the workers judge by and the partial file stores, so both must come after
  // this line.
  if (int e = ReadIntegratorOptions(line)) return e;
  settings.dt = dIteration;
  settings.integrator = bIntegrator;
  settings.tolerance = dTolerance;
  if (line.isSet("size") && !ParseSize(line.value("size"), Cli().viewWidth, Cli().viewHeight))
    return line.usage("bad size '%s' (WxH, each 1 to 32767)", line.value("size").c_str());
  PartSpec part;
  if (int e = ReadPartOption(line, part)) return e;
  if (part.given)
    if (int e = CheckPartOut(line)) return e;
  const std::string dir = line.value("out");
  if (dir.empty()) return line.usage("--out DIR is needed");
  // Tested before the folder is made, so a refused name leaves nothing behind. With --part the
  // same limit applies to the partial file's name.
  if (dir.size() + 2 + size_t(1 + CoefficientCount(*kind)) + 4 >= size_t(kPathField))
    return line.usage("the --out path is too long");
  // With --part, dir is the name of a file, so no folder may be made there.
  if (!part.given && !MakeFolder(dir)) return kExitBadInput;

  // Candidates are judged on the pool in any order; the hits are taken, written
  // and printed here in candidate order, so the threads change nothing of them.
  std::mutex mutex;
  // The key is the position j in this stream. A null entry means judged and no hit; it has to be
  // stored, or take() could not tell it from a candidate still being judged.
  std::map<uint64_t, std::unique_ptr<Found>> judged;  // judged, not yet taken
  std::atomic<uint64_t> next{0};
  std::atomic<bool> stop{false};
  // The workers do not touch these counters or the two flags below, so they need no lock. What the
  // workers have to see goes through the atomics.
  uint64_t taken = 0, hits = 0;
  bool failed = false, interrupted = false;
  // A part takes candidates part, part + parts, ...: its j-th is candidate
  // candidateOf(j); it keeps the numbers of its hits instead of writing them.
  auto candidateOf = [&](uint64_t j) { return part.part + j * part.parts; };
  // Filled in the order in which candidates are taken, so the numbers rise.
  std::vector<uint64_t> partHits;
  Progress progress("search");
  // Takes entries strictly by position and returns at the first gap: with 0, 1 and 3 judged it
  // takes 0 and 1, then leaves 3 until 2 has arrived. This keeps the output independent of which
  // thread finishes first.
  auto take = [&] {
    for (;;) {
      std::unique_ptr<Found> f;
      {
        // The lock is held just long enough to move the entry out. Writing a hit is slow, and
        // holding the lock meanwhile would stall the workers.
        std::lock_guard<std::mutex> lock(mutex);
        auto it = judged.find(taken);
        if (it == judged.end()) return;
        f = std::move(it->second);
        judged.erase(it);
      }
      ++taken;
      // Once there are enough hits, or after a failure, the remaining entries are still drained
      // from the map, but nothing more is written or counted as a hit.
      if (hits >= count || failed || interrupted || !f) continue;
      if (part.given) {
        partHits.push_back(candidateOf(taken - 1));
        if (++hits >= count) stop = true;
        continue;
      }
      std::string spz;
      if (!WriteHit(*kind, *f, dir, settings, progress, spz)) {
        if (progress.interrupted()) {
          interrupted = true;
        } else {
          failed = true;
        }
        stop = true;
        continue;
      }
      ++hits;
      PrintHit(*f, spz);
      if (hits >= count) stop = true;
    }
  };
  const unsigned workers = PoolThreads(CliThreads());
  // Candidates are taken in order (a part's in its stream's order), so once
  // `count` hits are among those judged, the first `count` in candidate order
  // are among those taken: no more need be.
  std::atomic<uint64_t> hitsJudged{0};
  RunOnPool(
      workers,
      [&](unsigned) {
        for (;;) {
          // Tested before a number is taken, not after. A number once taken and below tries is
          // always judged and stored, so stopping leaves no gap at which take() would wait.
          // Relaxed order is enough for stop, because the results themselves are guarded by the
          // mutex.
          if (stop.load(std::memory_order_relaxed) || hitsJudged.load() >= count ||
              progress.interrupted())
            return;
          const uint64_t j = next.fetch_add(1);
          // With --part 1/3 the positions j = 0, 1, 2 give the candidates 1, 4, 7.
          const uint64_t k = candidateOf(j);
          if (k >= tries) return;
          std::unique_ptr<Found> f;
          const std::string code = CandidateCode(*kind, seed, k);
          std::vector<std::string> formulas = CodeFormulas(code);
          SearchOutcome outcome = JudgeCandidate(*kind, formulas, settings);
          if (outcome.verdict == Verdict::kHit) {
            f.reset(new Found{code, std::move(formulas), std::move(outcome)});
            // Raised before the entry is stored, so other workers may stop while this one is still
            // on its way to the map. The last take() after the pool has ended picks the entry up.
            ++hitsJudged;
          }
          std::lock_guard<std::mutex> lock(mutex);
          judged[j] = std::move(f);
        }
      },
      [&] {
        // Polled while the workers run: it saves what is ready, so hits appear during the search,
        // and passes an interruption on to both flags.
        take();
        if (progress.interrupted()) {
          interrupted = true;
          stop = true;
        }
        progress.update(hits, count);
      });
  take();  // what the workers finished after the last poll
  // Catches a signal that came after the last poll. An interruption is then reported ahead of a
  // failed write.
  if (progress.interrupted()) interrupted = true;
  if (interrupted) {
    // A part's file is written only whole: an interrupted stream leaves none.
    if (part.given) {
      Error("interrupted; nothing written");
    } else {
      Error("interrupted; %llu hits written in %s", static_cast<unsigned long long>(hits),
            dir.c_str());
    }
    return kExitInterrupted;
  }
  if (failed) return kExitBadInput;
  if (part.given) {
    PartFile p;
    p.kind = PartKind::kSearch;
    p.width = Cli().viewWidth;
    p.height = Cli().viewHeight;
    p.part = part.part;
    p.parts = part.parts;
    SearchJob job;
    job.kind = kind;
    job.seed = seed;
    job.count = count;
    job.tries = tries;
    job.settings = settings;
    // The bytes that MergeSearchParts reads back with ReadSearchJob. The hash on the next line is
    // made from them, so job has to be complete before this point.
    p.settings = SearchJobBytes(job);
    p.job = HashJob(PartKind::kSearch, p.settings);
    // The payload is only the candidate numbers, 8 bytes each, so 3 hits take 24 bytes. Codes and
    // formulas are left out because the merge derives them again from the seed.
    ByteWriter w(p.payload);
    for (uint64_t k : partHits) w.u64(k);
    std::string reason;
    if (!WritePartFile(dir, p, reason)) {
      FileError(dir, "cannot write: %s", reason.c_str());
      return kExitBadInput;
    }
    return kExitOk;
  }
  // Running out of candidates is no error: the note goes to stderr and the status stays 0. Here
  // taken is the number of candidates judged, since the whole range was worked through.
  if (hits < count)
    Error("note: %llu of %llu hits in %llu candidates", static_cast<unsigned long long>(hits),
          static_cast<unsigned long long>(count), static_cast<unsigned long long>(taken));
  return kExitOk;
}
