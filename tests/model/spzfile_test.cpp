/*
 * Exercises reading an attractor specification (SPZ) file into the global attractor table and
 * writing it back. A test usually builds an spz::Content, turns it into bytes with spz::BuildSpz,
 * writes them into a temporary folder and queues the path as the answer to the file dialog before
 * calling LOADFILE or SAVEFILE. Results are then read from Attractor, ActAttraktor, the slot's
 * views and the records in ui. The table and those records are shared state, so tests that load
 * repeatedly close the attractor in between and clear old records before checking new ones.
 * Refused loads are judged by comparing text snapshots of the table and menu.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "model/files.h"
#include "support/model_fixture.h"
#include "support/spz_builder.h"
#include "view/3d.h"
#include "view/viewstate.h"

namespace {

// Dialog calls are compared as one string of parts joined by '|', with the flags at the end as a
// decimal number. A changed title, filter or flag therefore fails the comparison.
const std::string kLoadDialog = "open 60001|Load Attractor|Attractor|*.spz|" +
                                std::to_string(OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST);
const std::string kSaveDialog = "save 60001|Save Attractor|Specification (SPZ)|*.spz|" +
                                std::to_string(OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST);
constexpr char kNotSpz[] = "Not a specification file!\n This program only speaks 'Tarvol'!";

// Lists the context in the order the file stores it: both matrices, the three translations, the
// zoom, then x, y and z. The matrices give 32 values and the rest 7, which makes the 39 that the
// overload below takes from a file record. The two lists compare element by element, so the order
// here must not change.
std::vector<double> ThreeValues(const three& t) {
  std::vector<double> v(std::begin(t.Matrix), std::end(t.Matrix));
  v.insert(v.end(), std::begin(t.PMatrix), std::end(t.PMatrix));
  v.insert(v.end(), {t.transx, t.transy, t.transz, t.zoom, t.x, t.y, t.z});
  return v;
}
std::vector<double> ThreeValues(const std::array<double, 39>& a) {
  return std::vector<double>(a.begin(), a.end());
}

// Everything a refused load must leave as it was.
std::string TableSnapshot(const std::vector<std::string>& menuOps, const std::string& title) {
  std::ostringstream s;
  s << "active " << ActAttraktor << " title " << title << "\n";
  // Reads the menu as it stands after the recorded operations, so a load that adds an entry and
  // removes it again leaves the same lines.
  for (const auto& e : MenuEntries(menuOps, /*strict=*/false)) s << "menu " << e << "\n";
  for (int i = 0; i < kMaxAttractors; ++i) {
    const attraktor& a = Attractor[i];
    s << i << " used " << int(a.bUsed);
    // A free slot contributes only its flag. Whatever an earlier attractor left in its other
    // fields does not count as a difference.
    if (a.bUsed == kSlotFree) {
      s << "\n";
      continue;
    }
    // List and node buffers are printed as addresses, so a buffer swapped for one at another
    // address shows up even when the contents are equal.
    s << " name " << a.name << " file " << a.FileName << " dim " << a.wDimension << " list "
      << static_cast<const void*>(a.hVarConstList) << " starts " << a.wNumStart << "/"
      << a.wActStart << " actwin " << a.wActWindow << " status " << a.bStatus;
    for (int f = 0; f < kMaxFormulas; ++f)
      s << " [" << a.formel[f] << "|" << static_cast<const void*>(a.hNodeBuffer[f]) << "]";
    for (int w = 0; w < kMaxViews; ++w) s << " w" << a.hWindowHandle[w];
    for (double d : a.dStart) s << " " << d;
    s << "\n";
  }
  return s.str();
}

// Gives each test a temporary folder and helpers that queue a dialog answer and then call the
// program's own load or save entry point. Attractor slots are passed as numbers, and the helpers
// return what the entry point returned: 1 for done, 0 for refused or cancelled.
class SpzFileTest : public ModelTest {
 protected:
  spz::TempDir dir;

  // Makes the Hénon map as the attractor dialog would: parsed, a = 1.4, b = 0.3.
  uint16_t MakeHenon(const char* name = "Henon") {
    // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
    // function that returns the slot. NewAttractor makes the new slot the active one, which is why
    // ActAttraktor names it on the next line.
    EXPECT_EQ(NewAttractor(1), 1);
    const uint16_t slot = uint16_t(ActAttraktor);
    attraktor& a = Attractor[slot];
    std::strcpy(a.formel[0], "x=y+1-a*x^2");
    std::strcpy(a.formel[1], "y=x*b");
    a.wDimension = 2;
    ReparseFormulas(slot);
    SETVALUE(a.hVarConstList, 'a', 1.4);
    SETVALUE(a.hVarConstList, 'b', 0.3);
    a.dStart[0] = 0.25;
    a.dStart[1] = -0.5;
    std::strcpy(a.name, name);
    // Puts the slot into service. After NewAttractor alone it is only created, and SAVEFILE
    // refuses it, as SaveWithoutAttractorInUseIsRefused shows.
    InitNewAttractor(slot);
    return slot;
  }
  // The path is used only if the save dialog opens, which saveAs = 1 makes sure of. With saveAs =
  // 0 and a known file name no dialog asks for it, and the name would stay queued for a later one.
  uint16_t Save(uint16_t wAttr, const std::string& path, int16_t saveAs = 1) {
    ui.saveNames.push_back(path);
    return SAVEFILE(kClient, kFileSpecification, wAttr, Attractor[wAttr].FileName, saveAs);
  }
  uint16_t Load(const std::string& path) {
    ui.openNames.push_back(path);
    return LOADFILE(kClient, kFileSpecification);
  }
  // Writes to the same name unless told otherwise, so a later call in the same test replaces the
  // earlier file.
  uint16_t LoadBytes(const spz::Bytes& b, const std::string& name = "in.spz") {
    const std::string path = dir.File(name);
    EXPECT_TRUE(spz::WriteBytes(path, b));
    return Load(path);
  }
  ViewState* View(uint16_t wAttr, uint16_t slot) { return SlotView(wAttr, slot); }
  // Replaces the recorded menu operations by the few that rebuild the same menu.
  void CompactMenuOps() {
    std::vector<std::string> ops;
    for (const std::string& e : MenuEntries(ui.menu, /*strict=*/false)) {
      const bool checked = e.size() > 2 && e.compare(e.size() - 2, 2, " *") == 0;
      const std::string entry = checked ? e.substr(0, e.size() - 2) : e;
      ops.push_back("append " + entry);
      if (checked) ops.push_back("check " + entry.substr(0, entry.find(' ')) + " 1");
    }
    ui.menu = ops;
  }
  // Joins text and caption into one string, for example "No attractor!/ERROR", so that one
  // comparison covers both and also the number and order of the messages.
  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> t;
    for (const auto& m : ui.messages) t.push_back(m.text + "/" + m.caption);
    return t;
  }
};

