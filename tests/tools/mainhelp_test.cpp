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

// A plain PNG render makes Qt's application object only when its picture needs
// it (text, Qt's formats): its pictures are the bytes of the pictures made with
// the object there from the start (a platform named with options makes it at
// once), the text of a 3D view's axes included.
TEST_F(StartTest, RendersWithAndWithoutTheApplicationObjectAreTheSameBytes) {
  ASSERT_EQ(Run({"make", "--formula", "x=1-a*x^2+y", "--formula", "y=0.3*x", "--const", "a=1.4",
                 "--start", "0.1,0.1", "--view", "2d", "--view", "bifurcation", "--con", "a",
                 "--region", "1,1.4,-1.5,1.5", "--out", "h.spz"})
                .code,
            0);
  ASSERT_EQ(Run({"make", "--formula", "x'=10*(y-x)", "--formula", "y'=x*(28-z)-y", "--formula",
                 "z'=x*y-8/3*z", "--start", "1,1,20", "--view", "3d", "--mode", "polygons",
                 "--out", "l.spz"})
                .code,
            0);
  const std::vector<std::vector<std::string>> renders = {
      {"render", "h.spz", "--view", "0", "--size", "40x30"},
      {"render", "h.spz", "--view", "1", "--size", "40x30"},
      {"render", "h.spz", "--view", "0", "--size", "40x30", "--density", "--steps", "20000"},
      {"render", "l.spz", "--size", "60x50"},
  };
  for (const auto& args : renders) {
    std::vector<std::string> lazy = args, eager = args;
    lazy.insert(lazy.end(), {"--out", "lazy.png"});
    eager.insert(eager.end(), {"--out", "eager.png"});
    cli::Result r = RunShell("QT_QPA_PLATFORM=offscreen ", lazy, "");
    ASSERT_EQ(r.code, 0) << args[1] << ": " << r.err;
    r = RunShell("QT_QPA_PLATFORM=offscreen: ", eager, "");
    ASSERT_EQ(r.code, 0) << args[1] << ": " << r.err;
    EXPECT_EQ(cli::ReadText(Path("lazy.png")), cli::ReadText(Path("eager.png"))) << args[1] << " " << args[3];
  }
}

}  // namespace
