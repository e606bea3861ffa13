// What every kind's merge is (the part-kind table's rows, tools/cli/partkinds.h,
// make them) and the few facts they share. Free of Qt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/cli/tvp.h"

// The data of a job's parts, summed or put side by side as they come in.
class PartMerge {
 public:
  virtual ~PartMerge() = default;
  // Takes the payload of part p from in (open, at its first byte); false with the
  // reason when it does not fit the part's share.
  virtual bool add(const PartFile& p, PartStream& in, std::string& why) = 0;
  // The picture of every part added: width x height pixels 0xffRRGGBB, rows
  // stride pixels apart. False with the reason ("cannot make a picture ..."
  // when memory is short). A search's merge draws none.
  virtual bool draw(uint32_t* pixels, size_t stride, std::string& why) = 0;
  // A search's hits, in candidate order.
  virtual std::vector<uint64_t> hits() const { return {}; }
};

// The bytes of one column of a bifurcation part's masks: row y is bit y % 8 of
// byte y / 8.
inline size_t BandMaskBytes(uint16_t rows) { return (size_t(rows) + 7) / 8; }

// "cannot make a picture of WxH pixels".
inline std::string NoPictureReason(uint16_t width, uint16_t height) {
  return "cannot make a picture of " + std::to_string(width) + "x" + std::to_string(height) +
         " pixels";
}