// A file with every field set to a value of its own, views of all three types.
spz::Content HandBuilt() {
  spz::Content s = spz::HenonSpec();
  s.name = "Hand built";
  s.Constant('q', 7.5);  // a constant no formula uses keeps its state
  s.wNumStart = 2;
  s.wActStart = 1;
  // Steps of 1/8 from 0.5 (0.5, 0.625, 0.75 and so on) are exact in binary, so the values can be
  // compared with EXPECT_EQ after the trip through the file.
  for (size_t i = 0; i < s.dStart.size(); ++i) s.dStart[i] = 0.5 + double(i) / 8;
  // Matches the last of the three views. Loading makes the last re-created view active, so any
  // other value here would come back changed and break the byte comparison in the round-trip test.
  s.wActWindow = 2;

  spz::View bifu;
  bifu.wType = 0;
  bifu.reserved = {1, 2, 3, 4, 5, 6};  // ignored when read
  bifu.dVarMin = -0.125, bifu.dVarMax = 0.875, bifu.dConMin = 1.0625, bifu.dConMax = 1.4375;
  bifu.wCoor1 = 1, bifu.wCoor2 = 0, bifu.wCoor3 = 0;
  bifu.wCon = 'b';
  bifu.dwUF = 55, bifu.dwNumPoints = 777, bifu.wMode = 595;

  spz::View d2;
  d2.wType = 1;
  d2.dVarMin = -2, d2.dVarMax = 3, d2.dConMin = -4, d2.dConMax = 5;
  d2.wCoor1 = 1, d2.wCoor2 = 0, d2.wCoor3 = 0;
  d2.wCon = 0;
  d2.dwUF = 0, d2.dwNumPoints = 123456789, d2.wMode = 596;

  spz::View d3;
  d3.wType = 2;
  d3.dVarMin = 0.5, d3.dVarMax = 1.5, d3.dConMin = 2.5, d3.dConMax = 3.5;
  d3.wCoor1 = 1, d3.wCoor2 = 0, d3.wCoor3 = 1;
  // Above the largest signed 32-bit number, 2147483647, so a point count handled as signed would
  // show.
  d3.dwNumPoints = 4000000000u, d3.wMode = 597;
  // Runs from -7 in steps of 1.5 up to 50 for the last of the 39 values. All are different, so two
  // swapped fields cannot go unnoticed.
  for (size_t i = 0; i < d3.three.size(); ++i) d3.three[i] = double(i) * 1.5 - 7;

  s.views = {bifu, d2, d3};
  return s;
}

// Loads one file whose fields differ from each other as far as possible and checks them one by one
// in the table, the views and the frame.
TEST_F(SpzFileTest, HandBuiltFileLoadsEveryField) {
  const spz::Content s = HandBuilt();
  const std::string path = dir.File("hand.spz");
  ASSERT_TRUE(spz::WriteBytes(path, spz::BuildSpz(s)));
  ASSERT_EQ(Load(path), 1);
  EXPECT_EQ(ui.fileDialogs, std::vector<std::string>{kLoadDialog});
  // The streamed part is evaluated only when the check fails, so indexing the first message is
  // valid there.
  EXPECT_TRUE(ui.messages.empty()) << MessageTexts()[0];

  ASSERT_EQ(ActAttraktor, 0);
  const attraktor& a = Attractor[0];
  EXPECT_EQ(a.bUsed, kSlotInUse);
  EXPECT_EQ(a.bStatus, kIdle);
  EXPECT_STREQ(a.formel[0], "x=y+1-a*x^2");
  EXPECT_STREQ(a.formel[1], "y=x*b");
  // The specification has dimension 2, so formula texts from index 2 on must be empty.
  for (int f = 2; f < kMaxFormulas; ++f) EXPECT_EQ(a.formel[f][0], 0);
  EXPECT_EQ(a.wDimension, 2);
  ASSERT_NE(a.hNodeBuffer[0], nullptr);
  ASSERT_NE(a.hNodeBuffer[1], nullptr);
  EXPECT_EQ(a.hNodeBuffer[2], nullptr);
  const LPVARCONSTLIST cells = VarConstCells(a.hVarConstList);
  // Only the 26 letter cells are compared with the file. The cells after them hold numbers found
  // by the parse and may differ from what was stored.
  for (int c = 0; c < 26; ++c) {
    SCOPED_TRACE(char('a' + c));
    const value cell = cells[c];  // a copy: the packed field cannot be bound
    const double v = cell.dValue;
    EXPECT_EQ(int(cell.bExist), int(s.list[size_t(c)].bExist));
    EXPECT_EQ(v, s.list[size_t(c)].dValue);
  }
  EXPECT_EQ(a.wNumStart, 2);
  EXPECT_EQ(a.wActStart, 1);
  for (size_t i = 0; i < s.dStart.size(); ++i) EXPECT_EQ(a.dStart[i], s.dStart[i]) << i;
  EXPECT_STREQ(a.name, "Hand built");
  EXPECT_EQ(a.FileName, path);
  EXPECT_EQ(a.wActWindow, 2);  // the last view re-created

  // Re-created from the file: a bifurcation view keeps the stored start point.
  ASSERT_EQ(ui.createdViews.size(), 3u);
  const char* const kTypeSlotStart[] = {"|0|0|0", "|1|1|0", "|2|2|0"};
  for (int i = 0; i < 3; ++i) {
    const std::string& c = ui.createdViews[size_t(i)];
    // Compares the last six characters only, the three one-digit fields with their separators.
    // What the record holds before them is not part of this check.
    EXPECT_EQ(c.substr(c.size() - 6), kTypeSlotStart[i]);
  }
  for (uint16_t slot = 0; slot < 3; ++slot) {
    SCOPED_TRACE(slot);
    const spz::View& f = s.views[slot];
    const ViewState* v = View(0, slot);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->wType, f.wType);
    EXPECT_EQ(v->wWin, slot);
    EXPECT_EQ(v->wAttr, 0);
    EXPECT_EQ(v->wCoor1, f.wCoor1);
    EXPECT_EQ(v->wCoor2, f.wCoor2);
    EXPECT_EQ(v->wCoor3, f.wCoor3);
    EXPECT_EQ(v->wCon, f.wCon);
    EXPECT_EQ(v->dwUF, f.dwUF);
    EXPECT_EQ(v->dwNumPoints, f.dwNumPoints);
    EXPECT_EQ(v->wMode, f.wMode);
    EXPECT_EQ(v->wRun, uint16_t(kIdle));
    const representation& r = a.repr[slot];
    EXPECT_EQ(r.dVarMin, f.dVarMin);
    EXPECT_EQ(r.dVarMax, f.dVarMax);
    EXPECT_EQ(r.dConMin, f.dConMin);
    EXPECT_EQ(r.dConMax, f.dConMax);
  }
  // A 3D context belongs to 3D views alone, so the bifurcation and 2D slots must have none.
  EXPECT_EQ(a.repr[0].lpThree, nullptr);
  EXPECT_EQ(a.repr[1].lpThree, nullptr);
  ASSERT_NE(a.repr[2].lpThree, nullptr);
  EXPECT_EQ(ThreeValues(*a.repr[2].lpThree), ThreeValues(s.views[2].three));
  EXPECT_EQ(ui.frameTitle, "Hand built");
  // The trailing " *" marks the checked entry, here the attractor just loaded.
  EXPECT_EQ(MenuEntries(ui.menu, /*strict=*/false),
            std::vector<std::string>{"550 Hand built *"});
}

