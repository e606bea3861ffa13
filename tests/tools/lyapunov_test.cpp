// lyapunov, and render --lyapunov-map.

#include "tools/cli_fixture.h"

#include <fstream>

namespace {

using namespace cli;

TEST_F(CliTest, LyapunovPrintsTheSpectrumAsOneJsonObject) {
  ASSERT_EQ(Run({"make", "--formula", "x=y+1-a*x^2", "--formula", "y=b*x", "--const", "a=1.4",
                 "--const", "b=0.3", "--start", "5,5", "--start", "0.1,0.1", "--out", "h.spz"})
                .code,
            0);
  ASSERT_EQ(Run({"make", "--formula", "x'=s*(y-x)", "--formula", "y'=x*(r-z)-y", "--formula",
                 "z'=x*y-b*z", "--const", "s=10", "--const", "r=28", "--const",
                 "b=2.6666666666666667", "--start", "1,1,20", "--out", "lorenz.spz"})
                .code,
            0);
  ASSERT_EQ(Run({"make", "--formula", "x=k*x*(1-x)", "--const", "k=2.5", "--start", "0.1",
                 "--out", "fixed.spz"})
                .code,
            0);

  Result r = Run({"lyapunov", "h.spz", "--orbit", "1", "--steps", "300000"});
  ASSERT_EQ(r.code, 0) << r.err;
  QJsonObject o = ParseObject(r.out);
  EXPECT_EQ(o.keys(), (QStringList{"exponents", "kaplan_yorke", "orbit", "per", "stderr",
                                   "steps", "transient"}));
  // Each exponent's standard error: small, and the published values within a few.
  ASSERT_EQ(o["stderr"].toArray().size(), 2);
  for (int k = 0; k < 2; ++k) {
    EXPECT_GT(o["stderr"][k].toDouble(), 0.0);
    EXPECT_LT(o["stderr"][k].toDouble(), 0.005);
  }
  EXPECT_LT(std::fabs(o["exponents"][0].toDouble() - 0.4192), 5 * o["stderr"][0].toDouble() + 1e-4);
  ASSERT_EQ(o["exponents"].toArray().size(), 2);
  EXPECT_NEAR(o["exponents"][0].toDouble(), 0.4192, 0.005);
  EXPECT_NEAR(o["exponents"][1].toDouble(), -1.6232, 0.005);
  EXPECT_NEAR(o["kaplan_yorke"].toDouble(), 1 + 0.4192 / 1.6232, 0.01);
  EXPECT_EQ(o["per"].toString(), "step");
  EXPECT_EQ(o["steps"].toInteger(), 300000);
  EXPECT_EQ(o["transient"].toInteger(), 1000);
  EXPECT_EQ(o["orbit"].toInteger(), 1);

  // A flow per unit of time, the step from --step.
  r = RunShell("cat lorenz.spz | ", {"lyapunov", "-", "--step", "0.001", "--steps", "300000"}, "");
  ASSERT_EQ(r.code, 0) << r.err;
  o = ParseObject(r.out);
  EXPECT_EQ(o["per"].toString(), "time");
  EXPECT_NEAR(o["exponents"][0].toDouble(), 0.906, 0.05 * 0.906);
  // A flow says how far its zero exponent is from 0: the middle one, here.
  EXPECT_EQ(o["zero_exponent"].toDouble(), o["exponents"][1].toDouble());
  EXPECT_LT(std::fabs(o["zero_exponent"].toDouble()), 0.05);

  // --trace: the running estimates, 1000 rows at most, ending at the result.
  r = Run({"lyapunov", "lorenz.spz", "--step", "0.01", "--integrator", "rk4", "--steps", "20000",
           "--trace", "trace.csv"});
  ASSERT_EQ(r.code, 0) << r.err;
  o = ParseObject(r.out);
  std::ifstream traced(Path("trace.csv"));
  std::vector<std::string> rows;
  for (std::string row; std::getline(traced, row);) rows.push_back(row);
  ASSERT_EQ(rows.size(), 1001u);
  EXPECT_EQ(rows[0], "step,e0,e1,e2");
  EXPECT_EQ(rows[1].substr(0, 3), "20,");
  const std::string last = rows.back();
  EXPECT_EQ(last.substr(0, 6), "20000,");
  EXPECT_EQ(std::strtod(last.c_str() + 6, nullptr), o["exponents"][0].toDouble());
  EXPECT_EQ(Run({"lyapunov", "lorenz.spz", "--trace", ""}).code, 2);

  // A stable fixed point: negative, and no dimension.
  r = Run({"lyapunov", "fixed.spz", "--transient", "0"});
  ASSERT_EQ(r.code, 0) << r.err;
  o = ParseObject(r.out);
  EXPECT_NEAR(o["exponents"][0].toDouble(), std::log(0.5), 1e-3);
  EXPECT_TRUE(o["kaplan_yorke"].isNull());

  // Start point 0 leaves the finite numbers: no JSON, the step named.
  r = Run({"lyapunov", "h.spz"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("h.spz: orbit 0 leaves the finite numbers at step "), std::string::npos)
      << r.err;

  EXPECT_EQ(Run({"lyapunov", "h.spz", "--orbit", "2"}).code, 1);  // the file has two
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"lyapunov", "h.spz", "--orbit", "8"},
        {"lyapunov", "h.spz", "--steps", "0"},
        {"lyapunov", "h.spz", "--transient", "-1"},
        {"lyapunov", "h.spz", "--step", "nan"},
        // A flow's exponents are per unit time: a step of 0 would divide 0 by 0.
        {"lyapunov", "lorenz.spz", "--step", "0"},
        {"lyapunov", "lorenz.spz", "--step", "-0.01"},
        {"lyapunov", "lorenz.spz", "--step", "1e999"},
        {"lyapunov"}}) {
    r = Run(bad);
    EXPECT_EQ(r.code, 2) << bad.back() << ": " << r.err;
    EXPECT_EQ(r.out, "");
    if (bad.size() == 4 && bad[2] == "--step") {
      EXPECT_NE(r.err.find("bad step '" + bad[3] + "' (a decimal number above 0)"),
                std::string::npos)
          << r.err;
    }
  }
}

