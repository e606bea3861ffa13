// The command dialogs' field checks, on texts alone.
#include <gtest/gtest.h>

#include <random>

#include "model/wglobal.h"
#include "shell/cmdcheck.h"

namespace {

// Fills in every field, including those a type does not use, so that a test which spoils one field
// gets the line of that field alone.
CommandFields Valid(uint16_t wType) {
  CommandFields f;
  f.wType = wType;
  f.formula[0] = "x=y+1-a*x^2";
  f.formula[1] = "y=x*b";
  f.formula[2] = "z=x*y";
  for (auto& r : f.region) r = "0.5";
  f.constant = "a=1.400000";
  f.points = "1000";
  f.uf = "100";
  for (auto& s : f.start) s = "0.1";
  return f;
}

// One case: spoil damages a valid set of fields in place, and lines is the complete expected text,
// so an extra line fails as well.
struct BadField {
  uint16_t wType;
  void (*spoil)(CommandFields&);
  const char* lines;
};

// The limits differ by type: 0 points is an error in 3D, while "-5" is one for the bifurcation
// only. 5000000000 is beyond the 32-bit maximum of 4294967295. Several bad fields of one group, as
// with the starts or the region, still give a single line.
const BadField kBadFields[] = {
    {kView3D, [](CommandFields& f) { f.formula[0] = "x=+"; }, "-> First formula!\n"},
    {kView3D, [](CommandFields& f) { f.formula[1] = ""; }, "-> Second formula!\n"},
    {kView3D, [](CommandFields& f) { f.formula[2] = "z=(x"; }, "-> Third formula!\n"},
    {kView3D, [](CommandFields& f) { f.constant = "a="; }, "-> Constant!\n"},
    {kView3D, [](CommandFields& f) { f.constant = "D3_CONSTANTS"; }, "-> Constant!\n"},
    {kView3D, [](CommandFields& f) { f.points = "0"; }, "-> Points!\n"},
    {kView3D, [](CommandFields& f) { f.points = "abc"; }, "-> Points!\n"},
    {kView3D, [](CommandFields& f) { f.points = "5000000000"; }, "-> Points!\n"},
    {kView3D, [](CommandFields& f) { f.start[2] = "x"; }, "-> Starting point!\n"},
    // Every start field bad still gives one line.
    {kView3D, [](CommandFields& f) { f.start[0] = f.start[1] = f.start[2] = ""; },
     "-> Starting point!\n"},
    {kView2D, [](CommandFields& f) { f.formula[1] = "y"; }, "-> Second formula!\n"},
    {kView2D, [](CommandFields& f) { f.region[3] = "abc"; }, "-> Display region!\n"},
    {kView2D, [](CommandFields& f) { f.region[0] = f.region[2] = "-"; }, "-> Display region!\n"},
    {kView2D, [](CommandFields& f) { f.start[1] = "?"; }, "-> Starting point!\n"},
    {kView2D, [](CommandFields& f) { f.points = ""; }, "-> Points!\n"},
    {kViewBifurcation, [](CommandFields& f) { f.formula[0] = "x=x*("; }, "-> Formula!\n"},
    {kViewBifurcation, [](CommandFields& f) { f.region[1] = "abc"; }, "-> Display region!\n"},
    {kViewBifurcation, [](CommandFields& f) { f.uf = "abc"; }, "-> UF!\n"},
    {kViewBifurcation, [](CommandFields& f) { f.uf = "-1"; }, "-> UF!\n"},
    {kViewBifurcation, [](CommandFields& f) { f.points = "-5"; }, "-> Points!\n"},
    {kViewBifurcation, [](CommandFields& f) { f.constant = "k"; }, "-> Constant!\n"},
    {kViewBifurcation, [](CommandFields& f) { f.start[0] = "abc"; }, "-> Starting point!\n"},
};

TEST(CommandCheck, EachBadGroupGivesItsLine) {
  for (const BadField& b : kBadFields) {
    CommandFields f = Valid(b.wType);
    // The untouched fields are checked first, so the line that follows can only come from the
    // spoiling.
    EXPECT_EQ(CheckCommandFields(f), "") << "type " << b.wType;
    b.spoil(f);
    EXPECT_EQ(CheckCommandFields(f), b.lines) << "type " << b.wType;
  }
}

// The counterpart of the table above: odd texts that must not be reported. As an unsigned 32-bit
// number "-5" wraps to 4294967291, and " 70000 points" reads as 70000, with the blank before and
// the word after ignored.
TEST(CommandCheck, FieldsThatPass) {
  struct Case {
    uint16_t wType;
    void (*edit)(CommandFields&);
  } cases[] = {
      // Counts read as 32-bit decimals; a negative one is four billion steps, run
      // one tick at a time.
      {kView3D, [](CommandFields& f) { f.points = "-5"; }},
      {kView2D, [](CommandFields& f) { f.points = " 70000 points"; }},
      // A column count of 0 draws nothing and is allowed.
      {kViewBifurcation, [](CommandFields& f) { f.points = "0"; }},
      {kViewBifurcation, [](CommandFields& f) { f.uf = "0"; }},
      // Only the form counts: reversed ranges and a leading number pass.
      {kView2D, [](CommandFields& f) { f.region[0] = "2"; f.region[1] = "1"; }},
      {kView3D, [](CommandFields& f) { f.start[0] = "1.5x"; }},
      {kView3D, [](CommandFields& f) { f.formula[0] = "x = y + 1"; }},
      // The 3D dialog has no region fields; the 2D one no UF.
      {kView3D, [](CommandFields& f) { f.region[0] = "abc"; f.uf = "abc"; }},
      {kView2D, [](CommandFields& f) { f.uf = "abc"; f.start[2] = "abc"; }},
  };
  for (const Case& c : cases) {
    CommandFields f = Valid(c.wType);
    c.edit(f);
    EXPECT_EQ(CheckCommandFields(f), "") << "type " << c.wType << " points " << f.points;
  }
}

// The formulas stay unset and thus empty, which counts as bad. With every field wrong, the text
// shows which groups a type checks and in which order: the bifurcation puts Points after Starting
// point, the other two types before it.
TEST(CommandCheck, LinesComeInTheOrderOfTheirType) {
  CommandFields bad;
  for (auto& r : bad.region) r = "x";
  bad.constant = bad.points = bad.uf = "x";
  for (auto& s : bad.start) s = "x";
  bad.wType = kView3D;
  EXPECT_EQ(CheckCommandFields(bad),
            "-> First formula!\n-> Second formula!\n-> Third formula!\n-> Constant!\n"
            "-> Points!\n-> Starting point!\n");
  bad.wType = kView2D;
  EXPECT_EQ(CheckCommandFields(bad),
            "-> First formula!\n-> Second formula!\n-> Display region!\n-> Constant!\n"
            "-> Points!\n-> Starting point!\n");
  bad.wType = kViewBifurcation;
  EXPECT_EQ(CheckCommandFields(bad),
            "-> Formula!\n-> Display region!\n-> UF!\n-> Constant!\n-> Starting point!\n"
            "-> Points!\n");
}

// The formula is well formed except for its 5002 characters. It must be reported as bad, and the
// other fields must not be affected.
TEST(CommandCheck, LongFormulaFieldsAreCutNotOverrun) {
  CommandFields f = Valid(kView3D);
  f.formula[0] = "x=" + std::string(5000, '1');
  EXPECT_EQ(CheckCommandFields(f), "-> First formula!\n");
}

// Any bytes in any field: every check reads within its text (the sanitizer build
// watches) and still gives only lines of its own.
TEST(CommandCheck, ArbitraryTextsAreReadWithinBounds) {
  // The fixed seed gives the same texts in every run, so a failure can be repeated.
  std::mt19937 random(11);
  const std::string alphabet = "0123456789.-+eE =xyzab'()*^/ \t\n\xff";
  auto text = [&] {
    std::string t(random() % 300, '\0');
    // Three of four characters come from the alphabet of formulas and numbers, so that many texts
    // get past the first checks. The fourth may be any byte, including a zero in the middle of the
    // text.
    for (char& c : t) c = random() % 4 ? alphabet[random() % alphabet.size()] : char(random());
    return t;
  };
  for (int i = 0; i < 3000; ++i) {
    CommandFields f;
    f.wType = uint16_t(random() % 4);
    for (auto& t : f.formula) t = text();
    for (auto& t : f.region) t = text();
    f.constant = text();
    f.points = text();
    f.uf = text();
    for (auto& t : f.start) t = text();
    const std::string lines = CheckCommandFields(f);
    for (size_t at = 0; at < lines.size();) {
      const size_t end = lines.find('\n', at);
      // This has to be an assertion that stops the test: without a line end, end + 1 would wrap to
      // 0 and the loop would start over without end.
      ASSERT_NE(end, std::string::npos);
      EXPECT_EQ(lines.compare(at, 3, "-> "), 0);
      at = end + 1;
    }
  }
}

// The form is one character, "=" directly after it, then a finite number. "b =1" fails on the
// blank, while "==1" passes with "=" as its letter. Blanks before the number and text after it are
// ignored, so "b= 2x" gives 2.
TEST(ConstantEntry, ReadsLetterEqualsNumber) {
  struct Case {
    const char* text;
    bool reads;
    char letter;
    double value;
  } cases[] = {
      {"b=0.25", true, 'b', 0.25}, {"A=1", true, 'A', 1.0},  {"b=", false, 0, 0},
      {"b", false, 0, 0},          {"", false, 0, 0},         {"b =1", false, 0, 0},
      {"b= 2x", true, 'b', 2.0},   {"==1", true, '=', 1.0},   {"b=inf", false, 0, 0},
  };
  for (const Case& c : cases) {
    // Both start at 0 and must still be 0 after a failed read, so "b=" may not leave its letter
    // behind.
    char letter = 0;
    double v = 0;
    EXPECT_EQ(ReadConstantEntry(c.text, letter, v), c.reads) << c.text;
    EXPECT_EQ(letter, c.letter) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  // Written with fifteen decimals, and a minus sign follows the "=" directly, a form that
  // ReadConstantEntry can read back.
  EXPECT_EQ(FormatConstantEntry('b', 0.25), "b=0.250000000000000");
  EXPECT_EQ(FormatConstantEntry('a', -2), "a=-2.000000000000000");
}

}  // namespace
