// Every file the program ships or saves, cut at every length: each prefix is
// refused or loaded cleanly (a specification exactly where a record ends), and a
// refused one leaves the tables byte for byte as they were.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "model/files.h"
#include "support/model_fixture.h"
#include "support/spz_builder.h"
#include "view/3d.h"
#include "view/viewstate.h"

namespace {

namespace fs = std::filesystem;

constexpr HWND kFormulaDlg = 700;

void Append(spz::Bytes& out, const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  out.insert(out.end(), b, b + n);
}

// The bytes of the formula collection.
spz::Bytes CollectionBytes() {
  spz::Bytes b;
  Append(b, AlleFormeln, sizeof AlleFormeln);
  Append(b, &AnzFormel, sizeof AnzFormel);
  return b;
}
void RestoreCollection(const spz::Bytes& b) {
  std::memcpy(AlleFormeln, b.data(), sizeof AlleFormeln);
  std::memcpy(&AnzFormel, b.data() + sizeof AlleFormeln, sizeof AnzFormel);
}

// The bytes of the attractor table: the active attractor and every slot in use with
// its list, its trees, its views' states and 3D contexts. A free slot counts by its
// state alone: what is left in it means nothing.
spz::Bytes AttractorBytes() {
  spz::Bytes b;
  Append(b, &ActAttraktor, sizeof ActAttraktor);
  for (const attraktor& a : Attractor) {
    Append(b, &a.bUsed, sizeof a.bUsed);
    if (a.bUsed == kSlotFree) continue;
    Append(b, &a, sizeof a);
    if (a.hVarConstList) Append(b, VarConstCells(a.hVarConstList), kListBytes);
    for (HNODEBUFFER n : a.hNodeBuffer)
      if (n) Append(b, NodeCells(n), kNodeCells * sizeof(node));
    for (int s = 0; s < kMaxViews; ++s) {
      if (const ViewState* v = UI().viewState(a.hWindowHandle[s])) Append(b, v, sizeof *v);
      if (a.repr[s].h3DContext) Append(b, ThreeCells(a.repr[s].h3DContext), kThreeBytes);
    }
  }
  return b;
}

// The shipped files: the test fixtures and the fuzz seeds with a name (the others
// are what the fuzzer found).
std::vector<fs::path> ShippedFiles() {
  const fs::path root = fs::path(TARVOL_FIXTURES).parent_path().parent_path();
  std::vector<fs::path> files;
  for (const fs::path& dir :
       {root / "tests/fixtures", root / "fuzz/corpus/spz", root / "fuzz/corpus/for"}) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
      const std::string ext = e.path().extension().string();
      if (e.is_regular_file() && (ext == ".spz" || ext == ".for")) files.push_back(e.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

class TruncationTest : public ModelTest {
 protected:
  spz::TempDir dir;

  uint16_t Load(const std::string& path, int16_t mode) {
    ui.openNames.push_back(path);
    return LOADFILE(mode == kFileFormulas ? kFormulaDlg : kClient, mode);
  }
  // A fixture file in slot 0 with its views, slot 1 free, a made attractor in slot 2.
  void OpenSome() {
    ASSERT_EQ(Load(std::string(TARVOL_FIXTURES) + "/henon.spz", kFileSpecification), 1);
    MakeAttractor({"x=x*(1+k*(1-x))"}, {{'k', 3.5}});
    MakeAttractor({"x'=-y-z", "y'=x+a*y", "z'=b+z*(x-c)"}, {{'a', 0.2}});
    CloseAttractor(1);
    ActivateAttractor(2);
  }
};

// The formulas of the whole records in the first `length` bytes of a formula file,
// in the collection's order.
std::vector<std::string> WholeRecords(const spz::Bytes& file, size_t length) {
  const bool old = std::memcmp(file.data(), "TRVFOR", 6) == 0;
  const size_t recordLen = old ? 200 : 128, records = old ? 51 : 41;
  std::vector<std::string> formulas;
  for (size_t k = 0; k < records && 6 + (k + 1) * recordLen <= length; ++k) {
    const char* text = reinterpret_cast<const char*>(file.data() + 6 + k * recordLen);
    const std::string f(text, strnlen(text, 127));
    if (!f.empty() && formulas.size() < size_t(kCollectionSize)) formulas.push_back(f);
  }
  return formulas;
}

// Where the records of a specification file end: the attractor, then each view
// with the context of a 3D view. A prefix loads exactly there.
std::vector<size_t> RecordEnds(const spz::Bytes& file) {
  std::vector<size_t> ends;
  size_t off = spz::kHeader;
  while (off <= file.size()) {
    ends.push_back(off);
    if (off + spz::kView > file.size()) break;
    off += spz::kView + (spz::GetU16(file, off + spz::kViewType) == kView3D ? spz::kThree : 0);
  }
  return ends;
}

std::vector<std::string> Collection() {
  std::vector<std::string> c;
  for (int i = 0; i < AnzFormel; ++i) c.emplace_back(AlleFormeln[i]);
  return c;
}

TEST_F(TruncationTest, EveryPrefixIsRefusedOrLoadsCleanly) {
  const std::vector<fs::path> files = ShippedFiles();
  OpenSome();
  // Some hundred thousand prefixes: written in memory where there is a tmpfs.
  const bool shm = access("/dev/shm", W_OK) == 0;
  const std::string cut = shm ? "/dev/shm/tarvol-cut-" + std::to_string(getpid()) : dir.File("cut");
  const std::string saved = dir.File("saved.spz");

  std::vector<std::string> cutAlready;  // the seeds that are damaged on purpose
  size_t whole = 0;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const spz::Bytes full = spz::ReadBytes(file.string());
    const bool isSpz = file.extension() == ".spz";
    const int16_t mode = isSpz ? kFileSpecification : kFileFormulas;
    // Only whole files: a shipped file that is damaged on purpose is not one.
    if (isSpz) {
      if (Load(file.string(), mode) != 1) {
        cutAlready.push_back(file.filename().string());
        continue;
      }
      CloseAttractor(ActAttraktor);
      ActivateAttractor(2);
    } else if (full.size() < 6 || (std::memcmp(full.data(), "WINFOR", 6) != 0 &&
                                   std::memcmp(full.data(), "TRVFOR", 6) != 0)) {
      cutAlready.push_back(file.filename().string());
      continue;
    }
    ++whole;
    const std::vector<size_t> ends = isSpz ? RecordEnds(full) : std::vector<size_t>{};
    const spz::Bytes collection = CollectionBytes(), attractors = AttractorBytes();
    const auto unchanged = [&] {
      return CollectionBytes() == collection && AttractorBytes() == attractors;
    };

    for (size_t len = 0; len <= full.size(); ++len) {
      const spz::Bytes prefix(full.begin(), full.begin() + long(len));
      ASSERT_TRUE(spz::WriteBytes(cut, prefix));
      ui.messages.clear();
      const uint16_t loaded = Load(cut, mode);
      if (isSpz) {
        ASSERT_EQ(loaded, std::count(ends.begin(), ends.end(), len) ? 1 : 0) << len;
      }

      if (isSpz && loaded == 1) {
        // Whole records only, saved back to the same bytes but for the active view,
        // which is the last view loaded.
        ASSERT_EQ(ui.messages.size(), 0u) << len;
        const uint16_t slot = uint16_t(ActAttraktor);
        ui.saveNames.push_back(saved);
        ASSERT_EQ(SAVEFILE(kClient, kFileSpecification, slot, nullptr, 1), 1) << len;
        spz::Bytes back = spz::ReadBytes(saved), want = prefix;
        spz::SetU16(back, spz::kActWindow, 0);
        spz::SetU16(want, spz::kActWindow, 0);
        ASSERT_TRUE(back == want) << len;
        CloseAttractor(slot);
        ActivateAttractor(2);
        ASSERT_TRUE(unchanged()) << len;
      } else if (isSpz || len < 6) {
        // Refused (a formula file too short for its magic too): the message, and
        // nothing changed; the attractor active before stays active.
        ASSERT_EQ(ui.messages.size(), 1u) << len;
        ASSERT_EQ(ActAttraktor, 2) << len;
        ASSERT_TRUE(unchanged()) << len;
      } else {
        // A formula file loads the records it holds whole; the attractors stay.
        ASSERT_EQ(Collection(), WholeRecords(full, len)) << len;
        ASSERT_EQ(AttractorBytes(), attractors) << len;
        RestoreCollection(collection);
      }
    }
  }
  std::remove(cut.c_str());
  std::sort(cutAlready.begin(), cutAlready.end());
  // Every file was gone through: the damaged seeds by name, the whole files by
  // number (a new fixture or seed counts here).
  EXPECT_EQ(cutAlready, (std::vector<std::string>{"cut-in-3d-context.spz", "lower-case-magic.for",
                                                   "old-magic.spz"}));
  EXPECT_EQ(whole, 23u);
}

}  // namespace
