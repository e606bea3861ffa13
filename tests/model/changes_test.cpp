// The model's change signal moves on for every change of what an attractor or a
// view computes, and stays for what changes nothing of it.
#include "model/changes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "model/files.h"
#include "model/lifecycle.h"
#include "support/model_fixture.h"
#include "support/spz_builder.h"

namespace {

// One row of the table. The folder in dir is put before a file name as it stands, so a row adds no
// separator of its own.
struct Operation {
  const char* name;
  bool moves;
  std::function<void(uint16_t wAttr, uint16_t slot, const std::string& dir)> run;
};
void PrintTo(const Operation& c, std::ostream* os) { *os << c.name; }

class ModelChangeSignal : public ModelTest, public ::testing::WithParamInterface<Operation> {};

// Both the attractor and its view exist before the first reading, so the changes that setting them
// up makes do not count. Only a difference is checked, not its size: an operation may move the
// signal by several steps.
TEST_P(ModelChangeSignal, MovesOnlyForAChange) {
  spz::TempDir dir;
  const uint16_t w = MakeHenon();
  const uint16_t slot = OpenView(kView2D, 64, 48).wWin;
  const uint64_t before = ModelGeneration();
  GetParam().run(w, slot, dir.File(""));
  EXPECT_EQ(ModelGeneration() != before, GetParam().moves);
}

// The row names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Operations, ModelChangeSignal,
    ::testing::Values(
        Operation{"NewAttractor", true, [](uint16_t, uint16_t, const std::string&) { NewAttractor(1); }},
        Operation{"Reparse", true, [](uint16_t w, uint16_t, const std::string&) { ReparseFormulas(w); }},
        Operation{"InService", true,
                  [](uint16_t w, uint16_t, const std::string&) { InitNewAttractor(w); }},
        Operation{"NewView", true,
                  [](uint16_t, uint16_t, const std::string&) { NewView(kView3D); }},
        // Every change of a view's settings or framing refreshes its command dialog.
        Operation{"ViewSettingsShown", true,
                  [](uint16_t w, uint16_t s, const std::string&) { UpdateXDlg(w, s); }},
        Operation{"Close", true, [](uint16_t w, uint16_t, const std::string&) { CloseAttractor(w); }},
        Operation{"Load", true,
                  [](uint16_t, uint16_t, const std::string&) {
                    const spz::Bytes b = spz::BuildSpz(spz::HenonSpec());
                    LoadSpecificationData("in.spz", b);
                  }},
        Operation{"Activate", false,
                  [](uint16_t w, uint16_t, const std::string&) { ActivateAttractor(w); }},
        Operation{"LockForARun", false,
                  [](uint16_t w, uint16_t, const std::string&) {
                    // The signal is read only after the unlock, so this row judges the pair as a
                    // whole.
                    LockAttractor(w);
                    UnlockAttractor(w);
                  }},
        Operation{"Save", false,
                  [](uint16_t w, uint16_t, const std::string& dir) {
                    // SAVEFILE takes the name as a writable buffer, hence the local string. The
                    // check for 1 matters because a save that failed early would also leave the
                    // signal where it was.
                    std::string path = dir + "saved.spz";
                    EXPECT_EQ(SAVEFILE(0, kFileSpecification, w, path.data(), 0), 1);
                  }}),
    [](const ::testing::TestParamInfo<Operation>& info) { return std::string(info.param.name); });

}  // namespace
