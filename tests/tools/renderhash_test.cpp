// render --hash: golden hashes of reference pictures. Every x86-64 machine that
// builds the program must draw these pixels, whatever its vector instruction set,
// with or without machine code, on any number of threads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/cli_run.h"

namespace {

struct Reference {
  const char* name;
  std::vector<std::string> make;    // after "make"
  std::vector<std::string> render;  // after "render FILE"
  const char* hash;
};

const Reference kReferences[] = {
    {"clifford density",
     {"--formula", "x=sin(a*y)+c*cos(a*x)", "--formula", "y=sin(b*x)+d*cos(b*y)", "--const",
      "a=-1.4", "--const", "b=1.6", "--const", "c=1.0", "--const", "d=0.7", "--start", "0.1,0.1",
      "--view", "2d", "--points", "100000", "--region", "-2.5,2.5,-2.5,2.5"},
     {"--density", "--steps", "200000", "--size", "160x160"},
     "8890623bd94931a0dbacfa16df8972a4a25db2985fe35d198b632d773ace949c"},
    {"sine map bifurcation",
     {"--formula", "x=k*sin(x)", "--const", "k=2", "--view", "bifurcation", "--region",
      "1.9,3.2,-3.5,3.5", "--points", "300", "--uf", "300"},
     {"--size", "160x120"},
     "d50594a0b20b17dde54ba4074ef4c62a793b2c920c7d72448897dd15341c87e0"},
    {"lorenz flow",
     {"--formula", "x'=s*(y-x)", "--formula", "y'=x*(r-z)-y", "--formula", "z'=x*y-b*z",
      "--const", "s=10", "--const", "r=28", "--const", "b=2.6666666666666665", "--start",
      "1,1,1", "--view", "2d", "--points", "20000", "--region", "-25,25,-30,30"},
     {"--size", "160x120", "--step", "0.01"},
     "8edbbabd978d0771ff7f65a7fb205c370a45143b2bce5cd61f53b28502cee3a6"},
    // A flow's density: its steps' segments splatted (the default for flows).
    {"lorenz line density",
     {"--formula", "x'=s*(y-x)", "--formula", "y'=x*(r-z)-y", "--formula", "z'=x*y-b*z",
      "--const", "s=10", "--const", "r=28", "--const", "b=2.6666666666666665", "--start",
      "1,1,1", "--view", "2d", "--points", "20000", "--region", "-25,25,-30,30"},
     {"--density", "--steps", "400000", "--size", "160x120", "--step", "0.01"},
     "10e57d2dc294387378a20bd75c5033098d0ba7ec46aa91ef5d8e2f057809356c"},
};

class RenderHashTest : public cli::ToolTest {};

TEST_F(RenderHashTest, ReferencePicturesHaveTheirHashesOnEveryPath) {
  // The environments that choose other paths to the same pixels.
  const char* kEnvironments[] = {"", "TARVOL_NO_JIT=1 ", "TARVOL_ISA=sse2 ",
                                 "TARVOL_ISA=avx2 ", "TARVOL_THREADS=1 "};
  for (const Reference& ref : kReferences) {
    SCOPED_TRACE(ref.name);
    std::vector<std::string> make = {"make"};
    make.insert(make.end(), ref.make.begin(), ref.make.end());
    make.insert(make.end(), {"--out", "ref.spz"});
    const cli::Result made = Run(make);
    ASSERT_EQ(made.code, 0) << made.err;
    for (const char* env : kEnvironments) {
      SCOPED_TRACE(env);
      std::vector<std::string> render = {"render", "ref.spz"};
      render.insert(render.end(), ref.render.begin(), ref.render.end());
      render.insert(render.end(), {"--hash", "--out", "ref.png"});
      const cli::Result r = RunShell(env, render, "");
      ASSERT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(r.out, std::string(ref.hash) + "  ref.png\n");
    }
  }
}

// The hash is of the pixels alone: a picture written as PNG and as BMP has one.
TEST_F(RenderHashTest, HashIsOfThePixelsNotTheFile) {
  const Reference& ref = kReferences[1];
  std::vector<std::string> make = {"make"};
  make.insert(make.end(), ref.make.begin(), ref.make.end());
  make.insert(make.end(), {"--out", "ref.spz"});
  ASSERT_EQ(Run(make).code, 0);
  for (const char* out : {"pic.png", "pic.bmp", "pic.ppm"}) {
    const cli::Result r = Run({"render", "ref.spz", "--size", "160x120", "--hash", "--out", out});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, std::string(ref.hash) + "  " + out + "\n");
  }
  // Nowhere to print it beside a picture on standard output, nor for a part.
  EXPECT_EQ(Run({"render", "ref.spz", "--hash", "--out", "-"}).code, 2);
  EXPECT_EQ(Run({"render", "ref.spz", "--hash", "--part", "0/2", "--out", "p.tvp"}).code, 2);
}

}  // namespace