// Saves, loads the saved file and saves again. Equal outputs show that the first save lost nothing
// the loader reads, and the comparison with the built bytes then fixes the layout itself.
TEST_F(SpzFileTest, SaveWritesTheLayoutAndRoundTripsByteForByte) {
  spz::Content s = HandBuilt();
  const std::string in = dir.File("in.spz"), out1 = dir.File("out1.spz"),
                    out2 = dir.File("out2.spz");
  ASSERT_TRUE(spz::WriteBytes(in, spz::BuildSpz(s)));
  ASSERT_EQ(Load(in), 1);
  ASSERT_EQ(Save(0, out1), 1);
  // Frees slot 0, so the second load lands there again and Save(0, out2) writes the reloaded
  // attractor, not the first one.
  CloseAttractor(0);
  ASSERT_EQ(Load(out1), 1);
  ASSERT_EQ(Save(0, out2), 1);
  const spz::Bytes b1 = spz::ReadBytes(out1), b2 = spz::ReadBytes(out2);
  EXPECT_EQ(b1, b2);

  // The writer's bytes are the hand-built ones, but for the reserved bytes (zeros)
  // and the number cells that the parse put into the list.
  ASSERT_EQ(b1.size(), spz::kHeader + 3 * spz::kView + spz::kThree);
  // The input had 1 to 6 in these bytes and the writer puts zeros there, so the expected content
  // is changed before it is built.
  for (auto& v : s.views) v.reserved = {};
  spz::Bytes expected = spz::BuildSpz(s);
  // A list cell takes 9 bytes, a flag byte followed by an 8-byte value. The 26 letters come first,
  // so the number cells start 234 bytes into the list and end with cell 127.
  const size_t numbers = spz::kList + 26 * 9, listEnd = spz::kList + 128 * 9;
  // Copying the written number cells into the expected bytes takes that range of 102 * 9 = 918
  // bytes out of the comparison. Everything before and after it must still match.
  std::copy(b1.begin() + numbers, b1.begin() + listEnd, expected.begin() + numbers);
  EXPECT_EQ(b1, expected);
  // The parse took number cells for "1", "2" and "2" of x=y+1-a*x^2.
  EXPECT_EQ(b1[numbers], 3);
}

// Pins the sizes as plain numbers, so a change in the builder's constants cannot hide a change in
// the format.
TEST_F(SpzFileTest, FileSizeGrowsByViewRecords) {
  struct Case {
    std::vector<uint16_t> views;
    size_t bytes;
  };
  // The header takes 3106 bytes, a view record 58, and a 3D view another 39 * 8 = 312, hence 370.
  // The last case gives 3106 + 174 + 740 = 4020 bytes.
  const Case cases[] = {
      {{}, 3106},
      {{kView2D}, 3106 + 58},
      {{kView3D}, 3106 + 370},
      {{kViewBifurcation, kView2D, kView3D, kView3D, kView2D}, 3106 + 3 * 58 + 2 * 370},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const uint16_t slot = MakeHenon();
    for (uint16_t t : c.views) ASSERT_NE(NewView(t), 0);
    const std::string path = dir.File("size.spz");
    ASSERT_EQ(Save(slot, path), 1);
    const spz::Bytes b = spz::ReadBytes(path);
    EXPECT_EQ(b.size(), c.bytes);
    // Walks the view records in the order the views were made. The step depends on the type just
    // read, since only a 3D record is followed by its context.
    size_t off = spz::kHeader;
    for (uint16_t t : c.views) {
      EXPECT_EQ(spz::GetU16(b, off), t);
      for (size_t k = 2; k < 8; ++k) EXPECT_EQ(b[off + k], 0) << "reserved byte " << k;
      off += spz::kView + (t == kView3D ? spz::kThree : 0);
    }
    CloseAttractor(slot);
  }
}

