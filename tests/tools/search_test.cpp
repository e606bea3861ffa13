// search: the hits, the same on any number of threads, and their files.

#include "tools/cli_fixture.h"

namespace {

using namespace cli;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(CliTest, SearchFindsTheSameCodesOnAnyNumberOfThreads) {
  const struct {
    const char* kind;
    const char* count;
  } kinds[] = {{"quadratic2d", "4"}, {"flow3d", "2"}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    std::vector<std::string> codes[2];
    const char* threads[2] = {"TARVOL_THREADS=1 ", "TARVOL_THREADS=5 "};
    for (int t = 0; t < 2; ++t) {
      const std::string dir = std::string(k.kind) + std::to_string(t);
      const Result r = RunShell(threads[t], {"search", "--kind", k.kind, "--count", k.count,
                                             "--seed", "7", "--size", "64x48", "--out", dir},
                                "");
      ASSERT_EQ(r.code, 0) << r.err;
      for (const std::string& line : Lines(r.out)) {
        const QJsonObject o = ParseObject(line);
        EXPECT_EQ(o.keys(), (QStringList{"code", "exponents", "file", "kaplan_yorke"}));
        const std::string code = o["code"].toString().toStdString();
        codes[t].push_back(code);
        EXPECT_EQ(o["file"].toString().toStdString(), dir + "/" + code + ".spz");
        EXPECT_GE(o["exponents"][0].toDouble(), 0.005);
        EXPECT_FALSE(QImage(QString::fromStdString(Path(dir + "/" + code + ".png"))).isNull());
        // The file is the system: its own orbit is chaotic too (a flow's, under the
        // RK4 the search steps flows with).
        std::vector<std::string> args = {"lyapunov", dir + "/" + code + ".spz", "--steps", "20000"};
        if (std::string(k.kind) == "flow3d") args.insert(args.end(), {"--integrator", "rk4"});
        const Result again = Run(args);
        ASSERT_EQ(again.code, 0) << again.err;
        EXPECT_GT(ParseObject(again.out)["exponents"][0].toDouble(), 0) << code;
      }
    }
    EXPECT_EQ(codes[0].size(), size_t(std::atoi(k.count)));
    EXPECT_EQ(codes[0], codes[1]);
    // The density pictures too are the same, whatever the threads.
    for (const std::string& code : codes[0])
      EXPECT_TRUE(spz::ReadBytes(Path(std::string(k.kind) + "0/" + code + ".png")) ==
                  spz::ReadBytes(Path(std::string(k.kind) + "1/" + code + ".png")))
          << code;
  }
  // Another seed, other systems.
  const Result other = Run({"search", "--kind", "quadratic2d", "--count", "1", "--seed", "8",
                            "--size", "64x48", "--out", "other"});
  ASSERT_EQ(other.code, 0) << other.err;
  const Result first = Run({"search", "--kind", "quadratic2d", "--count", "1", "--seed", "7",
                            "--size", "64x48", "--out", "first"});
  EXPECT_NE(ParseObject(other.out)["code"], ParseObject(first.out)["code"]);

  const Result few = Run({"search", "--kind", "cubic2d", "--tries", "3", "--out", "few"});
  EXPECT_EQ(few.code, 0) << few.err;
  EXPECT_NE(few.err.find("in 3 candidates"), std::string::npos) << few.err;
  EXPECT_EQ(Run({"search", "--kind", "quartic2d", "--out", "x"}).code, 2);
  EXPECT_EQ(Run({"search", "--kind", "cubic2d"}).code, 2);
}

// A hit that cannot be saved says why, for its picture and its .spz alike: a
// folder the user may not write, and a folder in the way of the hit's .spz.
TEST_F(CliTest, FailedHitSavesSayWhy) {
  const std::vector<std::string> search = {"search", "--kind", "quadratic2d", "--count", "1",
                                           "--seed", "7", "--size", "64x48", "--out"};
  auto into = [&](const std::string& folder) {
    std::vector<std::string> args = search;
    args.push_back(folder);
    return args;
  };
  const Result first = Run(into("first"));
  ASSERT_EQ(first.code, 0) << first.err;
  const std::string code = ParseObject(first.out)["code"].toString().toStdString();
  ASSERT_FALSE(code.empty()) << first.out;

  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);  // an unprivileged run reaches its folder
  const bool root = ::geteuid() == 0;
  if (root && std::system("command -v setpriv >/dev/null") != 0)
    GTEST_SKIP() << "setpriv is missing: the read-only folder case is not run";
  ASSERT_EQ(::mkdir(Path("locked").c_str(), root ? 0755 : 0555), 0);
  // Root writes anywhere: the tool runs as nobody, as a user would.
  const Result locked = RunShell(root ? "setpriv --reuid=nobody --regid=nogroup --clear-groups "
                                      : "",
                                 into("locked"), "");
  ::chmod(Path("locked").c_str(), 0755);
  EXPECT_EQ(locked.code, 1) << locked.err;
  EXPECT_NE(locked.err.find("locked/" + code + ".png: cannot write: " + std::strerror(EACCES)),
            std::string::npos)
      << locked.err;

