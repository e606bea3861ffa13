// info: what a specification or formula file holds, as JSON.

#include "tools/cli_fixture.h"

namespace {

using namespace cli;

TEST_F(CliTest, InfoShowsAStored3DContextAndNonFiniteAsNull) {
  spz::Content s = spz::HenonSpec();
  s.Constant('a', std::nan(""));
  s.name = "q\"\\\x01\xe9";  // a quote, a backslash, a control and a Latin-1 byte
  spz::View v;
  v.wType = 2;
  // Slot k holds k / 2, so a value read back tells which slot it came from: matrix[15] is 7.5 from
  // slot 15, pmatrix[0] is 8 from slot 16, trans starts at slot 32, zoom is slot 35 and angles are
  // slots 36 to 38.
  for (size_t k = 0; k < 39; ++k) v.three[k] = 0.5 * double(k);
  // This comes after the loop, which would overwrite it with 0.
  v.three[0] = INFINITY;
  s.views.push_back(v);
  const std::string file = Write("three.spz", spz::BuildSpz(s));
  const Result r = Run({"info", file});
  ASSERT_EQ(r.code, 0) << r.err;
  QJsonParseError error{};
  const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(r.out), &error).object();
  ASSERT_EQ(error.error, QJsonParseError::NoError) << r.out;
  // JSON has no NaN or infinity. An absent key would be undefined in Qt, for which isNull is
  // false, so this also shows that the key is written.
  EXPECT_TRUE(o["constants"]["a"].isNull());
  EXPECT_EQ(o["name"].toString(), QString::fromLatin1("q\"\\\x01\xe9"));
  const QJsonObject three = o["views"][0]["three"].toObject();
  EXPECT_TRUE(three["matrix"][0].isNull());
  EXPECT_EQ(three["matrix"][15].toDouble(), 7.5);
  EXPECT_EQ(three["pmatrix"][0].toDouble(), 8.0);
  EXPECT_EQ(Numbers(three["trans"]), (std::vector<double>{16, 16.5, 17}));
  EXPECT_EQ(three["zoom"].toDouble(), 17.5);
  EXPECT_EQ(Numbers(three["angles"]), (std::vector<double>{18, 18.5, 19}));
}

TEST_F(CliTest, InfoOfFormulaFiles) {
  struct Case {
    const char* magic;
    spz::Bytes bytes;
  };
  const std::vector<std::string> records = {"x=a", "", "y'=b*x"};
  // Both containers carry the same three records, and info must list the same two formulas for
  // each; only the reported format differs.
  for (const Case& c :
       {Case{"WINFOR", spz::BuildFor(records)}, Case{"TRVFOR", spz::BuildOldFor(records)}}) {
    const std::string file = Write("f.for", c.bytes);
    const QJsonObject o = Info(file);
    EXPECT_EQ(o["format"].toString(), c.magic);
    EXPECT_EQ(o["formulas"].toArray(), (QJsonArray{"x=a", "y'=b*x"}));
  }
  // The records are the good ones from above, so the changed magic alone causes the refusal.
  const Result r = Run({"info", Write("bad.for", spz::BuildFor(records, "WINFOX"))});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("does not contain TRV formulas"), std::string::npos) << r.err;
}

TEST_F(CliTest, InfoNumbersReadBackAsTheSameDoubles) {
  const double third = 1.0 / 3.0;
  char text[40];
  // Seventeen significant digits are enough to identify a double, so the argument itself loses
  // nothing.
  std::snprintf(text, sizeof text, "%.17g", third);
  const std::string file = Path("n.spz");
  const Result r = Run({"make", "--formula", "x=a*x+b*y+c", "--formula", "y=x", "--const", "a=0.1",
                        "--const", "b=1e-300", "--const", std::string("c=") + text, "--start",
                        "5e-324,-0.1", "--out", file});
  ASSERT_EQ(r.code, 0) << r.err;
  const QJsonObject o = Info(file);
  // The comparisons are exact on purpose: a digit lost in parsing, in the file or in the JSON
  // shows here. 5e-324 below is the smallest positive double.
  EXPECT_EQ(o["constants"]["a"].toDouble(), 0.1);
  EXPECT_EQ(o["constants"]["b"].toDouble(), 1e-300);
  EXPECT_EQ(o["constants"]["c"].toDouble(), third);
  EXPECT_EQ(Numbers(o["starts"][0]), (std::vector<double>{5e-324, -0.1}));
}

}  // namespace