// The file stores views without their slot numbers. Gaps left by closed windows therefore vanish
// on loading: slot 1 becomes 0 and slot 3 becomes 1.
TEST_F(SpzFileTest, ViewsInSlotsOneAndThreeLoadIntoSlotsZeroAndOne) {
  const uint16_t slot = MakeHenon();
  HWND h[4];
  for (int i = 0; i < 3; ++i) h[i] = NewView(kView2D);
  h[3] = NewView(kView3D);
  for (HWND w : h) ASSERT_NE(w, 0);
  // Closing the first and third windows leaves views in slots 1 and 3, with a free slot before
  // each.
  ui.closeWindow(h[0]);
  ui.closeWindow(h[2]);
  attraktor& a = Attractor[slot];
  ViewState* d2 = View(slot, 1);
  ViewState* d3 = View(slot, 3);
  ASSERT_TRUE(d2 && d3);
  d2->wCoor1 = 1, d2->wCoor2 = 0, d2->dwNumPoints = 4321, d2->wMode = kModeLines;
  a.repr[1].dConMin = -3, a.repr[1].dConMax = 4, a.repr[1].dVarMin = -5, a.repr[1].dVarMax = 6;
  d3->wCoor3 = 1, d3->wMode = kModeCube;
  // Turning, zooming and shifting move the context away from its starting state. Otherwise a
  // loader that merely made a fresh context could pass.
  ROTATION(a.repr[3].lpThree, 'x', 0.3);
  ZOOM(a.repr[3].lpThree, 1.05);
  TRANSLATION(a.repr[3].lpThree, 0.5, -0.25, 2);
  PREPAREDRAWING(a.repr[3].lpThree);
  // Taken after PREPAREDRAWING, so the copy holds the state that is about to be saved. It is
  // compared without tolerance, because the file stores whole doubles.
  const std::vector<double> context = ThreeValues(*a.repr[3].lpThree);

  const std::string path = dir.File("slots.spz");
  ASSERT_EQ(Save(slot, path), 1);
  EXPECT_EQ(spz::ReadBytes(path).size(), 3106u + 58 + 370);
  CloseAttractor(slot);
  ASSERT_EQ(Load(path), 1);
  const attraktor& b = Attractor[0];
  const ViewState* n2 = View(0, 0);
  const ViewState* n3 = View(0, 1);
  ASSERT_TRUE(n2 && n3);
  EXPECT_EQ(View(0, 2), nullptr);
  EXPECT_EQ(n2->wType, kView2D);
  EXPECT_EQ(n2->wCoor1, 1);
  EXPECT_EQ(n2->wCoor2, 0);
  EXPECT_EQ(n2->dwNumPoints, 4321u);
  EXPECT_EQ(n2->wMode, kModeLines);
  EXPECT_EQ(b.repr[0].dConMin, -3);
  EXPECT_EQ(b.repr[0].dConMax, 4);
  EXPECT_EQ(b.repr[0].dVarMin, -5);
  EXPECT_EQ(b.repr[0].dVarMax, 6);
  EXPECT_EQ(n3->wType, kView3D);
  EXPECT_EQ(n3->wCoor3, 1);
  EXPECT_EQ(n3->wMode, kModeCube);
  ASSERT_NE(b.repr[1].lpThree, nullptr);
  EXPECT_EQ(ThreeValues(*b.repr[1].lpThree), context);
  // The 3D view was re-created last, so its new slot is the active one.
  EXPECT_EQ(b.wActWindow, 1);
  EXPECT_EQ(b.dStart[0], 0.25);
  EXPECT_EQ(GETVALUE(b.hVarConstList, 'a'), 1.4);
  EXPECT_EQ(GETVALUE(b.hVarConstList, 'b'), 0.3);
}

// Covers when saving may write straight to a known file and when it must ask. The answer depends
// on the file name the loader stored and on the saveAs argument.
TEST_F(SpzFileTest, SaveAfterOpenWritesTheOpenedFileAndSaveAsAsks) {
  const std::string opened = dir.File("opened.spz");
  ASSERT_TRUE(spz::WriteBytes(opened, spz::BuildSpz(spz::HenonSpec())));
  ASSERT_EQ(Load(opened), 1);
  // Drops the record of the load dialog, so the checks below count save dialogs only.
  ui.fileDialogs.clear();
  std::strcpy(Attractor[0].name, "Renamed");

  // Save: no dialog, the opened file is rewritten.
  EXPECT_EQ(SAVEFILE(kClient, kFileSpecification, 0, Attractor[0].FileName, 0), 1);
  EXPECT_TRUE(ui.fileDialogs.empty());
  // Reads the name up to its terminator in the file. The temporary byte vector lives until the end
  // of the whole expression, long enough for the string to copy the characters.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&spz::ReadBytes(opened)[spz::kName])),
            "Renamed");

  // Save as: asks, starting from nothing; cancelling writes nothing.
  EXPECT_EQ(SAVEFILE(kClient, kFileSpecification, 0, Attractor[0].FileName, 1), 0);
  EXPECT_EQ(ui.fileDialogs, std::vector<std::string>{kSaveDialog});
  const std::string other = dir.File("other.spz");
  EXPECT_EQ(Save(0, other, 1), 1);
  EXPECT_EQ(ui.fileDialogs.size(), 2u);
  EXPECT_EQ(spz::ReadBytes(other), spz::ReadBytes(opened));
  EXPECT_EQ(Attractor[0].FileName, opened);  // saving never changes it

  // An attractor that was not loaded asks every time.
  const uint16_t made = MakeHenon();
  ui.fileDialogs.clear();
  // With an empty or null file name there is nowhere to write, so the dialog opens although saveAs
  // is 0.
  EXPECT_EQ(SAVEFILE(kClient, kFileSpecification, made, Attractor[made].FileName, 0), 0);
  EXPECT_EQ(SAVEFILE(kClient, kFileSpecification, made, nullptr, 0), 0);
  EXPECT_EQ(ui.fileDialogs, (std::vector<std::string>{kSaveDialog, kSaveDialog}));
  EXPECT_EQ(Attractor[made].FileName[0], 0);
  EXPECT_TRUE(ui.messages.empty());
}

// SAVEFILE must check the slot number and its state before it opens a dialog or touches the disk.
TEST_F(SpzFileTest, SaveWithoutAttractorInUseIsRefused) {
  const uint16_t made = MakeHenon();
  ASSERT_EQ(NewAttractor(1), 1);  // created, not yet in service
  const uint16_t created = uint16_t(ActAttraktor);
  // 0xFFFF is what "no active attractor", -1, becomes as a uint16_t. 10 lies past the table, 7 is
  // a slot left free, and the last one is created but not in service.
  for (uint16_t wAttr : {uint16_t(0xFFFF), uint16_t(10), uint16_t(7), created}) {
    SCOPED_TRACE(wAttr);
    ui.messages.clear();
    ui.messageOwners.clear();
    // A name is ready although none should be asked for. If the dialog did open, a file would
    // appear and the check for an empty folder would catch it.
    ui.saveNames.push_back(dir.File("never.spz"));
    EXPECT_EQ(SAVEFILE(kClient, kFileSpecification, wAttr, nullptr, 1), 0);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"No attractor!/ERROR"});
    EXPECT_EQ(ui.messageOwners, std::vector<HWND>{kFrame});
    // The name was not used, so it is removed before the next round queues its own.
    ui.saveNames.clear();
  }
  EXPECT_TRUE(ui.fileDialogs.empty());
  EXPECT_TRUE(dir.Names().empty());
  EXPECT_EQ(Attractor[made].bUsed, kSlotInUse);
}

