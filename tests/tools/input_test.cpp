// Input of every command: bad files and bad usage, names in messages, pipes.

#include "tools/cli_fixture.h"

namespace {

using namespace cli;

// --- bad files and bad usage ----------------------------------------------------------------

struct BadRun {
  // It is also the suffix of the generated test's name, so it must be unique in the list and made
  // of letters and digits.
  const char* name;
  std::vector<std::string> args;  // "@" stands for the good file, "#" for the bad one
  // Written to bad.spz for each case, even where no argument is "#"; an empty list makes an empty
  // file.
  spz::Bytes bad;
  int code;
  // A part of the expected error text, not the whole of it.
  const char* message;
};

// GoogleTest finds this by argument type and shows the case's name in its output, where it would
// otherwise dump the bytes of the struct.
void PrintTo(const BadRun& c, std::ostream* os) { *os << c.name; }

class CliBadRuns : public CliTest, public ::testing::WithParamInterface<BadRun> {};

TEST_P(CliBadRuns, ExitWithAMessage) {
  const BadRun& c = GetParam();
  const std::string good = Write("good.spz", Henon2D());
  const std::string bad = Write("bad.spz", c.bad);
  std::vector<std::string> args;
  // Only an argument that is exactly "@" or "#" is replaced; a name that merely contains one is
  // passed on as written.
  for (const std::string& a : c.args) args.push_back(a == "@" ? good : a == "#" ? bad : a);
  const Result r = Run(args);
  EXPECT_EQ(r.code, c.code) << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  // Errors belong on standard error alone, so that a program reading the output gets nothing it
  // could take for a result.
  EXPECT_TRUE(r.out.empty()) << r.out;
}

// Code 2 means that the command line itself is refused, code 1 that a well-formed command fails on
// its file, view or output. So "--view 1" on a file without that view gives 1, while "--view -1"
// gives 2. A new case should keep to this split.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliBadRuns,
    ::testing::Values(
        BadRun{"MissingFile", {"render", "nothere.spz"}, {}, 1, "nothere.spz"},
        BadRun{"MissingFileInfo", {"info", "nothere.spz"}, {}, 1, "nothere.spz"},
        BadRun{"MissingFilePoints", {"points", "nothere.spz"}, {}, 1, "nothere.spz"},
        BadRun{"ForeignFile",
               {"render", "#"},
               {'h', 'e', 'l', 'l', 'o', '\n'},
               1,
               "Not a specification file!"},
        BadRun{"OldFormat", {"info", "#"}, WithMagic("TRVSPZ"), 1, "Old TRV format"},
        BadRun{"Damaged", {"points", "#"}, Truncated(), 1, "bad.spz: Not a specification file!"},
        BadRun{"DamagedRender", {"render", "#"}, Truncated(), 1,
               "bad.spz: Not a specification file!"},
        BadRun{"Empty", {"info", "#"}, {}, 1, "bad.spz: Not a specification file!"},
        BadRun{"NoSuchView", {"render", "@", "--view", "1"}, {}, 1, "no view 1 in"},
        BadRun{"NoSuchViewPoints", {"points", "@", "--view", "7"}, {}, 1, "no view 7 in"},
        BadRun{"NoViewAtAll", {"render", "#"}, WithMagic("WINSPZ"), 1, "no view"},
        BadRun{"BadViewNumber", {"render", "@", "--view", "-1"}, {}, 2, "view"},
        BadRun{"ZeroSize", {"render", "@", "--size", "0x0"}, {}, 2, "bad size"},
        BadRun{"OneNumberSize", {"render", "@", "--size", "10"}, {}, 2, "bad size"},
        BadRun{"HugeSize", {"points", "@", "--size", "32768x10"}, {}, 2, "bad size"},
        BadRun{"WordSize", {"render", "@", "--size", "axb"}, {}, 2, "bad size"},
        BadRun{"UnknownCommand", {"paint", "@"}, {}, 2, "unknown command"},
        BadRun{"NoCommand", {}, {}, 2, "Usage"},
        BadRun{"UnknownOption", {"render", "@", "--colour"}, {}, 2, "unknown option"},
        BadRun{"MissingValue", {"render", "@", "--out"}, {}, 2, "needs a value"},
        BadRun{"MissingFileArgument", {"points"}, {}, 2, "missing argument"},
        BadRun{"TwoFiles", {"info", "@", "@"}, {}, 2, "unexpected argument"},
        BadRun{"FlagWithValue", {"render", "@", "--axis=1"}, {}, 2, "takes no value"},
        BadRun{"UnknownPictureFormat",
               {"render", "@", "--out", "x.tiff"},
               {},
               2,
               "unknown picture format of 'x.tiff' (the formats are png, jpg (jpeg), bmp, ppm)"},
        BadRun{"UnknownMapPictureFormat",
               {"render", "@", "--lyapunov-map", "--con2", "b", "--range2", "0,1", "--out",
                "x.svg"},
               {},
               2,
               "unknown picture format of 'x.svg'"},
        BadRun{"PictureNamedAsSpecification", {"render", "@", "--out", "x.spz"}, {}, 2,
               "unknown picture format"},
        BadRun{"SingleDashWord", {"info", "-dash.spz"}, {}, 2, "unknown option '-dash.spz'\n"},
        BadRun{"UnwritablePicture",
               {"render", "@", "--out", "/nonexistent-dir/x.png"},
               {},
               1,
               "tarvol-cli: /nonexistent-dir/x.png: cannot write"},
        BadRun{"UnwritableSpecification",
               {"make", "--formula", "x=a*x", "--out", "/nonexistent-dir/x.spz"},
               {},
               1,
               "save"}),
    [](const ::testing::TestParamInfo<BadRun>& info) { return std::string(info.param.name); });

