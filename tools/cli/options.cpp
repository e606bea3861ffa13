/*
 * Turns a command's words into checked values, with QCommandLineParser doing the splitting and
 * this code the messages, the help text and the number formats. A CommandLine is built from a
 * CommandSyntax, parse() is run once, and its result and helpShown() are tested before any value
 * is read. The readers of the run and integrator options then convert those values, and each
 * reports a mistake through usage(), whose exit status is passed straight up. ReadRunOptions only
 * fills a RunOptions, which ApplyFlowSettings later copies into the global settings, while
 * ReadIntegratorOptions writes to those globals itself.
 */
#include "tools/cli/options.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>

#include "formula/functions.h"
#include "tools/cli/diagnose.h"
#include "model/extern.h"
#include "tools/cli/session.h"

namespace {

// The name of the option in one of QCommandLineParser's messages "... '--name'.",
// which are the only ones it gives.
std::string QuotedName(const QString& message) {
  // Takes the first and the last quote, so a quote inside the value does no harm: from
  // '--help=a'b' comes --help=a'b, and the cut at "=" leaves --help.
  const qsizetype a = message.indexOf(QLatin1Char('\''));
  const qsizetype b = message.lastIndexOf(QLatin1Char('\''));
  // Covers no quote at all (both -1) and a single one (a equals b); the name is then empty.
  if (a < 0 || b <= a) return {};
  QString name = message.mid(a + 1, b - a - 1);
  const qsizetype eq = name.indexOf(QLatin1Char('='));
  if (eq >= 0) name.truncate(eq);
  return Bytes(name);
}

}  // namespace

// Each byte becomes the character of the same number, 0xE9 becoming U+00E9, and Bytes turns it
// back. The round trip is exact only for characters up to U+00FF, which is all that Latin1
// produces.
QString Latin1(const std::string& s) { return QString::fromLatin1(s.data(), qsizetype(s.size())); }
std::string Bytes(const QString& s) { return s.toLatin1().toStdString(); }

// Only a reference to syntax is kept, so the caller's object must live as long as the CommandLine;
// a temporary would dangle.
CommandLine::CommandLine(const CommandSyntax& syntax) : syntax_(syntax) {
  // Without this mode Qt would read -fit as the three short options -f, -i and -t.
  parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser_.setApplicationDescription(QString::fromLatin1(syntax.description));
  // Registered so that it appears in the option list; parse() answers --help itself before Qt's
  // parser runs.
  parser_.addOption(QCommandLineOption(QStringLiteral("help"), QStringLiteral("Shows this help.")));
  parser_.addOptions(QList<QCommandLineOption>(syntax.options.begin(), syntax.options.end()));
  if (!syntax.argName.isEmpty()) parser_.addPositionalArgument(syntax.argName, syntax.argDescription);
}

std::string CommandLine::helpText() const {
  // Qt's help begins with its own usage line; ours names the command.
  const QString qt = parser_.helpText();
  // Everything up to the first line break is Qt's usage line and is dropped; without a line break
  // no option text is left.
  const qsizetype firstBreak = qt.indexOf(QLatin1Char('\n'));
  std::string text = std::string("Usage: tarvol-cli ") + syntax_.name + " " + syntax_.synopsis + "\n\n";
  QString options = firstBreak < 0 ? QString() : qt.mid(firstBreak + 1);
  // Qt writes an optional value as a required one: "--fit <[MODE]>" becomes
  // "--fit[=MODE]", padded to keep the column.
  for (const QCommandLineOption& o : syntax_.options)
    if (o.valueName().startsWith(QLatin1Char('['))) {
      // "--fit <[MODE]>" has 14 characters and "--fit[=MODE]" 12, so two spaces are added and the
      // descriptions stay aligned. The search text must match Qt's layout exactly, or the
      // replacement quietly does nothing.
      const QString name = QLatin1String("--") + o.names().constFirst();
      const QString qtForm = name + QLatin1String(" <") + o.valueName() + QLatin1Char('>');
      QString ours = name + QLatin1String("[=") + o.valueName().mid(1);
      ours = ours.leftJustified(qtForm.size());
      options.replace(qtForm, ours);
    }
  text += Bytes(options);
  if (syntax_.epilogue && *syntax_.epilogue) text += std::string("\n") + syntax_.epilogue;
  // What no command's options tell: the language, the limits, the defaults.
  text += "\n" + FormulaHelp();
  return text;
}