// Every file that the loader refuses leaves the whole table, the active attractor
// and the menu as they were, and opens no view.
TEST_F(SpzFileTest, RefusedFilesLeaveTheTableAsItWas) {
  // Starts from a valid file with a 2D and a 3D view and applies one change, so a refusal can be
  // traced to that change.
  const auto damaged = [](auto change) {
    spz::Content s = spz::HenonSpec();
    spz::View d2, d3;
    d3.wType = 2;
    s.views = {d2, d3};
    change(s);
    return spz::BuildSpz(s);
  };
  // The whole file has 3106 + 58 + 370 = 3534 bytes, and the bytes are dropped from its end.
  // Dropping 1 shortens the 3D context, dropping 312 removes it, and dropping 368 leaves only the
  // 2-byte type of the second view.
  const auto cut = [&](size_t drop) {
    spz::Bytes b = damaged([](spz::Content&) {});
    b.resize(b.size() - drop);
    return b;
  };
  spz::Bytes header = damaged([](spz::Content&) {});
  header.resize(spz::kHeader - 1);
  // One 2D view with its last byte missing: 3106 + 57 = 3163 bytes.
  spz::Bytes oneView = damaged([](spz::Content& s) { s.views.resize(1); });
  oneView.resize(spz::kHeader + spz::kView - 1);

  struct Case {
    const char* what;
    spz::Bytes file;
    const char* message;
  };
  const char* kOld = "Old TRV format not yet supported!";
  // The cases sit just outside the accepted ranges. The dimension must be 1 to 10 and axes at most
  // 9. wNumStart is the index of the last start point, so 8 would mean a ninth, and wActStart may
  // not exceed it. A bifurcation view needs a lower-case letter as its constant, hence the
  // characters just before 'a' and just after 'z'. Only the old magic has a message of its own.
  const Case cases[] = {
      {"old magic", damaged([](spz::Content& s) { s.magic = "TRVSPZ"; }), kOld},
      {"lower-case magic", damaged([](spz::Content& s) { s.magic = "winspz"; }), kNotSpz},
      {"formula file", spz::BuildFor({"x=1"}), kNotSpz},
      {"empty file", spz::Bytes{}, kNotSpz},
      {"magic only", spz::Bytes{'W', 'I', 'N', 'S', 'P', 'Z'}, kNotSpz},
      {"header cut short", header, kNotSpz},
      {"no formulas", damaged([](spz::Content& s) { s.wDimension = 0; }), kNotSpz},
      {"eleven formulas", damaged([](spz::Content& s) { s.wDimension = 11; }), kNotSpz},
      {"ninth start point", damaged([](spz::Content& s) { s.wNumStart = 8, s.wActStart = 0; }),
       kNotSpz},
      {"shown start beyond the last",
       damaged([](spz::Content& s) { s.wNumStart = 1, s.wActStart = 2; }), kNotSpz},
      {"view type 3", damaged([](spz::Content& s) { s.views[1].wType = 3, s.views[1].withThree = 1; }),
       kNotSpz},
      {"first axis 10", damaged([](spz::Content& s) { s.views[0].wCoor1 = 10; }), kNotSpz},
      {"second axis 10", damaged([](spz::Content& s) { s.views[1].wCoor2 = 10; }), kNotSpz},
      {"third axis 65535", damaged([](spz::Content& s) { s.views[1].wCoor3 = 65535; }), kNotSpz},
      {"bifurcation constant before a",
       damaged([](spz::Content& s) { s.views[0].wType = 0, s.views[0].wCon = 'a' - 1; }), kNotSpz},
      {"bifurcation constant after z",
       damaged([](spz::Content& s) { s.views[0].wType = 0, s.views[0].wCon = 'z' + 1; }), kNotSpz},
      {"bifurcation constant upper case",
       damaged([](spz::Content& s) { s.views[1].wType = 0, s.views[1].wCon = 'A'; }), kNotSpz},
      {"bifurcation without constant",
       damaged([](spz::Content& s) { s.views[0].wType = 0, s.views[0].wCon = 0; }), kNotSpz},
      {"view record cut short", oneView, kNotSpz},
      {"3D context one byte short", cut(1), kNotSpz},
      {"3D context missing", cut(spz::kThree), kNotSpz},
      {"3D view cut after its type", cut(spz::kView + spz::kThree - 2), kNotSpz},
  };

  // Attractors in slots 0 and 2, slot 1 free, slot 2 active with a view.
  MakeHenon("first");
  MakeHenon("second");
  const uint16_t third = MakeHenon("third");
  ASSERT_NE(NewView(kView2D), 0);
  // Leaves a gap between two attractors in use. A refused load that kept its slot, or made the
  // lowest-numbered attractor active, would change the snapshot.
  CloseAttractor(1);
  // What a refused load leaves: the same table, with the attractor active before
  // still active (its view is still the active one), not the lowest-numbered.
  ActivateAttractor(third);
  const std::string after = TableSnapshot(ui.menu, ui.frameTitle);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Restores the same starting point for each case, so one failing case does not spoil the ones
    // after it.
    ActivateAttractor(third);
    ui.messages.clear();
    ui.messageOwners.clear();
    ui.createdViews.clear();
    EXPECT_EQ(LoadBytes(c.file), 0);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{std::string(c.message) + "/Information"});
    EXPECT_EQ(ui.messageOwners, std::vector<HWND>{kFrame});
    EXPECT_TRUE(ui.createdViews.empty());
    EXPECT_EQ(TableSnapshot(ui.menu, ui.frameTitle), after);
  }

  // A file the loader cannot open or a cancelled dialog: the same, silently.
  for (const std::string& name : {dir.File("missing.spz"), std::string()}) {
    ActivateAttractor(third);
    ui.messages.clear();
    ui.openNames.push_back(name);
    EXPECT_EQ(LOADFILE(kClient, kFileSpecification), 0);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(TableSnapshot(ui.menu, ui.frameTitle), after);
  }
}

