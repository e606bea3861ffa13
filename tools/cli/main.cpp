// tarvol-cli: the program's model and drawing without windows. It renders the
// views of .spz files to pictures, prints a file's contents as JSON, dumps computed
// points as CSV, makes .spz files and checks formulas. Files are read and written
// by the program's own loader and saver and views drawn by its own drawing code,
// so what comes out is what the program shows.
#include <QtGlobal>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/cli/commands.h"
#include "tools/cli/diagnose.h"
#include "tools/cli/guiapp.h"
#include "tools/cli/session.h"

#ifndef TARVOL_VERSION
#define TARVOL_VERSION "0"
#endif

namespace {

// The commands: each row is what the tool's help says of the command and what runs
// it; a new command is one row (and its file).
struct Usage {
  const char* synopsis;  // the words after the name; '\n' breaks a long one
  const char* summary;   // one line: what it does
};
struct Command {
  const char* name;
  int (*run)(const std::vector<std::string>&);
  Usage forms[3];  // the further ones only for a command of several forms
  // Whether it makes pictures, which may need Qt's application object
  // (tools/cli/guiapp.h). Making the object costs more than the rest of a small
  // command's start, so the others go without.
  bool pictures = false;
};
constexpr Command kCommands[] = {
    {"render",
     RunRender,
     {{"FILE.spz [--view N] [--size WxH] [--axis] [--fit] [--step H] [--out FILE]",
       "draw views as pictures (png, jpg, bmp, ppm)"},
      {"--lyapunov-map --con2 C --range2 MIN,MAX [--steps N] FILE.spz",
       "map a bifurcation view's largest exponent"},
      {"--basins [--grid WxH] [--steps N] FILE.spz", "draw a 2D map's basins of attraction"}},
     true},
    {"info", RunInfo, {{"FILE.spz|FILE.for", "print a file's contents as JSON"}}},
    {"points",
     RunPoints,
     {{"FILE.spz [--view N] [--size WxH] [--fit] [--step H]",
       "print a view's computed points as CSV"}}},
    {"make",
     RunMake,
     {{"--formula F ... [--const c=V ...] [--start v,v,... ...] [--name NAME]\n"
       "[--view bifurcation|2d|3d [view options] ...] --out FILE.spz",
       "make a specification file"}}},
    {"check", RunCheck, {{"FORMULA ...", "check formulas"}}},
    {"lyapunov",
     RunLyapunov,
     {{"FILE.spz [--orbit N] [--steps N] [--transient N] [--step H]",
       "print an orbit's Lyapunov exponents as JSON"}}},
    {"orbits",
     RunOrbits,
     {{"FILE.spz [--period-max P] [--at C=V] [--continue [--view N]]",
       "print periodic orbits, or their branches, as JSON"}}},
    {"search",
     RunSearch,
     {{"--kind K [--count N] [--seed S] [--min-lyapunov L] [--tries N] --out DIR",
       "find chaotic maps and flows"}},
     true},
    {"merge",
     RunMerge,
     {{"PART.tvp ... --out FILE", "the picture of a job split with render --part"}},
     true},
};

// The summaries stand in one column; a synopsis that reaches it puts its summary
// on a line of its own.
constexpr size_t kSummaryColumn = 35;

std::string MainHelp() {
  std::string out = "Usage: tarvol-cli COMMAND [ARGUMENTS]\n\nCommands:\n";
  const auto summary = [&](std::string line, const char* text) {
    if (line.size() + 2 > kSummaryColumn) {
      out += line + "\n";
      line.clear();
    }
    line.resize(kSummaryColumn, ' ');
    out += line + text + "\n";
  };
  for (const Command& c : kCommands)
    for (const Usage& u : c.forms) {
      if (u.synopsis == nullptr) continue;
      std::string name = c.name;
      if (name.size() < 6) name.resize(6, ' ');
      std::string line = "  " + name + " ";
      for (const char* p = u.synopsis; *p; ++p) {
        if (*p != '\n') {
          line += *p;
          continue;
        }
        out += line + "\n";
        line.assign(9, ' ');
      }
      summary(line, u.summary);
    }
  out += "\n";
  summary("  --version", "print the version");
  out +=
      "\n"
      "A file named - is standard input. 'tarvol-cli COMMAND --help' describes a\n"
      "command, the formula language and the limits.\n"
      "Exit status: 0 done, 1 bad file or formula, 2 bad usage, 130 interrupted\n"
      "(Ctrl+C, SIGTERM or SIGHUP).\n";
  return out;
}

void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg)
    std::fprintf(stderr, "tarvol-cli: %s\n", message.toLocal8Bit().constData());
}

}  // namespace

int main(int argc, char** argv) {
  // Our arguments are taken before Qt sees any: Qt would take options such as
  // "-platform" or, on X11, "--name" for itself.
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fputs(MainHelp().c_str(), stderr);
    return kExitUsage;
  }
  const std::string& name = args[0];
  if (name == "--help" || name == "-h" || name == "help") {
    std::fputs(MainHelp().c_str(), stdout);
    return kExitOk;
  }
  if (name == "--version" || name == "-v") {
    std::fputs("tarvol-cli " TARVOL_VERSION "\n", stdout);
    return kExitOk;
  }
  const Command* command = nullptr;
  for (const Command& c : kCommands)
    if (name == c.name) command = &c;
  if (command == nullptr) {
    std::fprintf(stderr, "tarvol-cli: unknown command '%s'\nTry 'tarvol-cli --help'.\n",
                 PrintableText(name).c_str());
    return kExitUsage;
  }

  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt's own chatter (such as a missing runtime directory) is not ours to report.
  qInstallMessageHandler(QuietQtMessages);
  static int qtArgc = 1;
  static char* qtArgv[] = {argv[0], nullptr};
  // The user's locale, as the application object takes it; numbers are read and
  // written the C way.
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");
  // A render makes the object when its picture needs it, on the offscreen
  // platform, whose screen gives every picture the same resolution.
  if (command->pictures)
    StartGuiApplication(qtArgc, qtArgv,
                        command->run != RunRender || qgetenv("QT_QPA_PLATFORM") != "offscreen");

  int status;
  {
    Session session;
    status = command->run(std::vector<std::string>(args.begin() + 1, args.end()));
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    Error("cannot write to standard output");
    if (status == kExitOk) status = kExitBadInput;
  }
  EndGuiApplication();
  return status;
}