// Returns kExitUsage so that callers can write "return usage(...)". The finished message goes
// through PrintableText and is printed with %s, so a percent sign in a user's argument is not read
// as a format.
int CommandLine::usage(const char* format, ...) const {
  va_list args;
  va_start(args, format);
  const std::string text = Formatted(format, args);
  va_end(args);
  std::fprintf(stderr, "tarvol-cli %s: %s\nTry 'tarvol-cli %s --help'.\n", syntax_.name,
               PrintableText(text).c_str(), syntax_.name);
  return kExitUsage;
}

// Goes from the help, through rewriting bare options and Qt's parsing, to the checks Qt does not
// make: repeats and the number of arguments. The first mistake found ends it with one message.
int CommandLine::parse(const std::vector<std::string>& args) {
  // --help anywhere before "--" wins over every mistake.
  for (const std::string& a : args) {
    // After "--" the words are file names, so "-- --help" names a file called --help.
    if (a == "--") break;
    if (a == "--help") {
      // Returns before Qt's parser has seen a word, so no option or argument can be read
      // afterwards; the caller must test helpShown() first.
      helpShown_ = true;
      const std::string help = helpText();
      std::fwrite(help.data(), 1, help.size(), stdout);
      return kExitOk;
    }
  }
  // Qt takes the first word as the program's name and skips it; without this one the first real
  // argument would be lost.
  QStringList words{QStringLiteral("tarvol-cli")};
  bool optionsEnded = false;
  for (const std::string& a : args) {
    QString word = Latin1(a);
    // Once set it stays set, and "--" itself already counts, so no later word is rewritten. Before
    // it, "--fit" becomes "--fit="; otherwise Qt would swallow the next word, as in "--fit a.spz",
    // as the option's value.
    optionsEnded = optionsEnded || a == "--";
    // A bare option of an optional value: the value "".
    if (!optionsEnded && a.size() > 1 && a[0] == '-')
      for (const QCommandLineOption& o : syntax_.options)
        if (o.valueName().startsWith(QLatin1Char('[')) &&
            (word == QLatin1String("--") + o.names().constFirst() ||
             word == QLatin1String("-") + o.names().constFirst()))
          word += QLatin1Char('=');
    words << word;
  }
  // parse() reports failure to the caller, whereas Qt's process() would print its own message and
  // exit.
  if (!parser_.parse(words)) {
    const QStringList unknown = parser_.unknownOptionNames();
    if (!unknown.isEmpty()) {
      // The word as it was typed: "-dash.spz" is not "--dash.spz".
      const std::string name = Bytes(unknown.first());
      // Used as it stands if no argument matches the name below.
      std::string word = "--" + name;
      for (const std::string& a : args) {
        if (a == "--") break;
        // rfind with position 0 looks only at the start of the word, so this gives the number of
        // leading dashes, 2, 1 or 0.
        const size_t dashes = a.rfind("--", 0) == 0 ? 2 : a.rfind('-', 0) == 0 ? 1 : 0;
        // The name must end where the word ends or at "=": for "--foo=3" the dashes are 2, the
        // name 3 long, and a[5] is "=". A longer word such as "--foobar" does not match foo.
        if (dashes && a.compare(dashes, name.size(), name) == 0 &&
            (a.size() == dashes + name.size() || a[dashes + name.size()] == '=')) {
          word = a;
          break;
        }
      }
      // A file name that begins with a dash is taken for an option, so when such a file exists the
      // message shows how to pass it after "--".
      struct stat st {};
      if (::stat(word.c_str(), &st) == 0)
        return usage("unknown option '%s' (for the file of that name: tarvol-cli %s -- %s)",
                     word.c_str(), syntax_.name, word.c_str());
      return usage("unknown option '%s'", word.c_str());
    }
    // The kind of mistake is told by the English start of Qt's message; a translated or reworded
    // one falls through to the last return and is shown unchanged.
    const QString message = parser_.errorText();
    const std::string name = QuotedName(message);
    if (message.startsWith(QLatin1String("Missing value")))
      return usage("option '%s' needs a value", name.c_str());
    if (message.startsWith(QLatin1String("Unexpected value")))
      return usage("option '%s' takes no value", name.c_str());
    return usage("%s", Bytes(message).c_str());
  }
  // Only options that the command repeats by design may come more than once.
  for (const QCommandLineOption& o : syntax_.options) {
    // Options are compared with repeatable by their first name, without dashes. For "--out a --out
    // b" values() has two entries, so it is refused unless "out" is listed there.
    const std::string name = Bytes(o.names().constFirst());
    bool repeatable = false;
    for (const std::string& r : syntax_.repeatable) repeatable = repeatable || r == name;
    if (!repeatable && parser_.values(o.names().constFirst()).size() > 1)
      return usage("option '--%s' given more than once", name.c_str());
  }
  // Checked last, so a wrong option is reported before a wrong number of arguments.
  const qsizetype n = parser_.positionalArguments().size();
  if (n < syntax_.minArgs) return usage("missing argument");
  // Position maxArgs is the first surplus argument: with maxArgs 1 and two files, at(1) is the
  // second.
  if (syntax_.maxArgs >= 0 && n > syntax_.maxArgs)
    return usage("unexpected argument '%s'",
                 Bytes(parser_.positionalArguments().at(syntax_.maxArgs)).c_str());
  return kExitOk;
}

