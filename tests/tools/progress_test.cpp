// Long runs: Ctrl+C, and the progress shown on a terminal.

#include "tools/cli_fixture.h"

namespace {

using namespace cli;

// --- Ctrl+C ----------------------------------------------------------------------------------

// Long runs, interrupted: exit 130 and no picture, not even part of one. A 2D
// view of four billion points; a bifurcation sweep of 32767 columns of 2^32 - 1
// steps dropped and as many drawn each; a density of 2^48 steps. Each takes days
// unless it stops when asked.
TEST_F(CliTest, CtrlCStopsARenderAndWritesNothing) {
  spz::Content sweep = LogisticFile(4294967295u, 4294967295u);
  const struct {
    const char* name;
    spz::Content content;
    const char* size;
    bool density;
  } cases[] = {
      {"orbit", HenonFile({"", 594, {{0, 0}}, -1.5, 1.5, -0.5, 0.5, 10, 10, 4000000000u}), "10x10",
       false},
      {"sweep", sweep, "32767x10", false},
      {"density", HenonFile({"", 594, {{0, 0}}, -1.5, 1.5, -0.5, 0.5, 10, 10, 1000}), "10x10",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Write(std::string(c.name) + ".spz", spz::BuildSpz(c.content));
    const std::string out = Path(std::string(c.name) + ".png");
    const std::string err = Path("err.txt");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (FILE* f = std::freopen(err.c_str(), "w", stderr); f == nullptr) _exit(99);
      if (c.density)
        execl(TARVOL_CLI, TARVOL_CLI, "render", file.c_str(), "--size", c.size, "--out",
              out.c_str(), "--density", "--steps", "281474976710656", static_cast<char*>(nullptr));
      else
        execl(TARVOL_CLI, TARVOL_CLI, "render", file.c_str(), "--size", c.size, "--out",
              out.c_str(), static_cast<char*>(nullptr));
      _exit(98);
    }
    // The run itself takes minutes; Ctrl+C once the tool listens for it.
    EXPECT_TRUE(WaitUntil([&] { return CatchesSigint(pid, TARVOL_CLI); }));
    kill(pid, SIGINT);
    int status = 0;
    if (!WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; })) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      FAIL() << "the run did not stop";
    }
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_NE(ReadText(err).find("interrupted"), std::string::npos) << ReadText(err);
    EXPECT_FALSE(fs::exists(out));
    for (const auto& e : fs::directory_iterator(dir_))
      EXPECT_EQ(e.path().filename().string().rfind(".tarvol-save", 0), std::string::npos)
          << e.path();
  }
}

// On a terminal a long run shows its progress, and Ctrl+C typed there stops it:
// the run goes on a pseudo-terminal of script(1), and ^C is typed into it.
TEST_F(CliTest, ATerminalSeesTheProgressAndItsCtrlC) {
  if (access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "no script(1)";
  const std::string file =
      Write("long.spz", spz::BuildSpz(HenonFile({"", 594, {{0, 0}}, -1.5, 1.5, -0.5, 0.5, 10, 10,
                                                 4000000000u})));
  const std::string typed = Path("typed.txt");
  const std::string command = Quote(TARVOL_CLI) + " render " + Quote(file) + " --out " +
                              Quote(Path("long.png"));
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(input[0], STDIN_FILENO);
    close(input[1]);
    if (std::freopen(typed.c_str(), "w", stdout) == nullptr) _exit(99);
    execl("/usr/bin/script", "script", "-qec", command.c_str(), "/dev/null",
          static_cast<char*>(nullptr));
    _exit(98);
  }
  close(input[0]);
  // The bar comes after a second of running; the run itself takes hours.
  EXPECT_TRUE(WaitUntil([&] { return ReadText(typed).find("%") != std::string::npos; }));
  ASSERT_EQ(write(input[1], "\x03", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  close(input[1]);
  const std::string screen = ReadText(typed);
  EXPECT_NE(screen.find("view 0 ["), std::string::npos) << screen;
  EXPECT_NE(screen.find("%"), std::string::npos) << screen;
  EXPECT_NE(screen.find("interrupted"), std::string::npos) << screen;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_FALSE(fs::exists(Path("long.png")));
}

}  // namespace
