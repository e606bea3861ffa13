// The math functions' promise: within 1 ulp of the exact value (MPFR on a sample),
// and the same bits from the scalar functions and from their lane forms in every
// vector instruction set this processor runs.
#include <mpfr.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "formula/functions.h"
#include "formula/isa.h"
#include "formula/mathfn.h"

namespace {

// |got - exact| in units in the last place of the exact value (subnormals: 2^-1074).
double UlpError(double got, const mpfr_t exact) {
  mpfr_t g, d;
  mpfr_init2(g, 256);
  mpfr_init2(d, 256);
  mpfr_set_d(g, got, MPFR_RNDN);
  mpfr_sub(d, g, exact, MPFR_RNDN);
  long e = 0;
  mpfr_get_d_2exp(&e, exact, MPFR_RNDN);  // exact = m 2^e, 0.5 <= |m| < 1
  const int ulpExponent = std::max(int(e) - 53, -1074);
  mpfr_mul_2si(d, d, -ulpExponent, MPFR_RNDN);
  const double r = std::fabs(mpfr_get_d(d, MPFR_RNDN));
  mpfr_clear(g);
  mpfr_clear(d);
  return r;
}

using Exact1 = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
using Exact2 = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);

struct Case {
  const char* name;
  double (*f1)(double);
  double (*f2)(double, double);
  Exact1 exact1;
  Exact2 exact2;
  // The sample: uniform in [lo, hi] half the time, else any exponent in
  // [minExp, maxExp] with either sign (nonnegative when lo >= 0).
  double lo, hi;
  int minExp, maxExp;
  double limit = HUGE_VAL;  // |argument| from which a substitute value applies
};

// Arguments where a substitute value applies are not sampled (they are tested
// as values in functions_test).
const Case kCases[] = {
    {"sin", mathfn::Sin, nullptr, mpfr_sin, nullptr, -10, 10, -60, 52},
    {"cos", mathfn::Cos, nullptr, mpfr_cos, nullptr, -10, 10, -60, 52},
    {"tan", mathfn::Tan, nullptr, mpfr_tan, nullptr, -10, 10, -60, 52},
    {"exp", mathfn::Exp, nullptr, mpfr_exp, nullptr, -708, 709.78, -60, 9, 708.39599609375},
    {"ln", mathfn::Ln, nullptr, mpfr_log, nullptr, 0.5, 2, -1000, 1000},
    {"log", mathfn::Log10, nullptr, mpfr_log10, nullptr, 0.5, 2, -1000, 1000},
    {"atan", mathfn::Atan, nullptr, mpfr_atan, nullptr, -4, 4, -60, 60},
    {"asin", mathfn::Asin, nullptr, mpfr_asin, nullptr, -1, 1, -60, -1},
    {"acos", mathfn::Acos, nullptr, mpfr_acos, nullptr, -1, 1, -60, -1},
    {"sinh", mathfn::Sinh, nullptr, mpfr_sinh, nullptr, -709.78, 709.78, -60, 9, 709.7822265625},
    {"cosh", mathfn::Cosh, nullptr, mpfr_cosh, nullptr, -709.78, 709.78, -60, 9, 709.7822265625},
    {"tanh", mathfn::Tanh, nullptr, mpfr_tanh, nullptr, -20, 20, -60, 5},
    {"pow", nullptr, mathfn::Pow, nullptr, mpfr_pow, 0, 30, -20, 20},
    {"atan2", nullptr, mathfn::Atan2, nullptr, mpfr_atan2, -4, 4, -60, 60},
};

double Sample(const Case& c, std::mt19937_64& g) {
  double x;
  if (g() & 1) {
    x = std::uniform_real_distribution<double>(c.lo, c.hi)(g);
  } else {
    const double m = std::uniform_real_distribution<double>(1, 2)(g);
    x = std::ldexp(m, c.minExp + int(g() % unsigned(c.maxExp - c.minExp + 1)));
    if (c.lo < 0 && (g() & 1)) x = -x;
  }
  return x;
}

TEST(MathAccuracy, WithinOneUlpOfTheExactValue) {
  constexpr int kSample = 20000;
  std::mt19937_64 g(2027);
  mpfr_t x, y, r;
  mpfr_inits2(53, x, y, static_cast<mpfr_ptr>(nullptr));
  mpfr_init2(r, 256);
  for (const Case& c : kCases) {
    double worst = 0, at = 0, at2 = 0;
    for (int i = 0; i < kSample; ++i) {
      double a = Sample(c, g), b = 0, got;
      if (std::fabs(a) >= c.limit) continue;
      if (c.f1) {
        if ((c.exact1 == mpfr_asin || c.exact1 == mpfr_acos) && std::fabs(a) > 1) a = 1 / a;
        mpfr_set_d(x, a, MPFR_RNDN);
        c.exact1(r, x, MPFR_RNDN);
        got = c.f1(a);
      } else {
        // pow: a positive base, an exponent that is not a whole number below 4096
        // (those are multiplied out); atan2: any two.
        b = c.exact2 == mpfr_pow ? std::uniform_real_distribution<double>(-40, 40)(g) + 0.5
                                 : Sample(c, g);
        if (c.exact2 == mpfr_pow && std::fabs(a) < 1e-300) a = 1;
        mpfr_set_d(x, a, MPFR_RNDN);
        mpfr_set_d(y, b, MPFR_RNDN);
        c.exact2(r, x, y, MPFR_RNDN);
        got = c.f2(a, b);
      }
      if (mpfr_inf_p(r) || std::fabs(mpfr_get_d(r, MPFR_RNDN)) > DBL_MAX) continue;  // overflow
      const double e = UlpError(got, r);
      if (e > worst) worst = e, at = a, at2 = b;
    }
    RecordProperty(std::string("max_ulp_") + c.name, std::to_string(worst));
    std::printf("  %-6s max error %.3f ulp\n", c.name, worst);
    EXPECT_LE(worst, 1.0) << c.name << " at " << at << ", " << at2;
  }
  mpfr_clears(x, y, r, static_cast<mpfr_ptr>(nullptr));
}