// An option that is absent and one given as "--name=" both yield ""; isSet() tells them apart.
std::string CommandLine::value(const char* name) const {
  const QStringList v = parser_.values(QString::fromLatin1(name));
  return v.isEmpty() ? std::string() : Bytes(v.constLast());
}

std::vector<std::string> CommandLine::values(const char* name) const {
  std::vector<std::string> out;
  for (const QString& v : parser_.values(QString::fromLatin1(name))) out.push_back(Bytes(v));
  return out;
}

std::vector<std::string> CommandLine::given() const {
  std::vector<std::string> out;
  for (const QString& name : parser_.optionNames()) out.push_back(name.toStdString());
  return out;
}

std::vector<std::string> CommandLine::positional() const {
  std::vector<std::string> out;
  for (const QString& v : parser_.positionalArguments()) out.push_back(Bytes(v));
  return out;
}

// At most 19 digits are taken, and the largest such number, 9999999999999999999, is below 2^64, so
// the conversion cannot overflow. Longer input is refused even if it is only leading zeros. A
// number outside [min, max] has already been stored in out, so out counts only when true is
// returned.
bool ParseCount(const std::string& s, uint64_t min, uint64_t max, uint64_t& out) {
  if (s.empty() || s.size() > 19) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size() && out >= min && out <= max;
}

bool ParseDecimal(const std::string& s, double& out) {
  // The form first: strtod alone would take "inf", "nan" and hexadecimal.
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  // Counts the digits on both sides of the point together, so "5." and ".5" pass while "." and "-"
  // fail.
  size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    // An exponent needs a digit of its own: "1e" and "1e+" are refused here, though strtod would
    // read the 1 and stop.
    size_t exponent = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exponent;
    if (exponent == 0) return false;
  }
  // Anything left over, such as a trailing blank or a second point, makes the whole text invalid.
  if (i != s.size()) return false;
  // Numbers are read the C way (main sets LC_NUMERIC). Beyond the doubles strtod
  // gives an infinity, which has no value here; below them 0 or a subnormal, which
  // is still the number meant.
  out = std::strtod(s.c_str(), nullptr);
  return std::isfinite(out);
}

// Parses into a local, so out is untouched on failure. The test comes after conversion, so
// "1e-400", which becomes 0, is refused as well.
bool ParseTimeStep(const std::string& s, double& out) {
  double h = 0;
  if (!ParseDecimal(s, h) || !(h > 0)) return false;
  out = h;
  return true;
}

// Each piece between commas must be a number by itself, so "", "1,,2" and "1," all fail. For "1,2"
// the comma is at 1, 1 is stored, pos becomes 2, and the rest, "2", ends the loop. On failure out
// holds the numbers read so far.
bool ParseDecimals(const std::string& s, std::vector<double>& out) {
  out.clear();
  size_t pos = 0;
  for (;;) {
    const size_t comma = s.find(',', pos);
    double v = 0;
    if (!ParseDecimal(s.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos),
                      v))
      return false;
    out.push_back(v);
    if (comma == std::string::npos) return true;
    pos = comma + 1;
  }
}