// Names go into messages with their control characters escaped, so that a crafted
// name puts no escape sequence on the terminal; other UTF-8 stays as it is.
TEST_F(CliTest, MessagesShowControlCharactersInNamesEscaped) {
  // The third name is a C1 control, U+009B in UTF-8, and its literal is split because "\x9b2"
  // would read the 2 as another hex digit. The byte 0xff is not valid UTF-8 and is escaped too,
  // while the two bytes of the accented letter pass unchanged.
  struct Case {
    std::vector<std::string> args;
    std::string shown;
  } cases[] = {
      {{"info", "\x1b]0;owned\x07\x1b[31mred.spz"}, "tarvol-cli: \\x1b]0;owned\\x07\\x1b[31mred.spz: "},
      {{"render", "tab\there.spz"}, "tarvol-cli: tab\\there.spz: "},
      {{"points", "C1\xc2\x9b" "2J.spz"}, "tarvol-cli: C1\\xc2\\x9b2J.spz: "},
      {{"info", "bad\xff.spz"}, "tarvol-cli: bad\\xff.spz: "},
      {{"info", "H\xc3\xa9non.spz"}, "tarvol-cli: H\xc3\xa9non.spz: "},
      {{"paint\x1b[2J"}, "tarvol-cli: unknown command 'paint\\x1b[2J'"},
      {{"info", "--\x1b[2J"}, "unknown option '--\\x1b[2J'"},
  };
  for (const Case& c : cases) {
    const Result r = Run(c.args);
    // The cases mix unreadable files, code 1, with refused usage, code 2, so only failure as such
    // is checked.
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.err.find(c.shown), std::string::npos) << r.err;
    // The escaped text could be there and the raw name as well, so the whole message is searched
    // for the raw ESC and BEL bytes.
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x07'), std::string::npos) << r.err;
  }
  // A file whose name begins with "-" is no option; the message says how to name it.
  Write("-dash.spz", Henon2D());
  // The hint depends on the file being there: the case SingleDashWord above has no such file and
  // expects the message to end right after the quoted name.
  Result r = Run({"info", "-dash.spz"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("unknown option '-dash.spz' (for the file of that name: tarvol-cli info "
                       "-- -dash.spz)"),
            std::string::npos)
      << r.err;
  // "--" ends the options, so what follows is taken as a file name despite its dash.
  r = Run({"info", "--", "-dash.spz"});
  EXPECT_EQ(r.code, 0) << r.err;
}