TEST_F(CliTest, LyapunovMapIsNegativeExactlyInTheLogisticMapsWindows) {
  // r across 2.5..4 in 1500 columns: column c is r = 2.5 + c / 1000. The second
  // constant changes nothing, so every row is the same.
  ASSERT_EQ(Run({"make", "--formula", "x=r*x*(1-x)+0*c", "--start", "0.3", "--view",
                 "bifurcation", "--con", "r", "--region", "2.5,4,0,1", "--uf", "500", "--points",
                 "3000", "--out", "logistic.spz"})
                .code,
            0);
  const Result r = Run({"render", "--lyapunov-map", "--con2", "c", "--range2", "-1,1", "--size",
                        "1500x3", "logistic.spz"});
  ASSERT_EQ(r.code, 0) << r.err;
  const QImage map(QString::fromStdString(Path("logistic-lyapunov.png")));
  ASSERT_EQ(map.size(), QSize(1500, 3));
  auto column = [](double rValue) { return int(std::lround((rValue - 2.5) * 1000)); };
  // Blue: a negative exponent (a point or a cycle); red or yellow: chaos.
  auto negative = [&](double rValue) {
    const QRgb p = map.pixel(column(rValue), 1);
    return qBlue(p) == 255 && qRed(p) < 255;
  };
  auto positive = [&](double rValue) {
    const QRgb p = map.pixel(column(rValue), 1);
    return qRed(p) == 255 && qBlue(p) < 255;
  };
  for (double v : {2.6, 2.8, 2.95, 3.2, 3.5, 3.55, 3.74, 3.831, 3.835, 3.84})
    EXPECT_TRUE(negative(v)) << "r = " << v;
  for (double v : {3.6, 3.7, 3.8, 3.82, 3.86, 3.9, 3.95, 3.99})
    EXPECT_TRUE(positive(v)) << "r = " << v;
  for (int row = 0; row < 3; ++row) EXPECT_EQ(map.pixel(100, row), map.pixel(100, 1));

  // Usage: the second constant must be another constant of the formulas.
  EXPECT_EQ(Run({"render", "--lyapunov-map", "--con2", "r", "--range2", "0,1", "logistic.spz"}).code, 2);
  EXPECT_EQ(Run({"render", "--lyapunov-map", "--con2", "q", "--range2", "0,1", "logistic.spz"}).code, 2);
  EXPECT_EQ(Run({"render", "--lyapunov-map", "--con2", "c", "logistic.spz"}).code, 2);
  EXPECT_EQ(Run({"render", "--lyapunov-map", "--con2", "c", "--range2", "1,1", "logistic.spz"}).code, 2);
}

}  // namespace
