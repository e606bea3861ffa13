// The change rule of a live density window: which differences between the job it
// runs and the job its view gives now start the count again, one field at a time.
#include "engine/densitychange.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>

#include "support/model_fixture.h"

namespace {

// One case of the table at the end of the file: a single edit made to a copy of the Henon job, and
// the verdict expected from SameDensityWork. An edit must give its field a value the Henon job
// does not hold already, or a case that expects a restart fails for want of a difference.
struct Change {
  const char* field;
  std::function<void(DensityJob&)> change;
  // True when the edited job must count as different work, false when it must still compare as the
  // same. Both outcomes are checked, so a comparison that is too strict fails as surely as one
  // that is too lax.
  bool restarts;
};

// googletest finds this overload by argument lookup and shows the field's name for a parameter
// instead of the bytes of the struct.
void PrintTo(const Change& c, std::ostream* os) { *os << c.field; }

// The list cell of the first of the job's cells of this kind.
int FirstCell(const DensityJob& j, uint8_t kind) {
  for (int c = 0; c < kListCells; ++c)
    if (j.list[c].bExist == kind) return c;
  // Throwing ends the case as a failure; an index returned here would go straight into j.list as a
  // subscript.
  throw std::runtime_error("no such cell");
}

class DensityChangeTest : public ModelTest, public ::testing::WithParamInterface<Change> {
 protected:
  // Null until HenonJob opens the view. JobNow dereferences it, so a test has to call HenonJob
  // first.
  const ViewState* view = nullptr;

