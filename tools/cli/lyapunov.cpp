// tarvol-cli lyapunov: the Lyapunov spectrum of one orbit of an attractor.
#include "engine/lyapunov.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <span>
#include <string>

#include "model/atomicfile.h"
#include "model/extern.h"
#include "model/lifecycle.h"
#include "tools/cli/commands.h"
#include "tools/cli/input.h"
#include "tools/cli/json.h"
#include "tools/cli/options.h"
#include "tools/cli/progress.h"
#include "tools/cli/session.h"
#include "view/iterate.h"
#include "engine/pool.h"

namespace {

// A lambda builds the table because its options come from two places: those written out here and
// the shared integrator options appended at the end. It is const once built.
const CommandSyntax kSyntax = [] {
  CommandSyntax s = {
    "lyapunov",
    "FILE.spz|- [--orbit N] [--steps N] [--transient N] [--step H] [--integrator NAME]\n"
    "                                 [--tolerance TOL] [--trace FILE]",
    "Computes the Lyapunov exponents of one orbit of the attractor, one per formula,\n"
    "in natural logarithms, largest first, and prints them as one JSON object:\n"
    "  exponents     the spectrum (null for minus infinity: a superstable orbit)\n"
    "  kaplan_yorke  the Kaplan-Yorke dimension, null when the largest is negative\n"
    "  stderr        each exponent's standard error, from 20 batch means (null\n"
    "                with fewer than 2 batches)\n"
    "  zero_exponent a flow's exponent nearest 0 (exactly 0 for the flow itself:\n"
    "                how far it is off says how far to trust the rest)\n"
    "  per           \"step\" for a map, \"time\" for a flow (the sums over steps x H)\n"
    "  steps, transient, orbit   what was computed",
    "The tangent map is exact, the formulas' derivatives by forward mode, with\n"
    "Gram-Schmidt re-orthonormalisation after every step; a flow is\n"
    "stepped as the views step it (--integrator, default euler), so its exponents\n"
    "are those of that step: of the flow itself as the step gets exact.\n"
    "An orbit that leaves the finite numbers has no exponents: nothing is printed.\n"
    "A run that takes more than a second shows its progress on a terminal; Ctrl+C\n"
    "stops it.\n"
    "\n"
    "Exit status: 0 printed, 1 bad file or an orbit that leaves the finite numbers,\n"
    "2 bad usage, 130\n"
    "interrupted (Ctrl+C, SIGTERM or SIGHUP: only whole results are written).\n",
    {
        {QStringLiteral("orbit"),
         QStringLiteral("The orbit, by its start point from 0 (default 0)."), QStringLiteral("N")},
        {QStringLiteral("steps"), QStringLiteral("Steps measured, 1 or more (default 100000)."),
         QStringLiteral("N")},
        {QStringLiteral("transient"), QStringLiteral("Steps first, not measured (default 1000)."),
         QStringLiteral("N")},
        {QStringLiteral("step"),
         QStringLiteral("The integration step of a flow (the settings' Iteration, default "
                        "0.1)."),
         QStringLiteral("H")},
        {QStringLiteral("trace"),
         QStringLiteral("Writes the running estimates as CSV to FILE: step,e0,e1,... (sorted, "
                        "largest first), 1000 rows at most and the last step's."),
         QStringLiteral("FILE")},
    },
    {},
    1,
    1,
    QStringLiteral("FILE.spz"),
    QStringLiteral("The specification file; - reads it from standard input."),
  };
  // The synopsis names --integrator and --tolerance, but their definitions come from this list,
  // which make appends too, so both commands take them in the same form.
  for (const QCommandLineOption& o : IntegratorOptionList()) s.options.push_back(o);
  return s;
}();

}  // namespace

