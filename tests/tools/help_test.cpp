// The help of the tool and of every command.

#include "tools/cli_fixture.h"

namespace {

using namespace cli;

// Every command's help: its usage first, then what a user cannot guess: the
// functions, the limits, the defaults. The tool's own help names every command.
TEST_F(CliTest, HelpOfEveryCommandListsTheLanguageAndTheLimits) {
  const Result all = Run({"--help"});
  EXPECT_EQ(all.code, 0);
  for (const char* command :
       {"render", "info", "points", "make", "check", "lyapunov", "orbits", "search", "merge"}) {
    EXPECT_NE(all.out.find(command), std::string::npos) << command;
    const Result r = Run({command, "--help"});
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.out.rfind(std::string("Usage: tarvol-cli ") + command, 0), 0u) << r.out;
    for (const char* needle :
         {"sin cos tan cot exp log ln abs sqrt atan asin acos sinh cosh tanh floor sign",
          "pow(a,b) min(a,b) max(a,b) mod(a,b) atan2(a,b)", "10 formulas", "127 characters",
          "8 start points", "5 views", "19 bytes", "constants and start values are 0",
          "1000 points", "UF 100", "-0.4 to 1.3 by -0.5 to 1.2"})
      EXPECT_NE(r.out.find(needle), std::string::npos) << command << ": " << needle;
  }
  Result r = Run({"render", "--help"});
  EXPECT_NE(r.out.find("png, jpg, bmp or ppm"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("--fit"), std::string::npos) << r.out;
  r = Run({"points", "--help"});
  EXPECT_NE(r.out.find("swept constant's value"), std::string::npos) << r.out;
}

}  // namespace
