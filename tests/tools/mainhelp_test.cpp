// The tool's own help, printed from its table of commands: every command it lists
// runs and describes itself, and the columns stay where they were.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "tools/cli_run.h"

namespace {

using MainHelpTest = cli::ToolTest;

TEST_F(MainHelpTest, ListsEveryCommandAndEachDescribesItself) {
  const cli::Result help = Run({"--help"});
  ASSERT_EQ(help.code, 0) << help.err;
  std::istringstream lines(help.out);
  std::string line;
  bool inCommands = false;
  std::set<std::string> names;
  while (std::getline(lines, line)) {
    if (line == "Commands:") inCommands = true;
    if (!inCommands || line.size() < 3 || line.rfind("  ", 0) != 0 || line[2] == ' ' ||
        line[2] == '-')
      continue;
    names.insert(line.substr(2, line.find(' ', 2) - 2));
  }
  EXPECT_EQ(names, (std::set<std::string>{"render", "info", "points", "make", "check",
                                          "lyapunov", "orbits", "search", "merge"}));
  for (const std::string& name : names) {
    const cli::Result r = Run({name, "--help"});
    EXPECT_EQ(r.code, 0) << name << ": " << r.err;
    EXPECT_EQ(r.out.rfind("Usage: tarvol-cli " + name, 0), 0u) << r.out;
  }
  // A short synopsis has its summary beside it, a long one below, in one column.
  for (const char* exact :
       {"\n  info   FILE.spz|FILE.for         print a file's contents as JSON\n",
        "\n  check  FORMULA ...               check formulas\n",
        " [--out FILE]\n                                   draw views as pictures (png, jpg, "
        "bmp, ppm)\n",
        "\n  make   --formula F ... [--const c=V ...] [--start v,v,... ...] [--name NAME]\n"
        "         [--view bifurcation|2d|3d [view options] ...] --out FILE.spz\n"
        "                                   make a specification file\n",
        "\n\n  --version                        print the version\n"})
    EXPECT_NE(help.out.find(exact), std::string::npos) << exact;
  // Without a command the same help goes to standard error, as bad usage.
  const cli::Result none = Run({});
  EXPECT_EQ(none.code, 2);
  EXPECT_EQ(none.err, help.out);
}

}  // namespace

namespace {

using StartTest = cli::ToolTest;

// The commands that make no picture need no Qt platform at all (nor pay for
// starting one): they run where none can be had.
TEST_F(StartTest, CommandsWithoutPicturesRunWithoutAQtPlatform) {
  const std::string none = "QT_QPA_PLATFORM=no-such-platform ";
  const std::vector<std::vector<std::string>> commands = {
      {"check", "x=1-1.4*x^2+y"},
      {"make", "--formula", "x=1-1.4*x^2+y", "--formula", "y=0.3*x", "--view", "2d", "--out", "h.spz"},
      {"info", "h.spz"},
      {"lyapunov", "h.spz", "--steps", "1000"},
      {"points", "h.spz", "--size", "20x20"},
  };
  for (const auto& args : commands) {
    const cli::Result r = RunShell(none, args, ">/dev/null");
    EXPECT_EQ(r.code, 0) << args[0] << ": " << r.err;
  }
}

}  // namespace
