// Random formulas and values for the tests that hold the evaluation paths to the
// same bits: the grammar's formula texts (every operation and function, integral
// exponents often), values at the functions' edges and of every size.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "formula/formel.h"

// Equal bits; NaNs count as equal whatever their sign and payload (which NaN a sum
// of two NaNs keeps depends on how the compiler orders the operands of COMPUTE).
inline bool Same(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

inline std::string Hex(double v) {
  char s[64];
  std::snprintf(s, sizeof s, "%a", v);
  return s;
}

// Values where the functions change their rules, and random ones of every size.
class Values {
 public:
  explicit Values(uint64_t seed) : g_(seed) {}
  double Next() {
    static const double kSpecial[] = {
        0.0, -0.0, 1.0, -1.0, 2.0, -2.0, 0.5, 3.0, 10.0, 100.0,
        std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
        HUGE_VAL, -HUGE_VAL, DBL_MAX, -DBL_MAX, DBL_MIN, -DBL_MIN, 4.9e-324, 1e-160, 1e154,
        1e300, -1e300, 1.5707963267948966, 9007199254740992.0, 709.7822265625,
        -708.39599609375, 710.0, -710.0, 1e-5, 0.1, 4096.0, -4095.0, 1.0000000000000002,
    };
    switch (g_() % 4) {
      case 0: return kSpecial[g_() % (sizeof kSpecial / sizeof kSpecial[0])];
      case 1: return std::uniform_real_distribution<double>(-4, 4)(g_);
      default: {
        // Any exponent, any mantissa, either sign.
        const double m = std::uniform_real_distribution<double>(1, 2)(g_);
        const int e = int(g_() % 2100) - 1075;
        return (g_() & 1 ? -1 : 1) * std::ldexp(m, e);
      }
    }
  }
  std::mt19937_64& rng() { return g_; }

 private:
  std::mt19937_64 g_;
};

// Random formula text from the grammar: sums, products, powers (integral exponents
// often, to reach the multiplied-out and inline squares), signs, functions, numbers.
class Grammar {
 public:
  explicit Grammar(uint64_t seed) : g_(seed) {}

  std::string Formula(char lhs, bool flow) {
    for (;;) {
      std::string f = std::string(1, lhs) + (flow ? "'=" : "=") + Expr(int(g_() % 5));
      if (f.size() <= size_t(kMaxFormulaLength)) return f;
    }
  }

 private:
  int Pick(int n) { return int(g_() % unsigned(n)); }

  std::string Leaf() {
    static const char* kNumbers[] = {"0", "1", "2", "0.5", "3", "1e308", "1e-308", "2.5e3",
                                     ".", "1e-320", "4096", "7", "0.1", "1e-5", "710"};
    if (Pick(3) == 0) return kNumbers[Pick(sizeof kNumbers / sizeof kNumbers[0])];
    static const char kLetters[] = "xyzabck";
    return std::string(1, kLetters[Pick(7)]);
  }

  std::string Expr(int depth) {
    if (depth <= 0) return Leaf();
    const std::string a = Expr(depth - 1);
    switch (Pick(13)) {
      case 0: return a + "+" + Expr(depth - 1);
      case 1: return a + "-" + Expr(depth - 1);
      case 2: return a + "*" + Expr(depth - 1);
      case 3: return a + "/" + Expr(depth - 1);
      case 4: return "(" + a + ")^" + Expr(depth - 1);
      case 5: {
        static const char* kExponents[] = {"2", "2", "3", "-1", "0", "1", "-2", "4095",
                                           "4096", "0.5", "(-3)", "10"};
        return "(" + a + ")^" + kExponents[Pick(sizeof kExponents / sizeof kExponents[0])];
      }
      case 6: return "-" + a;
      case 7: return "(+" + a + ")";
      case 8: return "pow(" + a + "," + Expr(depth - 1) + ")";
      case 9: {
        static const char* kFunctions[] = {"sin",  "cos",  "tan",  "cot",  "ln",    "log",
                                           "exp",  "abs",  "sqrt", "atan", "asin",  "acos",
                                           "sinh", "cosh", "tanh", "floor", "sign"};
        return std::string(kFunctions[Pick(sizeof kFunctions / sizeof kFunctions[0])]) + "(" +
               a + ")";
      }
      case 10: return "(" + a + ")";
      case 11: {
        static const char* kFunctions[] = {"min", "max", "mod", "atan2"};
        return std::string(kFunctions[Pick(4)]) + "(" + a + "," + Expr(depth - 1) + ")";
      }
      default: return a + "*" + a;
    }
  }

  std::mt19937_64 g_;
};
