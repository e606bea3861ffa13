// tarvol-cli: the program's model and drawing without windows. It renders the
// views of .spz files to pictures, prints a file's contents as JSON, dumps computed
// points as CSV, makes .spz files and checks formulas. Files are read and written
// by the program's own loader and saver and views drawn by its own drawing code,
// so what comes out is what the program shows.
#include <QGuiApplication>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/cli/commands.h"
#include "tools/cli/diagnose.h"
#include "tools/cli/session.h"

#ifndef TARVOL_VERSION
#define TARVOL_VERSION "0"
#endif

namespace {

const char kMainHelp[] =
    "Usage: tarvol-cli COMMAND [ARGUMENTS]\n"
    "\n"
    "Commands:\n"
    "  render FILE.spz [--view N] [--size WxH] [--axis] [--fit] [--step H] [--out FILE]\n"
    "                                   draw views as pictures (png, jpg, bmp, ppm)\n"
    "  render --lyapunov-map --con2 C --range2 MIN,MAX [--steps N] FILE.spz\n"
    "                                   map a bifurcation view's largest exponent\n"
    "  info   FILE.spz|FILE.for         print a file's contents as JSON\n"
    "  points FILE.spz [--view N] [--size WxH] [--fit] [--step H]\n"
    "                                   print a view's computed points as CSV\n"
    "  make   --formula F ... [--const c=V ...] [--start v,v,... ...] [--name NAME]\n"
    "         [--view bifurcation|2d|3d [view options] ...] --out FILE.spz\n"
    "                                   make a specification file\n"
    "  check  FORMULA ...               check formulas\n"
    "  lyapunov FILE.spz [--orbit N] [--steps N] [--transient N] [--step H]\n"
    "                                   print an orbit's Lyapunov exponents as JSON\n"
    "  search --kind K [--count N] [--seed S] [--min-lyapunov L] [--tries N] --out DIR\n"
    "                                   find chaotic maps and flows\n"
    "  merge  PART.tvp ... --out FILE   the picture of a job split with render --part\n"
    "\n"
    "  --version                        print the version\n"
    "\n"
    "A file named - is standard input. 'tarvol-cli COMMAND --help' describes a\n"
    "command, the formula language and the limits.\n"
    "Exit status: 0 done, 1 bad file or formula, 2 bad usage, 130 Ctrl+C.\n";

struct Command {
  const char* name;
  int (*run)(const std::vector<std::string>&);
};
constexpr Command kCommands[] = {
    {"render", RunRender}, {"info", RunInfo},   {"points", RunPoints},
    {"make", RunMake},     {"check", RunCheck},
    {"lyapunov", RunLyapunov}, {"search", RunSearch}, {"merge", RunMerge},
};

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
    std::fputs(kMainHelp, stderr);
    return kExitUsage;
  }
  const std::string& name = args[0];
  if (name == "--help" || name == "-h" || name == "help") {
    std::fputs(kMainHelp, stdout);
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
  QGuiApplication app(qtArgc, qtArgv);  // text drawing needs it
  // Qt takes the user's locale; numbers are read and written the C way.
  std::setlocale(LC_NUMERIC, "C");

  int status;
  {
    Session session;
    status = command->run(std::vector<std::string>(args.begin() + 1, args.end()));
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    Error("cannot write to standard output");
    if (status == kExitOk) status = kExitBadInput;
  }
  return status;
}
