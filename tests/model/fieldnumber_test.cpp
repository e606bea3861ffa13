/*
 * Checks the conversion between numbers and the text of an input field, in both directions. Tables
 * pin the exact text FormatFieldNumber gives and the texts ReadFieldNumber and ReadFieldCount
 * accept, and a random sweep feeds the formatter's output back to the reader and compares the
 * bits. A reader returns whether it found a number and leaves its target alone when it did not, so
 * the tests preset the target and look at it afterwards.
 */
#include "model/fieldnumber.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>
#include <cstdio>
#include <limits>

namespace {

TEST(FieldNumber, FormatsAsPercentLfWhenThatKeepsTheValue) {
  for (double v : {0.1, 80.0, 1.05, -3.25, 0.0, -0.0, 0.5, 1e20}) {
    // Room for any double in this form: the largest has 309 digits before the point, and sign,
    // point, six decimals and terminator bring it to 318.
    char expected[400];
    std::snprintf(expected, sizeof expected, "%lf", v);
    EXPECT_EQ(FormatFieldNumber(v), expected) << v;
  }
  // Six decimals would change these: the shortest text that keeps them.
  struct Case {
    double v;
    const char* text;
  } cases[] = {
      {1.41421356237, "1.41421356237"}, {0.0000004, "4e-07"},     {2.0 / 3.0, "0.6666666666666666"},
      {1e-9, "1e-09"},                  {1e300, "1e+300"},        {-1e-300, "-1e-300"},
      {123456789.123456789, "123456789.12345679"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::infinity(), "inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatFieldNumber(c.v), c.text) << c.v;
  // The constants edit's fifteen decimals, and their fallback.
  EXPECT_EQ(FormatFieldNumber(0.25, 15), "0.250000000000000");
  // Fifteen decimals would show 1e-20 as 0.000000000000000 and lose it, so the shortest text is
  // expected instead.
  EXPECT_EQ(FormatFieldNumber(1e-20, 15), "1e-20");
}

TEST(FieldNumber, ReadsALeadingNumber) {
  struct Case {
    const char* text;
    bool reads;
    double value;
  } cases[] = {
      {"0.100000", true, 0.1},  {"1.5x", true, 1.5},     {"  -3", true, -3},
      {"+2", true, 2},          {"\t.5", true, 0.5},     {"5.", true, 5},
      {"2e3", true, 2000},      {"2e", true, 2},         {"1e-5 and more", true, 1e-5},
      {"-0", true, -0.0},       {"abc", false, 0},       {"", false, 0},
      {"   ", false, 0},        {"-", false, 0},         {"+", false, 0},
      {".", false, 0},          {"+-1", false, 0},       {"--1", false, 0},
      {"x=1", false, 0},        {"inf", false, 0},       {"-infinity", false, 0},
      {"nan", false, 0},        {"1e999", false, 0},     {"-1e999", false, 0},   {"1e-999", false, 0},
  };
  for (const Case& c : cases) {
    // 42 is no value in the table, so a refused text that still writes its target shows up.
    double v = 42.0;
    EXPECT_EQ(ReadFieldNumber(c.text, v), c.reads) << '"' << c.text << '"';
    // This comparison takes -0.0 and 0.0 as equal; the sign of zero is left to the bitwise round
    // trip below.
    EXPECT_EQ(v, c.reads ? c.value : 42.0) << '"' << c.text << '"';
  }
}

TEST(FieldNumber, WhatItWritesReadsBackBitForBit) {
  // Every finite double, whatever its magnitude: a field left as shown keeps it.
  std::mt19937_64 bits(17);
  std::vector<double> values = {0.1, 80.0, 1.05, 1.1, 2.0 / 3.0, 0.0000004, -0.0,
                                std::numeric_limits<double>::denorm_min(),
                                std::numeric_limits<double>::lowest()};
  for (int i = 0; i < 20000; ++i) {
    const uint64_t b = bits();
    double v;
    std::memcpy(&v, &b, sizeof v);
    // Random bits may also form infinities and NaNs, which the reader refuses by design.
    if (std::isfinite(v)) values.push_back(v);
    // The remainder runs from 0 to 2000000, so these lie between -0.1 and 0.1 in steps of 1e-7,
    // one decimal more than the plain six can hold.
    values.push_back(double(int64_t(b % 2000001) - 1000000) / 1e7);  // field-sized numbers
  }
  for (double v : values) {
    const std::string text = FormatFieldNumber(v);
    // Keeping the value is not enough for the plain form: 1e300 survives it too, but with 301
    // digits before the point.
    ASSERT_LE(text.size(), 32u) << text;
    double back = 42;
    ASSERT_TRUE(ReadFieldNumber(text, back)) << text;
    ASSERT_EQ(std::memcmp(&back, &v, sizeof v), 0) << text;
    ASSERT_TRUE(ReadFieldNumber(FormatFieldNumber(v, 15), back));
    ASSERT_EQ(std::memcmp(&back, &v, sizeof v), 0) << FormatFieldNumber(v, 15);
  }
  // Not a number to a field: reading it back leaves the stored value.
  double kept = 42;
  EXPECT_FALSE(ReadFieldNumber(FormatFieldNumber(std::nan("")), kept));
  EXPECT_EQ(kept, 42);
}

TEST(FieldNumber, IgnoresTheUsersLocale) {
  // A locale with a decimal comma must change neither direction.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr &&
      std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") == nullptr)
    GTEST_SKIP() << "no locale with a decimal comma installed (scripts/setup makes one)";
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  EXPECT_EQ(FormatFieldNumber(0.5), "0.500000");
  double v = 0;
  EXPECT_TRUE(ReadFieldNumber("0.25", v));
  EXPECT_EQ(v, 0.25);
  // The locale belongs to the whole process, so tests that run later would otherwise inherit the
  // decimal comma.
  std::setlocale(LC_NUMERIC, "C");
}

TEST(FieldNumber, ReadsCounts) {
  struct Case {
    const char* text;
    bool reads;
    int32_t value;
  } cases[] = {
      {"1000", true, 1000},       {" 25 points", true, 25},  {"-7", true, -7},
      {"+8", true, 8},            {"12.9", true, 12},        {"2147483647", true, 2147483647},
      {"2147483648", false, 0},   {"-2147483649", false, 0}, {"abc", false, 0},
      {"", false, 0},             {"+-3", false, 0},         {".5", false, 0},
  };
  // Reading stops at the first character that is no digit, so "12.9" gives 12 while ".5" has
  // nothing to give. 2147483648 is one past the int32_t range and is refused, not wrapped or
  // clamped.
  for (const Case& c : cases) {
    int32_t v = 42;
    EXPECT_EQ(ReadFieldCount(c.text, v), c.reads) << '"' << c.text << '"';
    EXPECT_EQ(v, c.reads ? c.value : 42) << '"' << c.text << '"';
  }
}

}  // namespace