// Arguments of every kind: specials, edges of the substitute values, and any size.
std::vector<double> Arguments(uint64_t seed, size_t n) {
  static const double kSpecial[] = {
      0.0, -0.0, 1.0, -1.0, 0.5, -0.5, 2.0, 3.0, 1e-300, -1e-300, 4.9e-324, DBL_MIN, DBL_MAX,
      -DBL_MAX, HUGE_VAL, -HUGE_VAL, NAN, 1.5707963267948966, 3.141592653589793,
      9007199254740992.0, 9007199254740991.0, -9007199254740992.0, 709.7822265625,
      709.782226562499, -708.39599609375, -708.3959960937499, 710.5, -710.5,
      1.0000000000000002, -1.0000000000000002, 0.9999999999999999, 1e22, 1e-8};
  std::mt19937_64 g(seed);
  std::vector<double> v(std::begin(kSpecial), std::end(kSpecial));
  while (v.size() < n) {
    switch (g() % 3) {
      case 0: v.push_back(std::uniform_real_distribution<double>(-800, 800)(g)); break;
      case 1: v.push_back(std::uniform_real_distribution<double>(-1.2, 1.2)(g)); break;
      default: {
        uint64_t bits = g();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        v.push_back(d);
      }
    }
  }
  v.resize(n - n % fn::kLanes);
  return v;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every function's lane form, in every instruction set this processor runs, gives
// the scalar function's bits in every lane: NaNs included, to the payload.
TEST(MathLanes, EveryInstructionSetGivesTheScalarBits) {
  const std::vector<double> a = Arguments(1, 1 << 14), b = Arguments(2, 1 << 14);
  std::vector<isa::LaneIsa> sets;
  for (isa::LaneIsa s : {isa::LaneIsa::kSse2, isa::LaneIsa::kAvx2, isa::LaneIsa::kAvx512})
    if (s <= isa::Best()) sets.push_back(s);
  ASSERT_FALSE(sets.empty());
  for (isa::LaneIsa s : sets) {
    isa::Limit(s);
    ASSERT_EQ(isa::Best(), s);
    for (const fn::Function& f : fn::Functions()) {
      SCOPED_TRACE(std::string(f.name) + " " + isa::Name(s));
      int wrong = 0;
      for (size_t k = 0; k < a.size(); k += fn::kLanes) {
        double d[fn::kLanes];
        if (f.arity == 1) f.lanesUnary(&a[k], d);
        else f.lanesBinary(&a[k], &b[k], d);
        for (int l = 0; l < fn::kLanes; ++l) {
          const double want = f.arity == 1 ? f.unary(a[k + l]) : f.binary(a[k + l], b[k + l]);
          if (!SameBits(d[l], want) && wrong++ < 3)
            ADD_FAILURE() << "at " << a[k + l] << ", " << b[k + l] << ": " << d[l] << " not " << want;
        }
      }
    }
  }
  isa::Limit(isa::LaneIsa::kAvx512);
}

// TARVOL_ISA caps the set by name; anything else leaves it uncapped.
TEST(MathLanes, EnvironmentCapsTheSet) {
  const char* before = std::getenv("TARVOL_ISA");
  const std::string saved = before ? before : "";
  const struct { const char* value; isa::LaneIsa cap; } kCases[] = {
      {"sse2", isa::LaneIsa::kSse2},  {"avx2", isa::LaneIsa::kAvx2},
      {"avx512", isa::LaneIsa::kAvx512}, {"AVX2", isa::LaneIsa::kAvx512},
      {"", isa::LaneIsa::kAvx512},    {nullptr, isa::LaneIsa::kAvx512},
  };
  for (const auto& c : kCases) {
    if (c.value) setenv("TARVOL_ISA", c.value, 1);
    else unsetenv("TARVOL_ISA");
    EXPECT_EQ(isa::EnvironmentCap(), c.cap) << (c.value ? c.value : "(unset)");
  }
  if (before) setenv("TARVOL_ISA", saved.c_str(), 1);
  else unsetenv("TARVOL_ISA");
}

}  // namespace
