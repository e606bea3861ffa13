#include "model/fieldnumber.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <limits>

namespace {

TEST(FieldNumber, FormatsAsPercentLf) {
  for (double v : {0.1, 80.0, 1.05, -3.25, 0.0, 1e-9, 123456789.123456789, 1e300,
                   std::numeric_limits<double>::max()}) {
    char expected[400];
    std::snprintf(expected, sizeof expected, "%lf", v);
    EXPECT_EQ(FormatFieldNumber(v), expected) << v;
  }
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
    double v = 42.0;
    EXPECT_EQ(ReadFieldNumber(c.text, v), c.reads) << '"' << c.text << '"';
    EXPECT_EQ(v, c.reads ? c.value : 42.0) << '"' << c.text << '"';
  }
}

TEST(FieldNumber, WhatItWritesReadsBackAsShown) {
  // A field left as shown keeps the six-decimal value: the defaults exactly, any
  // other value rounded to six decimals.
  struct Case {
    double shown, readBack;
  } cases[] = {{0.1, 0.1}, {80.0, 80.0}, {1.05, 1.05}, {1.1, 1.1}, {2.0 / 3.0, 0.666667}};
  for (const Case& c : cases) {
    double back = 0;
    ASSERT_TRUE(ReadFieldNumber(FormatFieldNumber(c.shown), back));
    EXPECT_EQ(back, c.readBack);
  }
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
  for (const Case& c : cases) {
    int32_t v = 42;
    EXPECT_EQ(ReadFieldCount(c.text, v), c.reads) << '"' << c.text << '"';
    EXPECT_EQ(v, c.reads ? c.value : 42) << '"' << c.text << '"';
  }
}

}  // namespace