// A file is read whole before it is parsed: a pipe and /dev/stdin work for every
// command, and give what the file itself gives.
TEST_F(CliTest, InputFromAPipe) {
  Write("good.spz", Henon2D());
  Write("f.for", spz::BuildFor({"x=a", "y'=b*x"}));
  const std::vector<std::vector<std::string>> commands = {
      {"info", "@"}, {"points", "@"}, {"render", "@", "--out", "out.png"}};
  for (const char* file : {"good.spz", "f.for"}) {
    for (const auto& command : commands) {
      // The formula file is tried with info alone; the specification goes through all three
      // commands.
      if (std::string(file) == "f.for" && command[0] != "info") continue;
      // Fills in the input's name on a copy, so the command table keeps its "@" for the next way
      // of reading.
      auto with = [&](const std::string& name) {
        std::vector<std::string> a = command;
        for (std::string& w : a)
          if (w == "@") w = name;
        return a;
      };
      SCOPED_TRACE(std::string(file) + " " + command[0]);
      const Result direct = Run(with(file));
      ASSERT_EQ(direct.code, 0) << direct.err;
      // The direct run's picture must be read now, because the piped runs write to the same
      // out.png.
      const spz::Bytes picture = command[0] == "render" ? spz::ReadBytes(Path("out.png")) : spz::Bytes();
      // Two ways in: "cat good.spz | tarvol-cli info -", and /dev/stdin with the file redirected
      // to it. The first entry spells out the tuple type because the list's type cannot be deduced
      // from bare braces.
      for (const auto& [before, name, after] :
           {std::tuple<std::string, std::string, std::string>{"cat " + std::string(file) + " | ", "-", ""},
            {"", "/dev/stdin", std::string("<") + file}}) {
        // Without this, a piped render that wrote nothing would be compared with the direct run's
        // own picture and pass.
        fs::remove(Path("out.png"));
        const Result piped = RunShell(before, with(name), after);
        ASSERT_EQ(piped.code, 0) << piped.err;
        // The input has a different name in each run, so equal output also means that the name
        // does not appear in it.
        EXPECT_EQ(piped.out, direct.out);
        if (command[0] == "render") {
          // Comparing inside EXPECT_TRUE keeps picture bytes out of the failure message.
          EXPECT_TRUE(spz::ReadBytes(Path("out.png")) == picture);
        }
      }
    }
  }
  // make writes to standard output too, and info reads that.
  const Result made = RunShell("", {"make", "--formula", "x=a*x", "--const", "a=0.5", "--out", "-"},
                               "| " + Quote(TARVOL_CLI) + " info -");
  ASSERT_EQ(made.code, 0) << made.err;
  // The quotes are those of info's JSON, so finding the formula within them shows that it went
  // through both programs.
  EXPECT_NE(made.out.find("\"x=a*x\""), std::string::npos) << made.out;
  // Standard input has no name to derive a picture's name from.
  const Result r = RunShell("cat good.spz | ", {"render", "-"}, "");
  // This is a usage error, code 2, although the piped file is good: the message must point to
  // --out.
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("--out"), std::string::npos) << r.err;
}

// The messages name the file and the reason, with the model's own texts inside.
TEST_F(CliTest, MessagesNameTheFileAndTheReason) {
  Write("bad.spz", spz::Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
  Write("good.for", spz::BuildFor({"x=a"}));
  Write("old.spz", WithMagic("TRVSPZ"));
  // A directory can be there and still not be readable as a file, so it needs a reason of its own,
  // distinct from the missing file's.
  fs::create_directory(Path("folder.spz"));
  // Unlike BadRun's message, err is the complete error output, final newline included, so an extra
  // line or a changed word fails the case.
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;
  } cases[] = {
      {{"info", "henon.spz"}, 1, "tarvol-cli: henon.spz: cannot read: No such file or directory\n"},
      {{"render", "folder.spz"}, 1, "tarvol-cli: folder.spz: cannot read: Is a directory\n"},
      {{"points", "bad.spz"},
       1,
       "tarvol-cli: bad.spz: Not a specification file! This program only speaks 'Tarvol'!\n"},
      {{"info", "old.spz"}, 1, "tarvol-cli: old.spz: Old TRV format not yet supported!\n"},
      {{"info", "-"},
       1,
       "tarvol-cli: standard input: Not a specification file! This program only speaks "
       "'Tarvol'!\n"},
      // The formula loader's greeting is the program's, not the tool's.
      {{"info", "good.for"}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    // With /dev/null as standard input, the "-" case reads zero bytes at once instead of waiting
    // for a terminal, and is refused as not a specification under the name "standard input".
    const Result r = RunShell("", c.args, "</dev/null");
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