// With no attractor to fall back to, the active number must return to -1 and not stay on the slot
// used for the attempt.
TEST_F(SpzFileTest, RefusedFileWithNothingOpenLeavesNoActiveAttractor) {
  EXPECT_EQ(LoadBytes(spz::BuildFor({})), 0);
  EXPECT_EQ(ActAttraktor, -1);
  for (const auto& a : Attractor) EXPECT_EQ(a.bUsed, kSlotFree);
  EXPECT_TRUE(MenuEntries(ui.menu, /*strict=*/false).empty());
}

// Each case pairs a change to a valid specification with a check of what the table holds
// afterwards. The loader accepts these fields, and either keeps, shortens or ignores them.
TEST_F(SpzFileTest, OddButHarmlessFieldsLoad) {
  const std::string c128(128, 'c');
  struct Case {
    const char* what;
    void (*change)(spz::Content&);
    // A plain function pointer takes only lambdas without captures. The checks therefore receive
    // the attractor and the first view as arguments, and that view is null when the case has none.
    void (*check)(const attraktor&, const ViewState* view0);
  };
  const Case cases[] = {
      {"unknown drawing mode",
       [](spz::Content& s) { s.views = {spz::View{}}, s.views[0].wMode = 600; },
       [](const attraktor&, const ViewState* v) {
         ASSERT_NE(v, nullptr);
         EXPECT_EQ(v->wMode, 600);
       }},
      {"bytes after the fifth view",
       [](spz::Content& s) {
         // Five views fill the slots. The trailer is a sixth record plus one stray byte, and
         // neither may disturb the fifth view or cause a refusal.
         s.views.assign(5, spz::View{});
         s.views[4].dwNumPoints = 5;
         s.trailer = spz::BuildView(spz::View{});
         s.trailer.push_back(0xEE);
       },
       [](const attraktor& a, const ViewState*) {
         for (int w = 0; w < kMaxViews; ++w) EXPECT_NE(a.hWindowHandle[w], 0) << w;
         ASSERT_NE(SlotView(0, 4), nullptr);
         EXPECT_EQ(SlotView(0, 4)->dwNumPoints, 5u);
       }},
      {"formula that does not parse",
       [](spz::Content& s) { s.formel[1] = "y=*+"; },
       [](const attraktor& a, const ViewState*) {
         // A formula that fails to parse is kept as text and still gets a node buffer, so the file
         // loads without a message.
         EXPECT_STREQ(a.formel[1], "y=*+");
         EXPECT_NE(a.hNodeBuffer[1], nullptr);
       }},
      {"formula fields beyond the dimension",
       [](spz::Content& s) { s.formel[2] = "z=1"; },
       [](const attraktor& a, const ViewState*) {
         EXPECT_EQ(a.formel[2][0], 0);
         EXPECT_EQ(a.hNodeBuffer[2], nullptr);
       }},
      {"name without terminator",
       [](spz::Content& s) { s.name = "NNNNNNNNNNNNNNNNNNNN"; },
       [](const attraktor& a, const ViewState*) {
         // The field has 20 characters, all of them N here. The loader needs the last place for
         // the terminator, so 19 remain.
         EXPECT_EQ(std::string(a.name), std::string(19, 'N'));
       }},
      {"formula without terminator",
       [](spz::Content& s) {
         s.wDimension = 1;
         // "x=" and 126 ones fill the 128 bytes of a formula field exactly. The terminator takes
         // the last place, which leaves 125 ones.
         s.formel[0] = "x=" + std::string(126, '1');
         s.formel[1].clear();
       },
       [](const attraktor& a, const ViewState*) {
         EXPECT_EQ(std::string(a.formel[0]), "x=" + std::string(125, '1'));
       }},
      {"any letter for a 2D view",
       [](spz::Content& s) { s.views = {spz::View{}}, s.views[0].wCon = 9999; },
       [](const attraktor&, const ViewState* v) {
         ASSERT_NE(v, nullptr);
         EXPECT_EQ(v->wCon, 9999);
       }},
      {"stored active view that names none",
       [](spz::Content& s) { s.wActWindow = 3; },
       [](const attraktor& a, const ViewState*) { EXPECT_EQ(a.wActWindow, -1); }},
      {"stored active view beyond the slots",
       [](spz::Content& s) { s.wActWindow = 77; },
       [](const attraktor& a, const ViewState*) { EXPECT_EQ(a.wActWindow, -1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    spz::Content s = spz::HenonSpec();
    c.change(s);
    ASSERT_EQ(LoadBytes(spz::BuildSpz(s)), 1);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(Attractor[0].bUsed, kSlotInUse);
    c.check(Attractor[0], SlotView(0, 0));
    CloseAttractor(0);
  }
}

// The dialog still opens when the table is full. The refusal comes after a file has been chosen,
// and the view in that file must not be created.
TEST_F(SpzFileTest, TenAttractorsOpenShowsTheMaximumAndReadsNothing) {
  for (int i = 0; i < kMaxAttractors; ++i) MakeHenon();
  const std::string before = TableSnapshot(ui.menu, ui.frameTitle);
  spz::Content s = spz::HenonSpec();
  s.views = {spz::View{}};
  ASSERT_TRUE(spz::WriteBytes(dir.File("ok.spz"), spz::BuildSpz(s)));
  ui.fileDialogs.clear();
  EXPECT_EQ(Load(dir.File("ok.spz")), 0);
  EXPECT_EQ(ui.fileDialogs, std::vector<std::string>{kLoadDialog});
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text,
            "Maximum number of attractors reached!\nClose an open attractor before creating a "
            "new one.");
  EXPECT_TRUE(ui.createdViews.empty());
  EXPECT_EQ(TableSnapshot(ui.menu, ui.frameTitle), before);
}

// Opening a bifurcation view from a file must not replace the start point that came with the file.
TEST_F(SpzFileTest, BifurcationViewKeepsTheStoredStartPoint) {
  spz::Content s = spz::HenonSpec();
  s.dStart[0] = 0.75;
  spz::View bifu;
  bifu.wType = 0;
  bifu.wCon = 'a';
  s.views = {bifu};
  ASSERT_EQ(LoadBytes(spz::BuildSpz(s)), 1);
  EXPECT_EQ(Attractor[0].dStart[0], 0.75);
  ASSERT_NE(SlotView(0, 0), nullptr);
  EXPECT_EQ(SlotView(0, 0)->wCon, 'a');
}

// When the frame refuses a view, the loader must still step over its record. Otherwise the next
// view would be read from the wrong place.
TEST_F(SpzFileTest, RefusedViewsSkipTheirRecords) {
  // x=x*x has no constant: the frame refuses the bifurcation view.
  spz::Content s;
  s.formel[0] = "x=x*x";
  s.wDimension = 1;
  s.Variable('x');
  spz::View d2, bifu, d3;
  // The point counts 11, 22 and 33 tell the three views apart after loading. 33 in slot 1 shows
  // that the refused second view took no slot.
  d2.dwNumPoints = 11;
  bifu.wType = 0;
  bifu.dwNumPoints = 22;
  d3.wType = 2;
  d3.dwNumPoints = 33;
  d3.three[0] = 9.5;
  s.views = {d2, bifu, d3};
  ASSERT_EQ(LoadBytes(spz::BuildSpz(s)), 1);
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"This attractor has no constants!/ERROR"});
  ASSERT_NE(SlotView(0, 0), nullptr);
  ASSERT_NE(SlotView(0, 1), nullptr);
  EXPECT_EQ(SlotView(0, 2), nullptr);
  EXPECT_EQ(SlotView(0, 0)->dwNumPoints, 11u);
  EXPECT_EQ(SlotView(0, 1)->wType, kView3D);
  EXPECT_EQ(SlotView(0, 1)->dwNumPoints, 33u);
  // The first value of the 3D context proves that reading went on at the right offset after the
  // refused record.
  EXPECT_EQ(Attractor[0].repr[1].lpThree->Matrix[0], 9.5);
  EXPECT_EQ(Attractor[0].wActWindow, 1);
  CloseAttractor(0);

  // No window at all: the attractor loads without views and without an active view.
  ui.messages.clear();
  // Makes the frame refuse windows altogether. The stored active view 0 then names nothing and
  // must become -1.
  ui.refuseViews = true;
  s.wActWindow = 0;
  ASSERT_EQ(LoadBytes(spz::BuildSpz(s)), 1);
  for (int w = 0; w < kMaxViews; ++w) EXPECT_EQ(Attractor[0].hWindowHandle[w], 0);
  EXPECT_EQ(Attractor[0].wActWindow, -1);
  EXPECT_EQ(Attractor[0].bUsed, kSlotInUse);
  EXPECT_EQ(ui.messages.size(), 3u);  // one per view the frame could not make
}