int RunLyapunov(const std::vector<std::string>& args) {
  CommandLine line(kSyntax);
  if (int e = line.parse(args)) return e;
  if (line.helpShown()) return kExitOk;
  uint64_t orbit = 0;
  LyapunovSettings settings;
  // This checks only against the fixed limit of start points. Whether the file has that many is
  // known after it is loaded, so a second check follows there.
  if (line.isSet("orbit") && !ParseCount(line.value("orbit"), 0, kMaxStarts - 1, orbit))
    return line.usage("bad --orbit '%s' (0 to %d)", line.value("orbit").c_str(), kMaxStarts - 1);
  // Half the 64-bit range is the limit here and for --transient, so that transient + steps below
  // cannot wrap and both numbers stay positive when cast to qint64 for the JSON.
  if (line.isSet("steps") && !ParseCount(line.value("steps"), 1, UINT64_MAX >> 1, settings.steps))
    return line.usage("bad --steps '%s' (1 or more)", line.value("steps").c_str());
  if (line.isSet("transient") &&
      !ParseCount(line.value("transient"), 0, UINT64_MAX >> 1, settings.transient))
    return line.usage("bad --transient '%s' (0 or more)", line.value("transient").c_str());
  // The step goes through the global dIteration, which settings.dt copies below. Without --step
  // the copy takes whatever value dIteration already holds.
  if (line.isSet("step")) {
    double h = 0;
    if (!ParseTimeStep(line.value("step"), h))
      return line.usage("bad step '%s' (a decimal number above 0)", line.value("step").c_str());
    dIteration = h;
  }
  if (int e = ReadIntegratorOptions(line)) return e;
  settings.dt = dIteration;

  Input in;
  if (!ReadInput(line.positional()[0], in)) return kExitBadInput;
  const int attr = LoadSpecification(in);
  if (attr < 0) return kExitBadInput;
  const uint16_t a = uint16_t(attr);
  // wNumStart is the index of the last start point, not their number, hence > here and + 1 in the
  // message. With wNumStart 2 the orbits are 0 to 2, and --orbit 3 is refused as one of "3 start
  // points".
  if (orbit > Attractor[a].wNumStart) {
    Error("no orbit %llu in %s (it has %u start points)", static_cast<unsigned long long>(orbit),
          in.name.c_str(), unsigned(Attractor[a].wNumStart) + 1);
    return kExitBadInput;
  }

  // The attractor is locked only while the step is built from it. The run below works through
  // step, which therefore has to live until the run is over.
  LockAttractor(a);
  const OwnedStep step(AttractorSource(Attractor[a]));
  UnlockAttractor(a);
  // Start points lie one after another in a flat array, kCoords numbers apart however many
  // formulas there are: orbit 2 begins at dStart + 2 * kCoords.
  const double* start = Attractor[a].dStart + orbit * kCoords;
  // stop and done are the only things the computing task and the progress callback share while the
  // run lasts, so both are atomic.
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> done{0};
  std::string trace;
  const std::string tracePath = line.value("trace");
  if (line.isSet("trace")) {
    if (tracePath.empty()) return line.usage("empty --trace");
    // The division rounds up to keep the trace within about 1000 rows: 100000 steps give a row
    // every 100 steps, 1500 steps give (1500 + 999) / 1000 = 2, so 750 rows.
    settings.traceEvery = std::max<uint64_t>(1, (settings.steps + 999) / 1000);
    // The rows are collected in memory and written in one go after the run. The header waits for
    // the first call, since the length of e tells how many columns there are.
    settings.trace = [&trace](uint64_t step, const std::vector<double>& e) {
      if (trace.empty()) {
        trace = "step";
        for (size_t k = 0; k < e.size(); ++k) trace += ",e" + std::to_string(k);
        trace += '\n';
      }
      trace += std::to_string(step);
      char number[40];
      for (double v : e) {
        // 17 significant digits are enough to read the same double back. The longest such text,
        // with comma, sign, point and exponent, is about 25 characters, so it fits in number.
        std::snprintf(number, sizeof number, ",%.17g", v);
        trace += number;
      }
      trace += '\n';
    };
  }
  LyapunovResult r;
  {
    // The block ends the progress display before an error or the result is printed.
    Progress progress("orbit " + std::to_string(orbit));
    const uint64_t total = settings.transient + settings.steps;
    // The spectrum is one task on the pool, which leaves the second callback free to show progress
    // and watch for an interrupt. r is written by the task and read only after RunOnPool has
    // returned.
    RunOnPool(
        1, [&](unsigned) { r = LyapunovSpectrum(step.Source(), start, settings, &stop, &done); },
        [&] {
          // Relaxed order is enough, as the count is only displayed and no other data depends on
          // it.
          progress.update(done.load(std::memory_order_relaxed), total);
          if (progress.interrupted()) stop.store(true);
        });
  }
  // An interrupted run is told apart first, so that it ends with its own exit status and not as an
  // orbit that left the finite numbers.
  if (r.stopped) {
    Error("interrupted");
    return kExitInterrupted;
  }
  if (!r.ok) {
    if (r.tangentFailed)
      FileError(in.name, "the tangent map of orbit %llu leaves the finite numbers at step %llu",
                static_cast<unsigned long long>(orbit),
                static_cast<unsigned long long>(r.failedStep));
    else
      FileError(in.name, "orbit %llu leaves the finite numbers at step %llu",
                static_cast<unsigned long long>(orbit),
                static_cast<unsigned long long>(r.failedStep));
    return kExitBadInput;
  }
  // The trace is written before the JSON, so a failed write leaves standard output empty and the
  // exit status agrees with it.
  if (line.isSet("trace") &&
      !ReplaceFileAtomically(tracePath, std::span<const uint8_t>(
                                            reinterpret_cast<const uint8_t*>(trace.data()),
                                            trace.size()))) {
    FileError(tracePath, "cannot write the trace");
    return kExitBadInput;
  }
  QJsonObject o;
  o[QStringLiteral("exponents")] = JsonReals(r.exponents);
  o[QStringLiteral("stderr")] = JsonReals(r.stderrs);
  // A map has no direction along a flow whose exponent should be 0, so the key is left out for it
  // altogether, not printed as null.
  if (r.perTime) o[QStringLiteral("zero_exponent")] = JsonReal(r.zeroExponent);
  o[QStringLiteral("kaplan_yorke")] = JsonReal(r.kaplanYorke);
  o[QStringLiteral("per")] = r.perTime ? QStringLiteral("time") : QStringLiteral("step");
  o[QStringLiteral("steps")] = qint64(settings.steps);
  o[QStringLiteral("transient")] = qint64(settings.transient);
  o[QStringLiteral("orbit")] = qint64(orbit);
  PrintJson(o, false);
  return kExitOk;
}
