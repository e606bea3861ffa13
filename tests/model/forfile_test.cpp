/*
 * Saves and loads the formula collection through SAVEFILE and LOADFILE and checks the bytes on
 * disk, the global collection and what the user sees. A test queues a path in ui as the answer to
 * the next file dialog, makes the call, then compares AlleFormeln and AnzFormel, the recorded
 * messages and the list calls with what it expects. Expected files come from the spz builders. The
 * records in ui pile up, so a test that makes several calls clears them in between, and it usually
 * puts other formulas into the collection before a load, so that a load that did nothing is
 * noticed.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "model/files.h"
#include "support/model_fixture.h"
#include "support/spz_builder.h"

namespace {

constexpr HWND kDlg = 700;  // the formula collection dialog
// What the collection holds before a test sets anything, in stored order.
const std::vector<std::string> kStartup = {"x=x*(1+k*(1-x))", "x=y+1-a*x^2", "y=x*b",
                                           "x'=-y-z",         "y'=x+a*y",    "z'=b+z*(x-c)"};
// One recorded dialog: kind and owner, title, filter name, pattern and the flags as a decimal
// number. The 700 is kDlg written out, so the two must change together.
const std::string kLoadDialog = "open 700|Load Formula File|Formulafiles|*.for|" +
                                std::to_string(OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST);
const std::string kSaveDialog = "save 700|Save Formula File|Formulafiles|*.for|" +
                                std::to_string(OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST);

class ForFileTest : public ModelTest {
 protected:
  spz::TempDir dir;

  // Reads only the entries that AnzFormel counts. Text left behind them does not show here, which
  // is why some tests also look at the entries after the last formula.
  std::vector<std::string> Collection() const {
    std::vector<std::string> c;
    for (int i = 0; i < AnzFormel; ++i) c.emplace_back(AlleFormeln[i]);
    return c;
  }
  // Clearing the whole array first leaves every entry past the new count empty. The copy checks no
  // length, so each formula must fit its entry with the terminator.
  void SetCollection(const std::vector<std::string>& formulas) {
    std::memset(AlleFormeln, 0, sizeof AlleFormeln);
    AnzFormel = 0;
    for (const auto& f : formulas) std::strcpy(AlleFormeln[AnzFormel++], f.c_str());
  }
  // The result tells whether a file was opened, not whether formulas came from it: a file refused
  // for its magic still gives 1, a cancelled dialog or a missing file gives 0.
  uint16_t Load(const std::string& path) {
    ui.openNames.push_back(path);
    return LOADFILE(kDlg, kFileFormulas);
  }
  uint16_t Save(const std::string& path) {
    ui.saveNames.push_back(path);
    return SAVEFILE(kDlg, kFileFormulas, 0, nullptr, 0);
  }
  // The list calls a load that fills the list with formulas makes.
  static std::vector<std::string> ListFilledWith(const std::vector<std::string>& formulas) {
    // Two formulas give four calls: reset, add, add, select. An empty collection gives the reset
    // alone, since there is no entry 0 to select.
    std::vector<std::string> calls = {"reset 700 301"};
    for (const auto& f : formulas) calls.push_back("add 700 301 " + f);
    if (!formulas.empty()) calls.push_back("select 700 301 0");
    return calls;
  }
};

TEST_F(ForFileTest, StartupCollectionSavesByLayoutAndLoadsBack) {
  const std::string path = dir.File("start.for");
  ASSERT_EQ(Save(path), 1);
  EXPECT_EQ(ui.fileDialogs, std::vector<std::string>{kSaveDialog});
  const spz::Bytes written = spz::ReadBytes(path);
  EXPECT_EQ(written.size(), spz::kForBytes);
  EXPECT_EQ(written, spz::BuildFor(kStartup));

  // Another collection and an empty dialog record make sure that what is compared below comes from
  // the load.
  SetCollection({"q=1"});
  ui.fileDialogs.clear();
  ASSERT_EQ(Load(path), 1);
  EXPECT_EQ(ui.fileDialogs, std::vector<std::string>{kLoadDialog});
  EXPECT_EQ(Collection(), kStartup);
  // The six formulas fill entries 0 to 5, so entry 6 is the first that must be empty.
  EXPECT_EQ(AlleFormeln[6][0], 0);
  // The save ran earlier in this test, so a single message also shows that a successful save
  // reports nothing.
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "Now I could load some data!");
  EXPECT_EQ(ui.messages[0].caption, path);
  EXPECT_EQ(ui.messageOwners[0], kDlg);
  EXPECT_EQ(ui.listCalls, ListFilledWith(kStartup));
}

TEST_F(ForFileTest, ClearedCollectionWritesEmptyRecordsAndLoadsEmpty) {
  SetCollection({});
  const std::string path = dir.File("empty.for");
  ASSERT_EQ(Save(path), 1);
  const spz::Bytes written = spz::ReadBytes(path);
  // The size is the same as with six formulas: the file does not shrink with the collection.
  ASSERT_EQ(written.size(), spz::kForBytes);
  EXPECT_EQ(std::string(written.begin(), written.begin() + 6), "WINFOR");
  EXPECT_EQ(written, spz::BuildFor({}));

  SetCollection({"x=1", "y=2"});
  ASSERT_EQ(Load(path), 1);
  EXPECT_EQ(AnzFormel, 0);
  for (const auto& f : AlleFormeln) EXPECT_EQ(f[0], 0);
  EXPECT_EQ(ui.listCalls, std::vector<std::string>{"reset 700 301"});
}

TEST_F(ForFileTest, LoadedRecordsByFormat) {
  // 128 characters fill a current record and leave no room for a terminator; the loaded text then
  // ends after 127.
  const std::string c128(128, 'c'), c127(127, 'c');
  const std::string o200(200, 'o'), o127(127, 'o');
  std::vector<std::string> many, first41;
  for (int k = 0; k < 51; ++k) many.push_back("x=" + std::to_string(k));
  first41.assign(many.begin(), many.begin() + 41);
  spz::Bytes cutCurrent = spz::BuildFor({"a=1", "b=2", "c=3", "d=4"});
  // Six bytes of magic, three records of 128 and 50 bytes of the fourth make 440 bytes, so only
  // a=1, b=2 and c=3 are whole.
  cutCurrent.resize(6 + 3 * 128 + 50);  // record 3 only half there
  spz::Bytes cutOld = spz::BuildOldFor({"a=1", "b=2"});
  // Old records take 200 bytes. At 6 + 200 + 199 = 405 bytes the second lacks just its last byte,
  // and that is enough to drop it.
  cutOld.resize(6 + 200 + 199);

  struct Case {
    const char* what;
    spz::Bytes file;
    std::vector<std::string> formulas;
    bool current;        // shows "Now I could load some data!"
    bool tooManyNotice;  // the further records were dropped with a notice
  };
  const Case cases[] = {
      {"gaps are closed", spz::BuildFor({"x=a", "", "y=b"}), {"x=a", "y=b"}, true, false},
      {"record without terminator", spz::BuildFor({c128}), {c127}, true, false},
      {"old format, cut to 127", spz::BuildOldFor({o200, "", "y=x"}), {o127, "y=x"}, false, false},
      {"old format, more than 41", spz::BuildOldFor(many), first41, false, true},
      {"current record cut short", cutCurrent, {"a=1", "b=2", "c=3"}, true, false},
      {"old record cut short", cutOld, {"a=1"}, false, false},
      {"magic only", spz::Bytes{'W', 'I', 'N', 'F', 'O', 'R'}, {}, true, false},
      {"bytes after the last record", [] {
         // The added bytes would read as a second formula, y=2, if the loader went on past the
         // last record.
         spz::Bytes b = spz::BuildFor({"x=1"});
         b.insert(b.end(), {'y', '=', '2', 0});
         return b;
       }(), {"x=1"}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // This formula must be gone after each case, even when the file holds none: a load replaces
    // the collection and does not add to it.
    SetCollection({"keep=1"});
    ui.messages.clear();
    ui.messageOwners.clear();
    ui.listCalls.clear();
    const std::string path = dir.File("case.for");
    ASSERT_TRUE(spz::WriteBytes(path, c.file));
    EXPECT_EQ(Load(path), 1);
    EXPECT_EQ(Collection(), c.formulas);
    for (int i = AnzFormel; i < kCollectionSize; ++i) EXPECT_EQ(AlleFormeln[i][0], 0) << i;
    EXPECT_EQ(ui.listCalls, ListFilledWith(c.formulas));

    std::vector<std::string> texts;
    // Text and caption are joined so that one comparison covers the number, the order and the
    // wording of the messages.
    for (const auto& m : ui.messages) texts.push_back(m.text + "/" + m.caption);
    std::vector<std::string> expected;
    if (c.current) expected.push_back("Now I could load some data!/" + path);
    if (c.tooManyNotice) expected.push_back("Only the first 41 formulas were loaded./Information");
    EXPECT_EQ(texts, expected);
    for (HWND owner : ui.messageOwners) EXPECT_EQ(owner, kDlg);
  }
}

TEST_F(ForFileTest, ForeignMagicIsRefusedAndKeepsTheCollection) {
  const spz::Bytes files[] = {
      spz::BuildFor({"x=1"}, "winfor"),  // compared exactly
      spz::BuildFor({"x=1"}, "WINSPZ"),
      spz::BuildFor({"x=1"}, "TRVFO"),
      spz::Bytes{},
      spz::Bytes{'W', 'I', 'N', 'F', 'O'},
  };
  for (const spz::Bytes& file : files) {
    // The magic names the case in a failure; the minimum keeps the range inside files shorter than
    // six bytes.
    SCOPED_TRACE(std::string(file.begin(), file.begin() + std::min<size_t>(6, file.size())));
    SetCollection({"keep=1", "keep=2"});
    ui.messages.clear();
    ui.messageOwners.clear();
    ui.listCalls.clear();
    const std::string path = dir.File("foreign.for");
    ASSERT_TRUE(spz::WriteBytes(path, file));
    EXPECT_EQ(Load(path), 1);
    EXPECT_EQ(Collection(), (std::vector<std::string>{"keep=1", "keep=2"}));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "This file does not contain TRV formulas!");
    EXPECT_EQ(ui.messages[0].caption, "Information");
    // Unlike the messages of a load that succeeds, the refusal is shown over the frame and not
    // over the dialog.
    EXPECT_EQ(ui.messageOwners[0], kFrame);
    EXPECT_TRUE(ui.listCalls.empty());
  }
}

TEST_F(ForFileTest, NoFileOpenedChangesNothing) {
  SetCollection({"keep=1"});
  // No name is queued, which the dialog reports as cancelled.
  EXPECT_EQ(LOADFILE(kDlg, kFileFormulas), 0);  // dialog cancelled
  EXPECT_EQ(Load(dir.File("missing.for")), 0);
  EXPECT_EQ(Load(dir.path()), 0);  // a folder is no file
  EXPECT_EQ(Collection(), std::vector<std::string>{"keep=1"});
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_TRUE(ui.listCalls.empty());
  EXPECT_EQ(SAVEFILE(kDlg, kFileFormulas, 0, nullptr, 0), 0);  // cancelled
  EXPECT_TRUE(dir.Names().empty());
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ForFileTest, LoadingLeavesAttractorFormulasAlone) {
  ASSERT_EQ(NewAttractor(1), 1);
  std::strcpy(Attractor[0].formel[0], "x=x*(1+k*(1-x))");
  Attractor[0].wDimension = 1;
  InitNewAttractor(0);
  const std::string path = dir.File("other.for");
  ASSERT_TRUE(spz::WriteBytes(path, spz::BuildFor({"y=2*y"})));
  ASSERT_EQ(Load(path), 1);
  EXPECT_EQ(Collection(), std::vector<std::string>{"y=2*y"});
  EXPECT_STREQ(Attractor[0].formel[0], "x=x*(1+k*(1-x))");
  // The loaded y=2*y must not turn up as a second formula of the attractor.
  EXPECT_EQ(Attractor[0].formel[1][0], 0);
}

TEST_F(ForFileTest, OtherModesDoNothing) {
  // Names are queued so that a dialog, if one opened, would have an answer and a file could
  // appear. The calls return 1 although they do nothing.
  ui.openNames.push_back(dir.File("x.for"));
  ui.saveNames.push_back(dir.File("x.for"));
  EXPECT_EQ(LOADFILE(kDlg, 2), 1);
  EXPECT_EQ(LOADFILE(kDlg, -1), 1);
  EXPECT_EQ(SAVEFILE(kDlg, 7, 0, nullptr, 0), 1);
  EXPECT_TRUE(ui.fileDialogs.empty());
  EXPECT_TRUE(dir.Names().empty());
  EXPECT_EQ(Collection(), kStartup);
}

TEST_F(ForFileTest, SaveReplacesAnExistingFileWhole) {
  const std::string path = dir.File("old.for");
  spz::Bytes longer = spz::BuildFor({"z=1"});
  // The trailing q bytes would remain if the save wrote over the start of the old file without
  // cutting it.
  longer.resize(9000, 'q');
  ASSERT_TRUE(spz::WriteBytes(path, longer));
  ASSERT_EQ(Save(path), 1);
  EXPECT_EQ(spz::ReadBytes(path), spz::BuildFor(kStartup));
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"old.for"});
}

TEST_F(ForFileTest, FixtureFilesLoad) {
  const std::string fixtures = TARVOL_FIXTURES;
  const spz::Bytes current = spz::ReadBytes(fixtures + "/startup.for");
  // The fixtures are compared with the builders first, so a changed fixture is not mistaken for a
  // loader error.
  ASSERT_EQ(current, spz::BuildFor(spz::StartupFormulas()));
  ASSERT_EQ(spz::ReadBytes(fixtures + "/old.for"), spz::OldFormulaFixture());

  SetCollection({});
  ASSERT_EQ(Load(fixtures + "/startup.for"), 1);
  EXPECT_EQ(Collection(), kStartup);
  const std::string copy = dir.File("copy.for");
  ASSERT_EQ(Save(copy), 1);
  EXPECT_EQ(spz::ReadBytes(copy), current);

  SetCollection({});
  ASSERT_EQ(Load(fixtures + "/old.for"), 1);
  std::vector<std::string> expected = kStartup;
  // Two characters and 125 digits make 127, the longest text a loaded entry keeps.
  expected.push_back("x=" + std::string(125, '1'));
  EXPECT_EQ(Collection(), expected);
}

}  // namespace

namespace {

// Formulas calling the functions added to the first eight are text like any other:
// the file is the builder's bytes, and loading it gives them back unchanged.
TEST_F(ForFileTest, AddedFunctionsSaveAndLoadByteForByte) {
  const std::vector<std::string> formulas = {
      "x=1+y-a*abs(x)", "y=b*x", "x=sqrt(abs(x))+min(a,b)-max(x,y)",
      "x=mod(x+a,1)", "x=atan2(y,x)+asin(a)+acos(b)+atan(c)",
      "x=sinh(x)*cosh(y)/tanh(z)+floor(x)*sign(y)"};
  SetCollection(formulas);
  const std::string path = dir.File("added.for");
  ASSERT_EQ(Save(path), 1);
  const spz::Bytes written = spz::ReadBytes(path);
  EXPECT_EQ(written, spz::BuildFor(formulas));
  SetCollection({});
  ASSERT_EQ(Load(path), 1);
  EXPECT_EQ(Collection(), formulas);
  // Saving what was loaded must give the same bytes again, so nothing is lost or altered in either
  // direction.
  const std::string again = dir.File("again.for");
  ASSERT_EQ(Save(again), 1);
  EXPECT_EQ(spz::ReadBytes(again), written);
}

}  // namespace