bool ParseSize(const std::string& s, uint16_t& width, uint16_t& height) {
  // Splits at the first x only: "640x480x2" leaves "480x2" for the height, which ParseCount
  // refuses because of the letter.
  const size_t x = s.find_first_of("xX");
  if (x == std::string::npos) return false;
  uint64_t w = 0, h = 0;
  if (!ParseCount(s.substr(0, x), 1, 32767, w) || !ParseCount(s.substr(x + 1), 1, 32767, h))
    return false;
  // Both numbers are at most 32767, so the casts lose nothing, and the outputs change only when
  // both are good.
  width = uint16_t(w);
  height = uint16_t(h);
  return true;
}

// The brackets in the value name "[MODE]" are what make parse() accept a bare --fit and helpText()
// print it as --fit[=MODE].
std::vector<QCommandLineOption> RunOptionList() {
  std::vector<QCommandLineOption> list{
      {QStringLiteral("view"),
       QStringLiteral("The view, numbered from 0 in the order of the file's records."),
       QStringLiteral("N")},
      {QStringLiteral("size"),
       QStringLiteral("The window's client size, each 1 to 32767 (default 640x480). It "
                      "decides what is drawn, and the columns of a bifurcation view."),
       QStringLiteral("WxH")},
      {QStringLiteral("fit"),
       QStringLiteral("Fits the view first to every point it will draw, past the first 1% "
                      "(at least 100 steps), with 4% of the window free on each side: the "
                      "region of a 2D view, the zoom and centre of a 3D view; of "
                      "a bifurcation view the vertical range of a sweep of 64 columns with its "
                      "UF and up to 1000 points, with the same margin; 2D and bifurcation "
                      "views framed y up. --fit=justify does exactly what the view's justify "
                      "dialog's fit button does: a 2D or 3D view framed on its first 1000 "
                      "steps, a bifurcation view's vertical range from 100 columns of at most "
                      "10000 transient and 100 recorded steps, without a margin, each keeping "
                      "the view's way up."),
       QStringLiteral("[MODE]")},
      {QStringLiteral("step"),
       QStringLiteral("The integration step of a flow (the settings' Iteration, default "
                      "0.1)."),
       QStringLiteral("H")},
  };
  // Appended from the shared list so that these two options read the same in every command that
  // offers them.
  for (const QCommandLineOption& o : IntegratorOptionList()) list.push_back(o);
  return list;
}

// The names and the range described here are enforced in ReadIntegrator; a change to one needs the
// other.
std::vector<QCommandLineOption> IntegratorOptionList() {
  return {
      {QStringLiteral("integrator"),
       QStringLiteral("How a flow takes its step: euler (the default), rk4 (classic "
                      "fourth-order Runge-Kutta) or dopri5 (Dormand-Prince 5(4), adaptive, "
                      "its points at the step by dense output)."),
       QStringLiteral("NAME")},
      {QStringLiteral("tolerance"),
       QStringLiteral("dopri5's error tolerance per step, relative and absolute (default "
                      "1e-6), 1e-15 to 1."),
       QStringLiteral("TOL")},
  };
}

namespace {
// The integrator options into their fields; false after the message.
int ReadIntegrator(const CommandLine& line, bool& given, Integrator& m, bool& tolGiven,
                   double& tol) {
  // An option that is not given leaves its value and its flag as the caller set them.
  if (line.isSet("integrator")) {
    if (!ParseIntegrator(line.value("integrator"), m))
      return line.usage("bad integrator '%s' (euler, rk4 or dopri5)",
                        line.value("integrator").c_str());
    given = true;
  }
  if (line.isSet("tolerance")) {
    // tol may already hold the refused number when this fails, so callers must not use it after an
    // error.
    if (!ParseDecimal(line.value("tolerance"), tol) || !(tol >= 1e-15 && tol <= 1))
      return line.usage("bad tolerance '%s' (a number from 1e-15 to 1)",
                        line.value("tolerance").c_str());
    tolGiven = true;
  }
  return kExitOk;
}
}  // namespace

