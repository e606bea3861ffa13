// The one reader of the binary formats: little-endian fields, and the one rule for
// a read past the end (it reads zero and cuts the reader short for good).
#include "model/bytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

TEST(ByteReaderTest, ReadsWhatTheWriterWroteLittleEndian) {
  std::vector<uint8_t> bytes;
  ByteWriter w(bytes);
  w.u8(0x12);
  w.u16(0x3456);
  w.i16(-2);
  w.u32(0x789abcde);
  w.u64(0x0102030405060708);
  w.f64(-0.5);
  w.raw("ab", 2);
  w.zeros(1);
  const std::vector<uint8_t> literal = {
      0x12, 0x56, 0x34, 0xfe, 0xff, 0xde, 0xbc, 0x9a, 0x78, 0x08, 0x07, 0x06, 0x05, 0x04,
      0x03, 0x02, 0x01, 0,    0,    0,    0,    0,    0,    0xe0, 0xbf, 'a',  'b',  0};
  ASSERT_EQ(bytes, literal);

  ByteReader r(bytes);
  EXPECT_EQ(r.u8(), 0x12);
  EXPECT_EQ(r.u16(), 0x3456);
  EXPECT_EQ(r.i16(), -2);
  EXPECT_EQ(r.u32(), 0x789abcdeu);
  EXPECT_EQ(r.u64(), 0x0102030405060708u);
  EXPECT_EQ(r.f64(), -0.5);
  char text[3] = {};
  r.raw(text, 3);
  EXPECT_STREQ(text, "ab");
  EXPECT_EQ(r.remaining(), 0u);
  EXPECT_FALSE(r.cutShort());
  EXPECT_NE(r.bytes(0), nullptr) << "nothing is always there";
  EXPECT_FALSE(r.cutShort());
}

// Five bytes, then a field that needs more than is left: it reads zero, and so does
// every field after it, even one that the bytes left would have held.
struct ShortRead {
  const char* name;
  std::function<void(ByteReader&)> tooLong;
};
void PrintTo(const ShortRead& c, std::ostream* os) { *os << c.name; }

class ByteReaderShortRead : public ::testing::TestWithParam<ShortRead> {};

TEST_P(ByteReaderShortRead, ReadsZeroAndStaysCutShort) {
  const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5};
  ByteReader r(bytes);
  EXPECT_EQ(r.u8(), 1);
  GetParam().tooLong(r);
  EXPECT_TRUE(r.cutShort());
  EXPECT_EQ(r.remaining(), 0u) << "a loop over what is left ends";
  EXPECT_EQ(r.u8(), 0) << "the bytes after a short read are not read";
  EXPECT_EQ(r.u16(), 0);
  EXPECT_EQ(r.bytes(0), nullptr);
  char dst[2] = {'x', 'x'};
  r.raw(dst, 2);
  EXPECT_EQ(dst[0], 0);
  EXPECT_EQ(dst[1], 0);
  EXPECT_TRUE(r.cutShort());
}

INSTANTIATE_TEST_SUITE_P(
    Fields, ByteReaderShortRead,
    ::testing::Values(
        ShortRead{"u64", [](ByteReader& r) { EXPECT_EQ(r.u64(), 0u); }},
        ShortRead{"f64", [](ByteReader& r) { EXPECT_EQ(r.f64(), 0.0); }},
        ShortRead{"u32Twice",
                  [](ByteReader& r) {
                    EXPECT_EQ(r.u32(), 0x05040302u);
                    EXPECT_EQ(r.u32(), 0u);
                  }},
        ShortRead{"raw",
                  [](ByteReader& r) {
                    char dst[5] = {'x', 'x', 'x', 'x', 'x'};
                    r.raw(dst, 5);
                    for (char c : dst) EXPECT_EQ(c, 0);
                  }},
        ShortRead{"bytes", [](ByteReader& r) { EXPECT_EQ(r.bytes(5), nullptr); }},
        ShortRead{"skip", [](ByteReader& r) { r.skip(5); }}),
    [](const ::testing::TestParamInfo<ShortRead>& info) { return std::string(info.param.name); });

}  // namespace