  ASSERT_EQ(::mkdir(Path("blocked").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(Path("blocked/" + code + ".spz").c_str(), 0755), 0);
  const Result blocked = Run(into("blocked"));
  EXPECT_EQ(blocked.code, 1) << blocked.err;
  EXPECT_NE(blocked.err.find("blocked/" + code + ".spz: cannot write: " + std::strerror(EISDIR)),
            std::string::npos)
      << blocked.err;
}

// A command run by the shell line cmd in the test's folder, in the background.
pid_t Start(const std::string& dir, const std::string& cmd) {
  const std::string line = "cd " + Quote(dir) + " && exec " + cmd;
  const pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// Its exit status once it ends: 128 + N for a death by signal N.
int Status(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Every hit printed on out.txt is whole in folder: its .spz (a 2D view) and its
// .png, and nothing else is there.
// (info: the tool's info of a file, in dir.)
void ExpectWholeHits(const std::string& dir, const std::string& folder,
                     const std::vector<std::string>& hits,
                     const std::function<QJsonObject(const std::string&)>& info) {
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(dir + "/" + folder)) files.push_back(e.path().filename());
  EXPECT_EQ(files.size(), 2 * hits.size());
  for (const std::string& line : hits) {
    const std::string file = ParseObject(line)["file"].toString().toStdString();
    EXPECT_EQ(info(file)["dimension"].toInt(), 2);
    EXPECT_TRUE(fs::exists(dir + "/" + file.substr(0, file.size() - 4) + ".png")) << file;
  }
}

// Ctrl+C, and SIGTERM and SIGHUP (kill, a closed terminal, a batch system's
// limit) alike, stop a search once its first hit is out: each hit printed is
// whole on disk, and nothing else is.
TEST_F(CliTest, SearchKeepsTheHitsWrittenWhenInterrupted) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    const std::string folder = "hits-" + std::to_string(signal);
    const std::string out = folder + ".txt", err = folder + "-err.txt";
    // A search for more hits than it finds in a while.
    const pid_t pid =
        Start(dir_, Quote(TARVOL_CLI) + " search --kind quadratic2d --count 1000000 --size 64x48 --out " +
                        folder + " >" + out + " 2>" + err);
    ASSERT_GT(pid, 0);
    // Wait for a hit (a condition, not a time).
    for (;;) {
      if (ReadText(Path(out)).find('\n') != std::string::npos) break;
      int status;
      ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the search ended by itself";
      usleep(10000);
    }
    kill(pid, signal);
    EXPECT_EQ(Status(pid), 130);
    const std::vector<std::string> hits = Lines(ReadText(Path(out)));
    ASSERT_FALSE(hits.empty());
    EXPECT_NE(ReadText(Path(err)).find("interrupted; " + std::to_string(hits.size()) +
                                       " hits written in " + folder),
              std::string::npos)
        << ReadText(Path(err));
    ExpectWholeHits(dir_, folder, hits, [&](const std::string& f) { return Info(f); });
  }
}

// A search part stopped midway writes no partial file and says so; a search
// merge stopped midway keeps the hits it wrote, each whole, and says how many.
TEST_F(CliTest, InterruptedSearchPartsAndMergesSayWhatTheyWrote) {
  const std::string search = " search --kind quadratic2d --size 64x48 ";
  const pid_t part = Start(dir_, Quote(TARVOL_CLI) + search +
                                     "--count 1000000 --part 0/2 --out sp.tvp 2>part-err.txt");
  ASSERT_GT(part, 0);
  EXPECT_TRUE(WaitUntil([&] { return CatchesSigint(part, TARVOL_CLI, SIGTERM); }));
  kill(part, SIGTERM);
  EXPECT_EQ(Status(part), 130);
  EXPECT_NE(ReadText(Path("part-err.txt")).find("interrupted; nothing written"), std::string::npos)
      << ReadText(Path("part-err.txt"));
  EXPECT_FALSE(fs::exists(Path("sp.tvp")));

  // A part of many hits, whose merge takes a while to draw them all.
  ASSERT_EQ(Run({"search", "--kind", "quadratic2d", "--size", "64x48", "--count", "40", "--part",
                 "0/1", "--out", "all.tvp"})
                .code,
            0);
  const pid_t merge =
      Start(dir_, Quote(TARVOL_CLI) + " merge all.tvp --out hits >out.txt 2>err.txt");
  ASSERT_GT(merge, 0);
  for (;;) {
    if (ReadText(Path("out.txt")).find('\n') != std::string::npos) break;
    int status;
    ASSERT_EQ(waitpid(merge, &status, WNOHANG), 0) << "the merge ended by itself";
    usleep(10000);
  }
  kill(merge, SIGHUP);
  EXPECT_EQ(Status(merge), 130);
  const std::vector<std::string> hits = Lines(ReadText(Path("out.txt")));
  ASSERT_FALSE(hits.empty());
  EXPECT_LT(hits.size(), 40u);
  EXPECT_NE(ReadText(Path("err.txt")).find("interrupted; " + std::to_string(hits.size()) +
                                           " hits written in hits"),
            std::string::npos)
      << ReadText(Path("err.txt"));
  ExpectWholeHits(dir_, "hits", hits, [&](const std::string& f) { return Info(f); });
}

// A step that is not above 0 gives no exponents per unit time; a folder that
// cannot be made says why.
TEST_F(CliTest, SearchRefusesWhatItCannotMeasureOrWrite) {
  for (const char* step : {"0", "-0.1", "nan"}) {
    const Result r = Run({"search", "--kind", "flow3d", "--step", step, "--out", "hits"});
    EXPECT_EQ(r.code, 2) << step;
    EXPECT_NE(r.err.find("bad step '" + std::string(step) + "' (a decimal number above 0)"),
              std::string::npos)
        << r.err;
  }
  EXPECT_FALSE(fs::exists(Path("hits")));
  ASSERT_TRUE(spz::WriteBytes(Path("file"), {'x'}));
  const Result r = Run({"search", "--kind", "quadratic2d", "--count", "1", "--out", "file/hits"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("file/hits: cannot make the folder: " + std::string(std::strerror(ENOTDIR))),
            std::string::npos)
      << r.err;
}

}  // namespace
