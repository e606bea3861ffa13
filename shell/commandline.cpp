#include "shell/commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <vector>
#include <cstdio>

namespace {

constexpr int kExitUsage = 2;

struct Parser {
  QCommandLineParser parser;
  QCommandLineOption help = parser.addHelpOption();
  QCommandLineOption version = parser.addVersionOption();

  Parser() {
    parser.setApplicationDescription(QStringLiteral(
        "Defines, computes and draws strange attractors and bifurcation diagrams.\n"
        "\n"
        "Each attractor file (.spz) named opens as Attractor / Open... opens it, with\n"
        "its views; a formula file (.for) replaces the formula collection as the\n"
        "collection's Load does. A file that cannot be opened is reported in a box of\n"
        "its own and the program runs on. Files dropped on the window open the same way."));
    parser.addPositionalArgument(QStringLiteral("files"),
                                 QStringLiteral("Attractor (.spz) and formula (.for) files."),
                                 QStringLiteral("[FILE...]"));
  }
};

void Print(FILE* to, const QString& text) { std::fputs(text.toLocal8Bit().constData(), to); }

}  // namespace

std::optional<int> AnswerWithoutWindows(int argc, char** argv) {
  // Qt's own options are still among the arguments here, so whatever else fails to
  // parse is left for FileArguments.
  // The usage line names the program as a user types it, not by the path it ran from.
  std::vector<char*> args(argv, argv + argc);
  QByteArray name = QFileInfo(QString::fromLocal8Bit(argc > 0 ? argv[0] : "tarvol"))
                        .fileName()
                        .toLocal8Bit();
  if (!args.empty()) args[0] = name.data();
  int count = argc;
  QCoreApplication core(count, args.data());
  Parser p;
  p.parser.parse(QCoreApplication::arguments());
  // --help-all adds Qt's own options; the parser prints it and ends the process.
  if (p.parser.isSet(QStringLiteral("help-all"))) p.parser.process(core);
  if (p.parser.isSet(p.help)) {
    Print(stdout, p.parser.helpText());
    return 0;
  }
  if (p.parser.isSet(p.version)) {
    Print(stdout, QStringLiteral("%1 %2\n").arg(QCoreApplication::applicationName(),
                                                QCoreApplication::applicationVersion()));
    return 0;
  }
  return std::nullopt;
}

QStringList FileArguments(const QStringList& arguments, std::optional<int>& status) {
  status.reset();
  Parser p;
  if (!p.parser.parse(arguments)) {
    Print(stderr, QStringLiteral("tarvol: %1\nTry 'tarvol --help'.\n").arg(p.parser.errorText()));
    status = kExitUsage;
    return {};
  }
  return p.parser.positionalArguments();
}