  // The Henon map's 2D view with two start points, as a window's job.
  DensityJob HenonJob() {
    const uint16_t w = MakeHenon();
    attraktor& a = Attractor[w];
    // Holds the index of the last start point, not their number: 1 here gives the job starts == 2,
    // which the parameterised test asserts.
    a.wNumStart = 1;
    a.dStart[0] = 0.1;
    // Start points lie one after another, kCoords values each, so coordinate i of point s is at s
    // * kCoords + i. This is the second coordinate of the second point.
    a.dStart[kCoords + 1] = 0.2;
    view = &OpenView(kView2D, 40, 30);
    return JobNow();
  }
  // The job the view gives now.
  DensityJob JobNow() const {
    DensitySettings s;
    // The same 40 by 30 as the view opened in HenonJob; the width and height cases use 41 and 31
    // to differ from it.
    s.width = 40;
    s.height = 30;
    DensityJob job;
    std::string why;
    // A function that returns a value cannot use the ASSERT macros, so a refused job leaves by
    // exception and carries its reason along.
    if (!MakeDensityJob(*view, s, job, why)) throw std::runtime_error("no density job: " + why);
    return job;
  }
};

TEST_P(DensityChangeTest, RestartsExactlyForWhatItCounts) {
  const DensityJob before = HenonJob();
  ASSERT_EQ(before.starts, 2);
  // A job must match itself first; otherwise the cases that expect a restart would pass without
  // their edit having any effect.
  ASSERT_TRUE(SameDensityWork(before, before));
  DensityJob now = before;
  GetParam().change(now);
  EXPECT_EQ(!SameDensityWork(before, now), GetParam().restarts);
  // The comparison has to be symmetric. With starts at 2 against 1, for example, a loop bounded by
  // one side's count could see the difference in one order and miss it in the other.
  EXPECT_EQ(!SameDensityWork(now, before), GetParam().restarts);
}

// The same through the model: an edited formula or start point gives a job that
// restarts; the run's own steps, which move the variables, give one that does not.
TEST_F(DensityChangeTest, EditsOfTheModelRestartAndItsStepsDoNot) {
  const DensityJob before = HenonJob();
  // Valid only after HenonJob above, which sets view.
  attraktor& a = Attractor[view->wAttr];
  const auto jobNow = [&] { return JobNow(); };
  SETVALUE(a.hVarConstList, 'x', 0.625);
  SETVALUE(a.hVarConstList, 'y', -0.5);
  EXPECT_TRUE(SameDensityWork(before, jobNow()));

  // First coordinate of the second start point, which is in use because wNumStart is 1.
  a.dStart[kCoords] = 0.3;
  EXPECT_FALSE(SameDensityWork(before, jobNow()));
  a.dStart[kCoords] = 0;
  // Putting the old value back gives the same work again, so only values matter, not that an edit
  // took place. It is an ASSERT because a start point still changed would make the formula check
  // below pass for the wrong reason.
  ASSERT_TRUE(SameDensityWork(before, jobNow()));

  std::snprintf(a.formel[0], kFormulaField, "%s", "x=y+1-a*x*x");
  // Comes after the new text is written, so that the job built next reflects the edited formula.
  ReparseFormulas(view->wAttr);
  EXPECT_FALSE(SameDensityWork(before, jobNow()));
}

// Each entry runs as its own test on a fresh fixture. Edits with ^= 1 flip a bit and so differ
// whatever the field held. Among the start points, index kCoords + 9 is the tenth coordinate of
// the second point and still counts, while 2 * kCoords begins a third point that two starts never
// reach.
INSTANTIATE_TEST_SUITE_P(
    Fields, DensityChangeTest,
    ::testing::Values(
        // The formulas.
        Change{"count", [](DensityJob& j) { j.count = 1; }, true},
        Change{"flow", [](DensityJob& j) { j.flow = true; }, true},
        Change{"dt", [](DensityJob& j) { j.dt = 0.05; }, true},
        Change{"hasTree", [](DensityJob& j) { j.hasTree[1] = false; }, true},
        Change{"letters", [](DensityJob& j) { j.letters[1] = 'z'; }, true},
        Change{"trees", [](DensityJob& j) { j.trees[0][1].bInfo ^= 1; }, true},
        Change{"trees of the second formula", [](DensityJob& j) { j.trees[1][1].wLeft ^= 1; },
               true},
        // Beyond the formulas nothing is read.
        Change{"trees beyond count", [](DensityJob& j) { j.trees[5][1].bInfo ^= 1; }, false},
        // The list: constants and numbers count, variables pass by.
        Change{"constant",
               [](DensityJob& j) { j.list[FirstCell(j, kCellConstant)].dValue = 1.3; }, true},
        Change{"number", [](DensityJob& j) { j.list[FirstCell(j, kCellNumber)].dValue = 7; },
               true},
        Change{"cell kind",
               [](DensityJob& j) { j.list[FirstCell(j, kCellFree)].bExist = kCellConstant; },
               true},
        Change{"variable's passing value",
               [](DensityJob& j) { j.list[FirstCell(j, kCellVariable)].dValue = 0.75; }, false},
        Change{"every variable's passing value",
               [](DensityJob& j) {
                 // By reference, so the cells of the job itself change; the case before this one
                 // touches just the first variable.
                 for (value& c : j.list)
                   if (c.bExist == kCellVariable) c.dValue = -3;
               },
               false},
        // The start points.
        Change{"starts", [](DensityJob& j) { j.starts = 1; }, true},
        Change{"first start point", [](DensityJob& j) { j.start[1] = 0.5; }, true},
        Change{"last start point", [](DensityJob& j) { j.start[kCoords + 1] = 0.5; }, true},
        Change{"coordinate beyond the formulas", [](DensityJob& j) { j.start[kCoords + 9] = 1; },
               true},
        Change{"a start point not in use", [](DensityJob& j) { j.start[2 * kCoords] = 1; },
               false},
        // The mapping and the cells.
        Change{"type", [](DensityJob& j) { j.type = kView3D; }, true},
        Change{"coordX", [](DensityJob& j) { j.coordX += 1; }, true},
        Change{"coordY", [](DensityJob& j) { j.coordY += 1; }, true},
        Change{"coordZ", [](DensityJob& j) { j.coordZ += 1; }, true},
        Change{"xLo", [](DensityJob& j) { j.xLo -= 0.25; }, true},
        Change{"xHi", [](DensityJob& j) { j.xHi += 0.25; }, true},
        Change{"yLo", [](DensityJob& j) { j.yLo -= 0.25; }, true},
        Change{"yHi", [](DensityJob& j) { j.yHi += 0.25; }, true},
        Change{"projection", [](DensityJob& j) { j.projection[7] = 2; }, true},
        Change{"laneCell", [](DensityJob& j) { j.laneCell = 0; }, true},
        Change{"supersample", [](DensityJob& j) { j.supersample = 2; }, true},
        Change{"width", [](DensityJob& j) { j.width = 41; }, true},
        Change{"height", [](DensityJob& j) { j.height = 31; }, true},
        Change{"transient", [](DensityJob& j) { j.transient = 10; }, true},
        Change{"colorBy", [](DensityJob& j) { j.colorBy = ColorBy::kSpeed; }, true},
        Change{"colorCoord", [](DensityJob& j) { j.colorCoord = 1; }, true},
        Change{"lines", [](DensityJob& j) { j.lines = true; }, true},
        Change{"weight", [](DensityJob& j) { j.weight = SplatWeight::kTime; }, true},
        Change{"depth", [](DensityJob& j) { j.depth = true; }, true},
        // The division of the work.
        Change{"orbits", [](DensityJob& j) { j.orbits = 7; }, false},
        Change{"threads", [](DensityJob& j) { j.threads = 5; }, false},
        Change{"stepsPerTask", [](DensityJob& j) { j.stepsPerTask = 0; }, false},
        Change{"extraSteps", [](DensityJob& j) { j.extraSteps = 3; }, false},
        Change{"tasks", [](DensityJob& j) { j.firstTask = 1, j.endTask = 2; }, false},
        Change{"foldAt", [](DensityJob& j) { j.foldAt = 1; }, false},
        Change{"sharedCells", [](DensityJob& j) { j.sharedCells = true; }, false}),
    [](const ::testing::TestParamInfo<Change>& info) {
      std::string name;
      // Test names may hold only letters, digits and underscores, so the rest is dropped:
      // "variable's passing value" becomes "variablespassingvalue". Names must stay unique after
      // that, so two fields may not differ in spaces or punctuation alone.
      for (const char* c = info.param.field; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
      return name;
    });

}  // namespace