TEST_F(SpzFileTest, OpenCommandDialogIsRefreshedForEveryView) {
  spz::Content s = spz::HenonSpec();
  spz::View d3;
  d3.wType = 2;
  s.views = {spz::View{}, d3};
  MakeHenon();  // the new one goes into slot 1
  // Any non-zero handle makes the command dialog count as open, and the recorded calls carry the
  // same number.
  hCentralDlg = 800;
  ui.dialogCalls.clear();
  ASSERT_EQ(LoadBytes(spz::BuildSpz(s)), 1);
  std::vector<std::string> updates;
  for (const auto& c : ui.dialogCalls)
    if (c.rfind("update", 0) == 0) updates.push_back(c);
  // After the dialog handle come the view type, the attractor slot and the view slot: a 2D view in
  // slot 0, then a 3D view in slot 1, both of attractor 1.
  EXPECT_EQ(updates, (std::vector<std::string>{"update 800 1 1 0", "update 800 2 1 1"}));
}

// Each save stores the number cells and the next load parses the same formulas over them. If the
// parse added cells without reusing the stored ones, the count would grow with each cycle and the
// limited list would fill up.
TEST_F(SpzFileTest, HundredLoadSaveCyclesStillParse) {
  const std::string path = dir.File("cycle.spz");
  spz::Content s = spz::HenonSpec();
  s.views = {spz::View{}};
  ASSERT_TRUE(spz::WriteBytes(path, spz::BuildSpz(s)));
  int numberCells = -1;
  for (int cycle = 0; cycle < 100; ++cycle) {
    SCOPED_TRACE(cycle);
    ASSERT_EQ(Load(path), 1);
    ASSERT_EQ(SAVEFILE(kClient, kFileSpecification, 0, Attractor[0].FileName, 0), 1);
    int n = 0;
    const LPVARCONSTLIST cells = VarConstCells(Attractor[0].hVarConstList);
    for (int c = kFirstNumberCell; c <= kLastNumberCell; ++c) n += cells[c].bExist == kCellNumber;
    // The first cycle sets the count that the later ones must repeat.
    if (numberCells < 0) numberCells = n;
    ASSERT_EQ(n, numberCells);
    // The last attractor stays open, because its formulas are evaluated below.
    if (cycle < 99) CloseAttractor(0);
  }
  EXPECT_GT(numberCells, 0);
  // x=y+1-a*x^2 at x = 0.5, y = 0.2, a = 1.4; y=x*b at b = 0.3.
  attraktor& a = Attractor[0];
  SETVALUE(a.hVarConstList, 'x', 0.5);
  SETVALUE(a.hVarConstList, 'y', 0.2);
  const LPVARCONSTLIST cells = VarConstCells(a.hVarConstList);
  const LPNODE t0 = NodeCells(a.hNodeBuffer[0]), t1 = NodeCells(a.hNodeBuffer[1]);
  // The right branch of the root node is the expression after '='. Expected are 0.2 + 1 - 1.4 *
  // 0.25 = 0.85 here and 0.5 * 0.3 = 0.15 for the second formula.
  EXPECT_DOUBLE_EQ(COMPUTE(t0, t0[0].wRight, cells), 0.2 + 1 - 1.4 * 0.25);
  EXPECT_DOUBLE_EQ(COMPUTE(t1, t1[0].wRight, cells), 0.5 * 0.3);
}