// Works on copies that start from the present settings and stores them only after both options are
// read, so a bad --tolerance does not leave a new integrator behind. The flags are not needed
// here, since an option not given just writes back the old value.
int ReadIntegratorOptions(const CommandLine& line) {
  bool given = false, tolGiven = false;
  Integrator m = bIntegrator;
  double tol = dTolerance;
  if (int e = ReadIntegrator(line, given, m, tolGiven, tol)) return e;
  bIntegrator = m;
  dTolerance = tol;
  return kExitOk;
}

// Copies only what was typed, so whatever else the settings hold stays in force. Settings changed
// after this call would override the user's options.
void ApplyFlowSettings(const RunOptions& run) {
  if (run.step) dIteration = run.dIteration;
  if (run.integratorGiven) bIntegrator = run.integrator;
  if (run.toleranceGiven) dTolerance = run.tolerance;
}

int ReadRunOptions(const CommandLine& line, RunOptions& out) {
  // Starts from the defaults, so nothing survives from an earlier use of out.
  out = RunOptions{};
  if (line.isSet("size") && !ParseSize(line.value("size"), out.width, out.height))
    return line.usage("bad size '%s' (WxH, each 1 to 32767)", line.value("size").c_str());
  if (line.isSet("view")) {
    uint64_t n = 0;
    // The bound keeps the number well inside a long, and no valid view can be mistaken for -1,
    // which means not given.
    if (!ParseCount(line.value("view"), 0, 1000000, n))
      return line.usage("bad view number '%s'", line.value("view").c_str());
    out.view = long(n);
  }
  if (line.isSet("fit")) {
    // A bare --fit arrives here as "", because parse() added the "=", and means the same as
    // --fit=whole.
    const std::string mode = line.value("fit");
    if (mode == "justify")
      out.fit = FitMode::kJustify;
    else if (mode.empty() || mode == "whole")
      out.fit = FitMode::kWhole;
    else
      return line.usage("bad fit '%s' (--fit, --fit=whole or --fit=justify)", mode.c_str());
  }
  if (line.isSet("step")) {
    // Any finite number is accepted, including 0 and negative ones, unlike in ParseTimeStep.
    if (!ParseDecimal(line.value("step"), out.dIteration))
      return line.usage("bad step '%s' (a decimal number)", line.value("step").c_str());
    // A flag is needed because typing 0.1 gives the same number as the default, yet must still
    // replace the step in the settings.
    out.step = true;
  }
  return ReadIntegrator(line, out.integratorGiven, out.integrator, out.toleranceGiven,
                        out.tolerance);
}

// The function names come from the table in fn::Functions(), so a new function appears in the help
// by itself. Those of arity 1 are listed bare, the others with "(a,b)" after the name.
std::string FormulaHelp() {
  std::string one, two;
  for (const fn::Function& f : fn::Functions()) {
    if (f.arity == 1) one += (one.empty() ? "" : " ") + std::string(f.name);
    else two += (two.empty() ? "" : " ") + std::string(f.name) + "(a,b)";
  }
  // The limits and defaults below are plain text, so a change to the real ones must be repeated
  // here by hand.
  return
    "Formulas: a letter, \"=\" for a map or \"'=\" for a flow, then an expression of\n"
    "  numbers (2, 0.5, 1e-3), one-letter names, + - * / and ^ (power), parentheses,\n"
    "  and the functions " + one + "\n"
    "  (one argument) and " + two + "\n"
    "  (tarvol-cli check --help tells what each gives at the edges of its domain).\n"
    "  The letters left of \"=\" are the variables, every other letter a constant;\n"
    "  two letters in a row are no product (write a*b). Blanks are ignored; tabs\n"
    "  and upper-case letters are errors.\n"
    "Limits: 10 formulas, 127 characters each (without blanks), 8 start points,\n"
    "  5 views, names of at most 19 bytes.\n"
    "Unset constants and start values are 0. Flows take Euler steps of 0.1 (--step\n"
    "  and --integrator of render and points).\n"
    "New views: 1000 points, mode points.\n"
    "  bifurcation: sweeps the first constant from 1.9 to 3.0 across the window,\n"
    "    plots formula 0 from 0.15 to 1.35, UF 100 (steps not drawn per column);\n"
    "    it sets start value 0.1 when no --start is given.\n"
    "  2d: formulas 0 and 1, region -0.4 to 1.3 by -0.5 to 1.2.\n"
    "  3d: formulas 0, 1 and 2 in the standard view (11 pixels a unit, y up).\n";
}
