/*
 * Turns --animate and --frames into one constant value and one file name per frame. ReadAnimation
 * fills the Animation that the other functions take; SetFrameConstant then writes the value for a
 * frame into the attractor's constant table, which the formulas share.
 */
#include "tools/cli/frames.h"

#include <cmath>

#include "formula/formel.h"
#include "model/extern.h"
#include "tools/cli/options.h"
#include "tools/cli/output.h"
#include "tools/cli/session.h"
#include "view/viewstate.h"

std::vector<QCommandLineOption> AnimationOptions() {
  return {
      {QStringLiteral("animate"),
       QStringLiteral("Draws the view once per frame with constant LETTER stepped evenly from "
                      "FROM (first frame) to TO (last frame); with --part I/N only the I-th "
                      "share of the frames."),
       QStringLiteral("LETTER=FROM:TO")},
      {QStringLiteral("frames"),
       QStringLiteral("The number of frames of --animate, 1 to 1000000 (default 100)."),
       QStringLiteral("F")},
  };
}

int ReadAnimation(const CommandLine& line, Animation& out) {
  out = Animation{};
  if (!line.isSet("animate")) {
    if (line.isSet("frames")) return line.usage("--frames needs --animate");
    return kExitOk;
  }
  const std::string s = line.value("animate");
  const size_t colon = s.find(':');
  // The order of the tests matters: with a letter at 0 and '=' at 1, a colon found is at 2 or
  // later, so colon - 2 cannot wrap.
  if (s.size() < 3 || s[0] < 'a' || s[0] > 'z' || s[1] != '=' || colon == std::string::npos ||
      !ParseDecimal(s.substr(2, colon - 2), out.from) || !ParseDecimal(s.substr(colon + 1), out.to))
    return line.usage("bad --animate '%s' (LETTER=FROM:TO, a letter a to z, two decimal numbers)",
                      s.c_str());
  out.letter = s[0];
  out.frames = 100;
  if (line.isSet("frames")) {
    uint64_t n = 0;
    if (!ParseCount(line.value("frames"), 1, 1000000, n))
      return line.usage("bad --frames '%s' (1 to 1000000)", line.value("frames").c_str());
    out.frames = uint32_t(n);
  }
  out.given = true;
  return kExitOk;
}

double FrameValue(const Animation& a, uint32_t f) {
  // A single frame would divide by zero below, so it shows FROM.
  if (a.frames <= 1) return a.from;
  // With FROM 0, TO 1 and 5 frames, frame 1 gets 1/4 = 0.25 and frame 4 gets 1.
  return std::lerp(a.from, a.to, double(f) / double(a.frames - 1));
}

std::string FrameTarget(const std::string& target, const Animation& a, uint32_t f) {
  std::string number = std::to_string(f);
  // 20000 frames end at 19999, so frame 7 becomes "-00007". f must be below a.frames, or the
  // unsigned difference in the next line could wrap.
  const size_t digits = std::max<size_t>(4, std::to_string(a.frames - 1).size());
  number.insert(0, digits - number.size(), '0');
  return SuffixedTarget(target, "-" + number);
}

bool SetFrameConstant(const ViewState& v, const Animation& a, uint32_t f) {
  attraktor& at = Attractor[v.wAttr];
  // The letter indexes the table directly, so the Animation must come from a successful
  // ReadAnimation with --animate given; the default letter 0 would point outside it.
  if (!at.hVarConstList || VarConstCells(at.hVarConstList)[a.letter - 'a'].bExist != kCellConstant) {
    Error("--animate %c: not a constant of the formulas", a.letter);
    return false;
  }
  // The sweep sets this constant itself for its columns, so a frame's value would be lost.
  if (v.wType == kViewBifurcation && v.wCon == uint16_t(a.letter)) {
    Error("--animate %c: the bifurcation view sweeps %c across its columns", a.letter, a.letter);
    return false;
  }
  SETVALUE(at.hVarConstList, a.letter, FrameValue(a, f));
  return true;
}