// Three nested folders of 60 letters each make the path longer than 99 characters. It must be
// stored uncut, because a later save without a dialog writes to exactly that name.
TEST_F(SpzFileTest, LongPathIsKeptWhole) {
  std::string folder = dir.path();
  for (int i = 0; i < 3; ++i) {
    folder += "/" + std::string(60, char('a' + i));
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  }
  const std::string path = folder + "/long.spz";
  ASSERT_GT(path.size(), 99u);
  ASSERT_TRUE(spz::WriteBytes(path, spz::BuildSpz(spz::HenonSpec())));
  ASSERT_EQ(Load(path), 1);
  EXPECT_EQ(Attractor[0].FileName, path);
  ui.fileDialogs.clear();
  std::strcpy(Attractor[0].name, "Long");
  EXPECT_EQ(SAVEFILE(kClient, kFileSpecification, 0, Attractor[0].FileName, 0), 1);
  EXPECT_TRUE(ui.fileDialogs.empty());
  // The first letter of the new name, read back through the long path, shows that the save reached
  // this file and not one with a shortened name.
  EXPECT_EQ(spz::ReadBytes(path)[spz::kName], 'L');
}

// The fixture files are the builder's bytes, and the program reads and writes them
// back unchanged.
TEST_F(SpzFileTest, FixturesLoadAndSaveBackUnchanged) {
  const std::pair<const char*, spz::Content> fixtures[] = {
      {"henon.spz", spz::HenonFixture()},
      {"logistic.spz", spz::LogisticFixture()},
  };
  for (const auto& [name, content] : fixtures) {
    SCOPED_TRACE(name);
    const std::string path = std::string(TARVOL_FIXTURES) + "/" + name;
    const spz::Bytes file = spz::ReadBytes(path);
    // Compared before loading, so a stale fixture file is told apart from a fault in the loader or
    // writer.
    ASSERT_EQ(file, spz::BuildSpz(content));
    ASSERT_EQ(Load(path), 1);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(Attractor[0].FileName, path);
    EXPECT_EQ(Attractor[0].dStart[0], content.dStart[0]);
    for (size_t k = 0; k < content.views.size(); ++k) {
      ASSERT_NE(SlotView(0, uint16_t(k)), nullptr);
      EXPECT_EQ(SlotView(0, uint16_t(k))->wType, content.views[k].wType);
    }
    const std::string copy = dir.File(name);
    ASSERT_EQ(Save(0, copy), 1);
    // Here the number cells are compared too, so the fixtures must already hold them just as the
    // parse leaves them.
    EXPECT_EQ(spz::ReadBytes(copy), file);
    CloseAttractor(0);
  }
}

int ViewSlotsOf(uint16_t wAttr) {
  int n = 0;
  for (uint16_t s = 0; s < kMaxViews; ++s) n += SlotView(wAttr, s) != nullptr;
  return n;
}

// Bytes read by the caller (from a pipe) load as the file itself does, named as
// the caller says; more bytes than the format holds change nothing; refused ones
// give the same message and leave no slot behind.
TEST_F(SpzFileTest, BytesReadByTheCallerLoadAsTheFileDoes) {
  const std::string path = std::string(TARVOL_FIXTURES) + "/henon.spz";
  const spz::Bytes file = spz::ReadBytes(path);
  // Takes the bytes directly, so no dialog answer is queued, and the given name becomes the
  // attractor's file name.
  ASSERT_EQ(LoadSpecificationData("piped.spz", file), 1);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_STREQ(Attractor[0].FileName, "piped.spz");
  ASSERT_EQ(Save(0, dir.File("back.spz")), 1);
  EXPECT_EQ(spz::ReadBytes(dir.File("back.spz")), file);
  CloseAttractor(0);

  // Five 3D views fill the format; bytes after them mean nothing.
  spz::Content full = spz::HenonSpec();
  full.views.resize(5);
  for (auto& v : full.views) v.wType = 2;
  spz::Bytes longest = spz::BuildSpz(full);
  // 3106 + 5 * 370 = 4956 bytes, the most that the header and five 3D views can take.
  ASSERT_EQ(longest.size(), size_t(kSpzLongestBytes));
  longest.resize(longest.size() + 100, 0xAB);
  ASSERT_EQ(LoadSpecificationData("five.spz", longest), 1);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(ViewSlotsOf(0), 5);
  EXPECT_STREQ(Attractor[0].FileName, "five.spz");
  CloseAttractor(0);

  // A formula file is refused here as it is when opened through the dialog. Both earlier
  // attractors were closed, so no slot may be in use afterwards.
  ASSERT_EQ(LoadSpecificationData("-", spz::BuildFor({"x=a"})), 0);
  EXPECT_EQ(MessageTexts(),
            std::vector<std::string>{"Not a specification file!\n This program only speaks "
                                     "'Tarvol'!/Information"});
  for (const auto& a : Attractor) EXPECT_EQ(a.bUsed, kSlotFree);
}

// An attractor whose formulas call the added functions (the Lozi map, and one
// with two-argument calls) loads, runs its parse, and saves back byte for byte:
// the format has no field for functions, only the texts and the list.
TEST_F(SpzFileTest, AddedFunctionsLoadAndSaveBackUnchanged) {
  spz::Content s = spz::HenonSpec();
  s.formel[0] = "x=1+y-a*abs(x)";
  // The factor 0 calls min, mod and atan2 without changing the map, which stays y = b*x.
  s.formel[1] = "y=b*x+0*min(mod(x,2),atan2(y,x))";
  // The numbers 1, 0 and 2 in the order in which they first appear in the two formulas, with the
  // number flag 3. The parse fills these cells itself, so they must be in the input for the saved
  // file to match byte for byte.
  s.list[26] = {3, 1.0};
  s.list[27] = {3, 0.0};
  s.list[28] = {3, 2.0};
  s.name = "Lozi";
  spz::View d2;
  d2.dConMin = -1.5, d2.dConMax = 1.5, d2.dVarMin = -0.5, d2.dVarMax = 0.5;
  d2.wCon = 0;
  d2.dwNumPoints = 5000;
  s.views = {d2};
  // The only view becomes active on loading, so a stored 0 is written back unchanged.
  s.wActWindow = 0;
  const spz::Bytes file = spz::BuildSpz(s);
  const std::string in = dir.File("lozi.spz"), out = dir.File("out.spz");
  ASSERT_TRUE(spz::WriteBytes(in, file));
  ASSERT_EQ(Load(in), 1);
  EXPECT_TRUE(ui.messages.empty());
  ASSERT_EQ(Save(0, out), 1);
  EXPECT_EQ(spz::ReadBytes(out), file);
}

}  // namespace
