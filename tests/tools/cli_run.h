// Runs the built tarvol-cli (TARVOL_CLI) from a test in a shell line, in a
// folder of the test's own, and gives back its status and what it printed.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/spz_builder.h"

namespace cli {

struct Result {
  int code = -1;
  std::string out, err;
};

// A word for the shell, quoted.
inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline std::string ReadText(const std::string& path) {
  const spz::Bytes b = spz::ReadBytes(path);
  return std::string(b.begin(), b.end());
}

// The tool with args in dir, the shell's words before it (a pipe "cat f |") and
// after it ("<f"); stderr goes through dir/stderr.txt.
inline Result RunShell(const std::string& dir, const std::string& before,
                       const std::vector<std::string>& args, const std::string& after) {
  const std::string errPath = dir + "/stderr.txt";
  std::string cmd = "cd " + Quote(dir) + " && " + before + Quote(TARVOL_CLI);
  for (const std::string& a : args) cmd += " " + Quote(a);
  cmd += " " + after + " 2>" + Quote(errPath);
  Result r;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return r;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.err = ReadText(errPath);
  return r;
}

// A test that runs the tool in a fresh folder of its own, removed afterwards.
class ToolTest : public ::testing::Test {
 protected:
  std::string dir_;

  void SetUp() override {
    char tmpl[] = "/tmp/tarvol-cli-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  Result Run(const std::vector<std::string>& args) const { return RunShell("", args, ""); }
  // The tool in a shell line: before it (a pipe "cat f |"), after it ("<f").
  Result RunShell(const std::string& before, const std::vector<std::string>& args,
                  const std::string& after) const {
    return cli::RunShell(dir_, before, args, after);
  }
};

}  // namespace cli
