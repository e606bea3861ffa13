// render --animate LETTER=FROM:TO --frames F: F pictures of a view with one
// constant stepped evenly from FROM to TO, named with the frame's number.
#pragma once

#include <QCommandLineOption>
#include <cstdint>
#include <string>
#include <vector>

class CommandLine;
struct ViewState;

struct Animation {
  bool given = false;
  char letter = 0;
  double from = 0, to = 0;
  uint32_t frames = 1;
};

// --animate and --frames.
std::vector<QCommandLineOption> AnimationOptions();
// Reads them; kExitOk or kExitUsage after the message.
int ReadAnimation(const CommandLine& line, Animation& out);

// The constant's value in frame f: FROM in frame 0, TO in the last, evenly
// between (std::lerp: exact at both ends, never past them).
double FrameValue(const Animation& a, uint32_t f);
// "-0007" before the extension of target; as many digits as the last frame's
// number needs, at least four, so that the names sort in frame order.
std::string FrameTarget(const std::string& target, const Animation& a, uint32_t f);
// Sets the constant for frame f in the attractor of v, before any fit. False
// after the message when the letter is no constant of it or is the constant the
// bifurcation view sweeps.
bool SetFrameConstant(const ViewState& v, const Animation& a, uint32_t f);
