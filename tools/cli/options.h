// A command's options: QCommandLineParser for the parsing and the option list of
// --help, the tool's own usage line and messages around it, and the readers of
// the values the commands take.
//
// Arguments are taken byte for byte (as Latin-1), so a file name or a formula
// reaches the command exactly as it was typed, whatever its encoding.
#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <vector>

#include "formula/integrator.h"
#include "tools/cli/fit.h"

// An option whose value name is in brackets ("[MODE]") takes its value only as
// --name=VALUE; given bare, its value is "".
struct CommandSyntax {
  const char* name;         // "render"
  const char* synopsis;     // what follows "tarvol-cli render" in the usage line
  const char* description;  // before the options
  const char* epilogue;     // after them: rules and exit statuses (FormulaHelp() follows)
  std::vector<QCommandLineOption> options;
  std::vector<std::string> repeatable;  // the options that may come more than once
  int minArgs;
  int maxArgs;  // -1: any number
  QString argName;         // "FILE.spz" in the argument list of --help
  QString argDescription;  // what it is
};

class CommandLine {
 public:
  explicit CommandLine(const CommandSyntax& syntax);

  // Parses the words after the command. kExitOk, or kExitUsage after the message.
  // With --help the help has been printed on stdout and helpShown() is true.
  int parse(const std::vector<std::string>& args);
  bool helpShown() const { return helpShown_; }
  // The whole --help text.
  std::string helpText() const;

  bool isSet(const char* name) const { return parser_.isSet(QString::fromLatin1(name)); }
  // The last value of an option, or "" when it is not given.
  std::string value(const char* name) const;
  std::vector<std::string> values(const char* name) const;
  std::vector<std::string> positional() const;
  // The options given, by the names they were given with.
  std::vector<std::string> given() const;

  // "tarvol-cli NAME: message" and the hint at --help, on stderr; kExitUsage.
  int usage(const char* format, ...) const __attribute__((format(printf, 2, 3)));

 private:
  const CommandSyntax& syntax_;
  QCommandLineParser parser_;
  bool helpShown_ = false;
};

// Byte-for-byte text between the arguments and Qt.
QString Latin1(const std::string& s);
std::string Bytes(const QString& s);

// A whole decimal number in [min, max].
bool ParseCount(const std::string& s, uint64_t min, uint64_t max, uint64_t& out);
// A finite decimal number: digits with an optional sign, point and exponent
// ("1", "-0.5", ".25", "2e-3"); not "nan", "inf", "0x10", nor one beyond the
// doubles, such as 1e400.
bool ParseDecimal(const std::string& s, double& out);
// A flow's integration step for a measure per unit time (lyapunov, search): a
// decimal number above 0, since the exponents are sums over steps divided by the
// time; false otherwise.
bool ParseTimeStep(const std::string& s, double& out);
// Numbers separated by commas.
bool ParseDecimals(const std::string& s, std::vector<double>& out);
// "WxH", each 1 to 32767.
bool ParseSize(const std::string& s, uint16_t& width, uint16_t& height);

// The options render and points share.
struct RunOptions {
  uint16_t width = 640, height = 480;
  long view = -1;  // -1: not given
  FitMode fit = FitMode::kNone;
  bool step = false;
  double dIteration = 0.1;
  bool integratorGiven = false, toleranceGiven = false;
  Integrator integrator = Integrator::kEuler;
  double tolerance = kDefaultTolerance;
};
std::vector<QCommandLineOption> RunOptionList();
// Reads them; kExitOk or kExitUsage after the message.
int ReadRunOptions(const CommandLine& line, RunOptions& out);
// The step, integrator and tolerance given, into the settings.
void ApplyFlowSettings(const RunOptions& run);

// --integrator and --tolerance, which go with every --step.
std::vector<QCommandLineOption> IntegratorOptionList();
// Reads them into bIntegrator and dTolerance (left as they are when not given);
// kExitOk or kExitUsage after the message.
int ReadIntegratorOptions(const CommandLine& line);

// The formula language, the limits and the defaults, at the end of every --help.
std::string FormulaHelp();
