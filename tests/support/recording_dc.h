// A device context that records every call as a line of text, for tests of what
// is drawn: "MoveTo 3 4", "LineTo 5 6", "TextOut 5 6 x", "SetPixel 1 2 255",
// "SelectPen 255", "SetROP2 6", "FillWhite". It also keeps the pen, raster
// operation and current position like a real DC.
#pragma once

#include <string>
#include <vector>

#include "view/dc.h"

class RecordingDC : public DC {
 public:
  std::vector<std::string> calls;
  COLORREF pen = kBlack;
  int rop = R2_COPYPEN;
  int curX = 0, curY = 0;

  void SetPixel(int x, int y, COLORREF color) override {
    calls.push_back("SetPixel " + std::to_string(x) + " " + std::to_string(y) + " " +
                    std::to_string(color));
  }
  COLORREF SelectPen(COLORREF color) override {
    calls.push_back("SelectPen " + std::to_string(color));
    const COLORREF old = pen;
    pen = color;
    return old;
  }
  void MoveTo(int x, int y) override {
    calls.push_back("MoveTo " + std::to_string(x) + " " + std::to_string(y));
    curX = x;
    curY = y;
  }
  void LineTo(int x, int y) override {
    calls.push_back("LineTo " + std::to_string(x) + " " + std::to_string(y));
    curX = x;
    curY = y;
  }
  void TextOut(int x, int y, const char* text) override {
    calls.push_back("TextOut " + std::to_string(x) + " " + std::to_string(y) + " " +
                    (text ? text : ""));
  }
  int SetROP2(int mode) override {
    calls.push_back("SetROP2 " + std::to_string(mode));
    const int old = rop;
    rop = mode;
    return old;
  }
  void FillWhite() override { calls.push_back("FillWhite"); }

  // The recorded calls that begin with prefix, in order.
  std::vector<std::string> Calls(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& c : calls)
      if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
    return out;
  }
};
