// tarvol-cli check: whether formulas parse, and where they do not.
#include <cstdio>

#include "formula/functions.h"
#include "tools/cli/commands.h"
#include "tools/cli/diagnose.h"
#include "tools/cli/options.h"
#include "tools/cli/session.h"

namespace {

// Checks formulas given on the command line and gives a verdict for each in the order they came.
// The syntax built here drives both the parsing of the words and the help text. A formula is good
// when FormulaProblem returns an empty string; otherwise that string is the reason printed. A bad
// formula does not end the run, it turns the final exit status into kExitBadInput.
CommandSyntax Syntax() {
  // Static, so that the pointer taken with c_str() below still points at live text after this
  // function has returned.
  static const std::string epilogue =
      std::string(
          "Prints \"ok: F\" on standard output for each formula that parses. For one that\n"
          "does not, standard error gets the reason, the formula and a caret under the\n"
          "character where parsing stopped:\n"
          "  tarvol-cli: not a formula: unexpected '*' at character 5\n"
          "    x=a**b\n"
          "        ^\n"
          "\n"
          "Functions (a call is the name followed directly by \"(\"; at the edges of\n"
          "their domains they give these values, never an error):\n") +
      fn::HelpText() +
      "\n"
      "Exit status: 0 every formula parses, 1 some formula does not, 2 bad usage.\n";
  return {"check",
          "FORMULA ...",
          "Checks the syntax of formulas as the program's dialogs do.",
          epilogue.c_str(),
          {},
          {},
          1,
          -1,
          QStringLiteral("FORMULA"),
          QStringLiteral("A formula such as \"x=y+1-a*x^2\" (quote it for the shell).")};
}

}  // namespace

int RunCheck(const std::vector<std::string>& args) {
  const CommandSyntax syntax = Syntax();
  CommandLine line(syntax);
  // A non-zero status means the words were refused, so no formula is looked at.
  if (int e = line.parse(args)) return e;
  if (line.helpShown()) return kExitOk;
  bool allValid = true;
  for (const std::string& f : line.positional()) {
    const std::string problem = FormulaProblem(f);
    if (problem.empty()) {
      std::printf("ok: %s\n", f.c_str());
      continue;
    }
    allValid = false;
    std::fflush(stdout);  // the verdicts keep their order where both streams meet
    Error("not a formula: %s", problem.c_str());
    std::fputs(FormulaCaret(f).c_str(), stderr);
  }
  return allValid ? kExitOk : kExitBadInput;
}
