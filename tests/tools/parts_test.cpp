// Jobs split with render --part I/N and put together with merge: the merged
// picture is byte for byte the one-process picture, the partial file is laid out
// as docs/SCALING.md says, parts that do not make one job are refused, and
// --animate draws its frames (split by --part) as pictures of the stepped constant.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QImage>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/spz_builder.h"
#include "tools/cli_run.h"

namespace {

namespace fs = std::filesystem;

class PartsTest : public cli::ToolTest {
 protected:
  // For steps that have to succeed before the checks mean anything. A failed ASSERT returns from
  // this function only: the calling test is marked as failed but runs on, so later checks may fail
  // as a consequence. Read the first failure first.
  void MustRun(const std::vector<std::string>& args) const {
    const cli::Result r = Run(args);
    ASSERT_EQ(r.code, 0) << r.err;
  }
  // The name is relative to the test folder, like the names handed to the tool, so a file written
  // by a command can be read back under the same name.
  spz::Bytes Bytes(const std::string& name) const { return spz::ReadBytes(Path(name)); }

  // The logistic map's bifurcation view; a vertical range narrower than the
  // orbits, so that some points fall outside the window.
  void MakeLogistic(const std::string& name, const std::string& region = "1.9,3.0,0.3,1.2",
                    const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"make", "--formula", "x=x*(1+k*(1-x))", "--view",
                                     "bifurcation", "--points", "300", "--uf", "50",
                                     "--region", region, "--out", name};
    args.insert(args.end(), extra.begin(), extra.end());
    MustRun(args);
  }
  // Renders spz in one process with options (and reference) into one.png, in n
  // parts with options, merges them (in reverse order: the order is no matter)
  // into merged.png, and expects the same bytes.
  void ExpectMergeIsOneProcess(const std::string& spz, const std::vector<std::string>& options,
                               uint32_t n, const std::vector<std::string>& reference = {}) {
    std::vector<std::string> whole = {"render", spz, "--out", "one.png"};
    whole.insert(whole.end(), options.begin(), options.end());
    whole.insert(whole.end(), reference.begin(), reference.end());
    MustRun(whole);
    std::vector<std::string> parts = Parts(spz, "p", n, options);
    std::vector<std::string> merge = {"merge"};
    merge.insert(merge.end(), parts.rbegin(), parts.rend());
    merge.insert(merge.end(), {"--out", "merged.png"});
    MustRun(merge);
    EXPECT_EQ(Bytes("merged.png"), Bytes("one.png"));
  }
  // Renders parts 0..n-1 as NAME-I.tvp; extra options for every one.
  std::vector<std::string> Parts(const std::string& spz, const std::string& name, uint32_t n,
                                 const std::vector<std::string>& extra) {
    std::vector<std::string> names;
    for (uint32_t i = 0; i < n; ++i) {
      std::vector<std::string> args = {"render", spz, "--part",
                                       std::to_string(i) + "/" + std::to_string(n), "--out",
                                       name + "-" + std::to_string(i) + ".tvp"};
      args.insert(args.end(), extra.begin(), extra.end());
      const cli::Result r = Run(args);
      EXPECT_EQ(r.code, 0) << r.err;
      names.push_back(name + "-" + std::to_string(i) + ".tvp");
    }
    return names;
  }
};

// --- merge: the one-process picture ----------------------------------------------------

struct BandCase {
  // Becomes the last piece of the test's name, so it must be unique within the suite and use only
  // characters GoogleTest accepts there.
  const char* name;
  std::vector<std::string> options;  // for the render and every part
  uint32_t parts;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BandCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const BandCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base besides the one PartsTest already has.
class BifurcationBands : public PartsTest, public ::testing::WithParamInterface<BandCase> {};

TEST_P(BifurcationBands, MergedPictureIsTheOneProcessPicture) {
  MakeLogistic("l.spz");
  ExpectMergeIsOneProcess("l.spz", GetParam().options, GetParam().parts);
}

// Part i of n takes the columns from floor(i*w/n) up to, but not including, floor((i+1)*w/n). For
// 5 columns in 7 parts the borders are 0, 0, 1, 2, 2, 3, 4, 5, so parts 0 and 3 are empty and must
// still be written and accepted by merge. For 20 columns in 3 parts the bands are 6, 7 and 7 wide.
INSTANTIATE_TEST_SUITE_P(
    Cases, BifurcationBands,
    ::testing::Values(BandCase{"OnePart", {"--size", "160x120"}, 1},
                      BandCase{"ThreeParts", {"--size", "160x120"}, 3},
                      // 7 does not divide 160: bands of 22 and 23 columns.
                      BandCase{"SevenParts", {"--size", "160x120"}, 7},
                      BandCase{"SevenPartsFitted", {"--size", "97x61", "--fit"}, 7},
                      // More parts than columns: some bands are empty.
                      BandCase{"MorePartsThanColumns", {"--size", "5x40"}, 7},
                      // Fewer columns than the sweep's lanes in each band.
                      BandCase{"ThreeNarrowTallParts", {"--size", "20x300"}, 3}),
    [](const ::testing::TestParamInfo<BandCase>& info) { return std::string(info.param.name); });

// Density renders: part I counts its share of the orbits (2D, 3D) or of the cell
// columns (bifurcation), each as the whole run counts it; merge sums the counts
// and tone-maps them as the one-process run does.
struct DensityCase {
  const char* name;
  // Must be one of the names the test body creates: l.spz, h.spz or lorenz.spz.
  const char* file;  // made by MakeFiles
  std::vector<std::string> options;    // the render's and every part's
  std::vector<std::string> reference;  // the one-process run's, besides
  uint32_t parts;
};
void PrintTo(const DensityCase& c, std::ostream* os) { *os << c.name; }

class DensityShares : public PartsTest, public ::testing::WithParamInterface<DensityCase> {};

// Each case makes all three input files, though it renders only the one it names. That keeps the
// table plain, and a new case can pick any of them.
TEST_P(DensityShares, MergedPictureIsTheOneProcessPicture) {
  const DensityCase& c = GetParam();
  MakeLogistic("l.spz");
  MustRun({"make", "--formula", "x=y+1-a*x^2", "--formula", "y=x*b", "--const", "a=1.4", "--const",
           "b=0.3", "--view", "2d", "--region", "-1.5,1.5,-0.5,0.5", "--out", "h.spz"});
  // The start lies off the origin, where all three right-hand sides are zero and the orbit would
  // never move.
  MustRun({"make", "--formula", "x'=10*(y-x)", "--formula", "y'=x*(28-z)-y", "--formula",
           "z'=x*y-8/3*z", "--start", "1,1,1", "--view", "3d", "--out", "lorenz.spz"});
  // --density is put in front here, so the table's options hold only what differs between cases.
  // The whole run and every part get it alike.
  std::vector<std::string> options = {"--density"};
  options.insert(options.end(), c.options.begin(), c.options.end());
  ExpectMergeIsOneProcess(c.file, options, c.parts, c.reference);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DensityShares,
    ::testing::Values(
        // 7 orbits of 200003 steps in all: three take one step more.
        DensityCase{"OnePart", "h.spz", {"--size", "90x60", "--orbits", "7", "--steps", "200003"},
                    {}, 1},
        DensityCase{"ThreeParts", "h.spz",
                    {"--size", "90x60", "--orbits", "7", "--steps", "200003"}, {}, 3},
        DensityCase{"SevenParts", "h.spz",
                    {"--size", "90x60", "--orbits", "7", "--steps", "200003", "--colormap",
                     "viridis", "--gamma", "2.5", "--background", "#102030"},
                    {}, 7},
        // Without --orbits the parts share the one-process run's default orbits.
        DensityCase{"DefaultOrbits", "h.spz", {"--size", "90x60", "--steps", "100000"}, {}, 3},
        DensityCase{"MorePartsThanOrbits", "h.spz",
                    {"--size", "50x40", "--orbits", "2", "--steps", "30000"}, {}, 7},
        DensityCase{"SevenParts3D", "lorenz.spz",
                    {"--size", "80x60", "--orbits", "5", "--steps", "100000", "--fit"}, {}, 7},
        // The integrators' orbits are cut into parts as Euler's are.
        DensityCase{"ThreeParts3DRk4", "lorenz.spz",
                    {"--size", "80x60", "--orbits", "5", "--steps", "50000", "--fit",
                     "--integrator", "rk4", "--step", "0.01"},
                    {}, 3},
        DensityCase{"ThreeParts3DDopri5", "lorenz.spz",
                    {"--size", "80x60", "--orbits", "4", "--steps", "20000", "--fit",
                     "--integrator", "dopri5", "--step", "0.02", "--tolerance", "1e-7"},
                    {}, 3},
        DensityCase{"SevenBandsSupersampled", "l.spz",
                    {"--size", "70x50", "--steps", "700000", "--supersample", "2"}, {}, 7}),
    [](const ::testing::TestParamInfo<DensityCase>& info) { return std::string(info.param.name); });

// Without --orbits a density picture is the same on 1 or 3 threads and in one
// process or merged from 3 parts.
TEST_F(PartsTest, DefaultDensityIsTheSameOnAnyThreadsAndParts) {
  MustRun({"make", "--formula", "x=y+1-a*x^2", "--formula", "y=x*b", "--const", "a=1.4", "--const",
           "b=0.3", "--view", "2d", "--region", "-1.5,1.5,-0.5,0.5", "--out", "h.spz"});
  const std::vector<std::string> density = {"--density", "--size", "80x60", "--steps", "200000"};
  for (const char* threads : {"1", "3"}) {
    std::vector<std::string> args = {"render", "h.spz", "--out", std::string("t") + threads + ".png"};
    args.insert(args.end(), density.begin(), density.end());
    const cli::Result r = RunShell(std::string("TARVOL_THREADS=") + threads + " ", args, "");
    ASSERT_EQ(r.code, 0) << r.err;
  }
  EXPECT_EQ(Bytes("t1.png"), Bytes("t3.png"));
  std::vector<std::string> merge = {"merge"};
  for (const std::string& part : Parts("h.spz", "d", 3, density)) merge.push_back(part);
  merge.insert(merge.end(), {"--out", "merged.png"});
  MustRun(merge);
  EXPECT_EQ(Bytes("merged.png"), Bytes("t1.png"));
}

// The Lyapunov map: part I its band of columns, the merge colours the whole map
// against the scale of all its values, as the one-process map does.
class LyapunovMapBands : public PartsTest, public ::testing::WithParamInterface<uint32_t> {};

// At m = 0 the last factor is 1 and the formula is the logistic map; --con2 then varies m from 0
// to 0.3 as the second axis. The 61 columns do not divide evenly: 3 parts take 20, 20 and 21 of
// them.
TEST_P(LyapunovMapBands, MergedPictureIsTheOneProcessPicture) {
  MustRun({"make", "--formula", "x=x*(1+k*(1-x))*(1-m*x)", "--const", "m=0", "--view",
           "bifurcation", "--points", "200", "--uf", "100", "--out", "lm.spz"});
  ExpectMergeIsOneProcess(
      "lm.spz", {"--lyapunov-map", "--con2", "m", "--range2", "0,0.3", "--size", "61x40"},
      GetParam());
}

INSTANTIATE_TEST_SUITE_P(Parts, LyapunovMapBands, ::testing::Values(1u, 3u, 7u));

// Basins: part I its band of rows, every part surveying the attractors alike, so the
// merged picture is the one-process picture.
class BasinBands : public PartsTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(BasinBands, MergedPictureIsTheOneProcessPicture) {
  MustRun({"make", "--formula", "x=y+1-a*x^2", "--formula", "y=b*x", "--const", "a=1.4",
           "--const", "b=0.3", "--view", "2d", "--region", "-2,2,-2,2", "--out", "hb.spz"});
  ExpectMergeIsOneProcess("hb.spz", {"--basins", "--grid", "50x37"}, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Parts, BasinBands, ::testing::Values(1u, 3u, 7u));

// A flow's basins on a section: its parts merge to the one-process picture too.
TEST_F(PartsTest, SectionBasinBandsMergeToTheOneProcessPicture) {
  MustRun({"make", "--formula", "x'=x*(1-x*x-z*z)-z", "--formula", "y'=y-y^3", "--formula",
           "z'=z*(1-x*x-z*z)+x", "--view", "2d", "--region", "-2,2,-1,1.5", "--out", "sb.spz"});
  ExpectMergeIsOneProcess("sb.spz",
                          {"--basins", "--section", "z=0,up", "--step", "0.3", "--integrator",
                           "rk4", "--grid", "31x23"},
                          3);
}

// A search: part I tries stream I of the candidates; the merge writes and prints
// exactly the hits of the whole search with the same seed.
class SearchStreams : public PartsTest, public ::testing::WithParamInterface<uint32_t> {};

// Compares both what the search prints and what it writes. Every part gets the same seed, kind,
// count and size as the whole search; the streams fit together only because they belong to one
// seeded search.
TEST_P(SearchStreams, MergeFindsTheHitsOfOneSearch) {
  const std::vector<std::string> search = {"--kind", "quadratic2d", "--count", "4", "--seed", "7",
                                           "--size", "60x40"};
  std::vector<std::string> whole = {"search", "--out", "one"};
  whole.insert(whole.end(), search.begin(), search.end());
  const cli::Result one = Run(whole);
  ASSERT_EQ(one.code, 0) << one.err;
  std::vector<std::string> merge = {"merge"};
  for (uint32_t i = 0; i < GetParam(); ++i) {
    const std::string name = "s-" + std::to_string(i) + ".tvp";
    std::vector<std::string> args = {"search", "--part",
                                     std::to_string(i) + "/" + std::to_string(GetParam()),
                                     "--out", name};
    args.insert(args.end(), search.begin(), search.end());
    MustRun(args);
    merge.push_back(name);
  }
  // For a search the output name is a folder, not a picture, and merge is not told the kind of
  // job: it has to learn that from the parts.
  merge.insert(merge.end(), {"--out", "all"});
  const cli::Result merged = Run(merge);
  ASSERT_EQ(merged.code, 0) << merged.err;
  // The same lines but for the folder's name, and the same files.
  std::string expected = one.out;
  // The replacement does not contain the text searched for, so the loop ends although it starts
  // from the front each time. The leading quote keeps it to paths that begin with the folder's
  // name.
  for (size_t at; (at = expected.find("\"one/")) != std::string::npos;) expected.replace(at, 5, "\"all/");
  EXPECT_EQ(merged.out, expected);
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(Path("one"))) {
    ++files;
    const std::string name = e.path().filename().string();
    EXPECT_EQ(Bytes("all/" + name), Bytes("one/" + name)) << name;
  }
  // A fixed number guards against a search that finds nothing, where two empty folders would
  // agree. Four hits with two files each make 8.
  EXPECT_EQ(files, 8u);
  // The loop above walks only the folder "one", so a surplus file in "all" would go unnoticed
  // without this count.
  EXPECT_EQ(size_t(std::distance(fs::directory_iterator(Path("all")), fs::directory_iterator())),
            files);
}

INSTANTIATE_TEST_SUITE_P(Parts, SearchStreams, ::testing::Values(1u, 3u, 7u));

// --- the partial file's layout -----------------------------------------------------------

uint32_t Crc32(const uint8_t* p, size_t n) {
  // The common reflected CRC-32, computed here bit by bit so that the test does not lean on the
  // tool's own checksum code. It starts with all bits set and is inverted at the end.
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    // 0u - (crc & 1u) is all ones when the lowest bit is set and zero otherwise, so the polynomial
    // is applied only for a set bit, without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Reads n bytes, at most 8, as a little-endian number: the bytes 07 00 00 00 give 7. It does not
// depend on the byte order of the machine running the test.
uint64_t Le(const spz::Bytes& b, size_t at, int n) {
  uint64_t v = 0;
  // The cast comes before the shift because a byte would be promoted to int, too narrow for the
  // shifts of 32 and more in an 8-byte field. at() throws on a short file instead of reading past
  // its end.
  for (int i = 0; i < n; ++i) v |= uint64_t(b.at(at + size_t(i))) << (8 * i);
  return v;
}

TEST_F(PartsTest, PartFileIsLaidOutAsDocumented) {
  MakeLogistic("l.spz");
  MustRun({"render", "l.spz", "--size", "100x50", "--out", "one.png"});
  MustRun({"render", "l.spz", "--size", "100x50", "--part", "2/7", "--out", "p.tvp"});
  const spz::Bytes b = Bytes("p.tvp");
  // Header of 60 bytes, no settings, and an 8-byte payload length make 68. This must hold before
  // the fixed offsets below are read.
  ASSERT_GT(b.size(), 68u);
  const spz::Bytes magic = {0x89, 'T', 'V', 'P', '\r', '\n', 0x1A, '\n'};
  EXPECT_TRUE(std::equal(magic.begin(), magic.end(), b.begin()));
  EXPECT_EQ(Le(b, 8, 2), 1u) << "version";
  EXPECT_EQ(Le(b, 10, 2), 1u) << "kind: bifurcation";
  EXPECT_EQ(Le(b, 12, 2), 100u);
  EXPECT_EQ(Le(b, 14, 2), 50u);
  EXPECT_EQ(Le(b, 16, 4), 2u) << "part";
  EXPECT_EQ(Le(b, 20, 4), 7u) << "parts";
  // The settings would lie between this field and the payload length. Only because there are none
  // does the length stand at 60 and the payload at 68.
  EXPECT_EQ(Le(b, 56, 4), 0u) << "settings length";
  // The band of index 2 of 7 over 100 columns: columns 28 to 41, 7 bytes of 50 rows each.
  const size_t payload = 14 * 7;
  EXPECT_EQ(Le(b, 60, 8), payload);
  // Fatal on purpose: the bit loop below indexes the payload without a bounds check.
  ASSERT_EQ(b.size(), 68 + payload + 4);
  // The checksum covers everything in front of it, header and lengths included, not just the
  // payload.
  EXPECT_EQ(Le(b, 68 + payload, 4), Crc32(b.data(), 68 + payload));
  // Row y of column 28 + c is bit y % 8 of byte 7c + y / 8: set where the picture is red.
  const QImage one(QString::fromStdString(Path("one.png")));
  int set = 0;
  for (int c = 0; c < 14; ++c)
    for (int y = 0; y < 50; ++y) {
      // Columns are stored one after another, each rounded up to whole bytes: 50 rows need 7. For
      // c = 3 and y = 10 this is payload byte 7*3 + 1 = 22, bit 2.
      const bool bit = (b[68 + size_t(7 * c + y / 8)] >> (y % 8)) & 1;
      set += bit;
      // The mask drops the alpha byte, so only the colour is compared.
      EXPECT_EQ(bit, (one.pixel(28 + c, y) & 0xFFFFFF) == 0xFF0000u) << c << "," << y;
    }
  // An empty band beside an empty picture would pass the comparison above. More than 14 set bits
  // means more than one point per column on average.
  EXPECT_GT(set, 14);
}

// A part cut by `cut` bytes of payload, its length field and checksum made right
// again, as a careless (or hostile) writer would leave them.
spz::Bytes Reseal(spz::Bytes b, size_t cut) {
  const size_t settings = size_t(Le(b, 56, 4));
  const size_t lengthAt = 60 + settings;
  b.resize(b.size() - 4 - cut);
  const uint64_t payload = b.size() - lengthAt - 8;
  for (int i = 0; i < 8; ++i) b[lengthAt + size_t(i)] = uint8_t(payload >> (8 * i));
  const uint32_t crc = Crc32(b.data(), b.size());
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(crc >> (8 * i)));
  return b;
}

// A part whose checksum is sound but whose data does not fit its kind: the
// length fields and the checksum made right again after the damage, as a
// careless writer would leave them.
TEST_F(PartsTest, DataThatDoesNotFitItsKindIsRefused) {
  MakeLogistic("l.spz");
  Parts("l.spz", "d", 2, {"--size", "30x20", "--density", "--steps", "3000"});
  Parts("l.spz", "b", 2, {"--size", "30x20"});
  const auto reseal = Reseal;
  ASSERT_TRUE(spz::WriteBytes(Path("d-cut.tvp"), reseal(Bytes("d-1.tvp"), 1)));
  ASSERT_TRUE(spz::WriteBytes(Path("b-cut.tvp"), reseal(Bytes("b-1.tvp"), 3)));
  // A settings byte out of range: the supersampling 9.
  spz::Bytes s = Bytes("d-1.tvp");
  s[60] = 9;
  ASSERT_TRUE(spz::WriteBytes(Path("d-bad.tvp"), reseal(s, 0)));
  s = Bytes("d-0.tvp");
  s[60] = 9;
  ASSERT_TRUE(spz::WriteBytes(Path("d-bad0.tvp"), reseal(s, 0)));
  const struct {
    std::vector<std::string> parts;
    const char* message;
  } cases[] = {
      {{"d-0.tvp", "d-cut.tvp"}, "d-cut.tvp: damaged part file: counts cut short"},
      {{"b-0.tvp", "b-cut.tvp"}, "b-cut.tvp: damaged part file: 42 bytes of data where its share has 45"},
      {{"d-bad.tvp", "d-1.tvp"}, "is not of the job of"},
      {{"d-bad0.tvp", "d-bad.tvp"}, "d-bad0.tvp: damaged part file: density settings out of range"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"merge"};
    args.insert(args.end(), c.parts.begin(), c.parts.end());
    args.insert(args.end(), {"--out", "m.png"});
    const cli::Result r = Run(args);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(Path("m.png")));
  }
}

// A search part whose hits are not hits here (another tarvol-cli's, say): the
// merge judges every hit before it writes one, so nothing at all is written.
TEST_F(PartsTest, ASearchMergeWithANonHitWritesNothing) {
  MustRun({"search", "--kind", "quadratic2d", "--count", "3", "--seed", "7", "--size", "40x30",
           "--part", "0/1", "--out", "s.tvp"});
  spz::Bytes b = Bytes("s.tvp");
  const size_t at = 60 + size_t(Le(b, 56, 4)) + 8;  // the hits, 8 bytes each
  ASSERT_EQ(b.size(), at + 3 * 8 + 4);
  const uint64_t first = Le(b, at, 8), second = Le(b, at + 8, 8);
  // One part of one holds every candidate: those between two hits are none.
  ASSERT_GT(second, first + 1);
  for (int i = 0; i < 8; ++i) b[at + 8 + size_t(i)] = uint8_t((second - 1) >> (8 * i));
  ASSERT_TRUE(spz::WriteBytes(Path("other.tvp"), Reseal(b, 0)));
  const cli::Result r = Run({"merge", "other.tvp", "--out", "hits"});
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.err.find("candidate " + std::to_string(second - 1)), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("nothing written"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(fs::exists(Path("hits")));
}

// Files that a merge would once hang on or fill memory for: refused from their
// header or their kind of file before anything is allocated or waited for.
TEST_F(PartsTest, HostileFilesAreRefusedBeforeAnythingIsAllocated) {
  MakeLogistic("l.spz");
  Parts("l.spz", "d", 1, {"--size", "30x20", "--density", "--steps", "3000"});
  // A tiny part that says 32767x32767 pixels (2^30 cells), and one at the cap's
  // size whose counts are far too few for its cells.
  auto sized = [&](uint16_t w, uint16_t h) {
    spz::Bytes b = Bytes("d-0.tvp");
    b[12] = uint8_t(w), b[13] = uint8_t(w >> 8), b[14] = uint8_t(h), b[15] = uint8_t(h >> 8);
    return Reseal(b, 0);
  };
  ASSERT_TRUE(spz::WriteBytes(Path("huge.tvp"), sized(32767, 32767)));
  ASSERT_TRUE(spz::WriteBytes(Path("cap.tvp"), sized(16384, 16384)));
  ASSERT_EQ(::mkfifo(Path("fifo.tvp").c_str(), 0600), 0);
  fs::create_directory(Path("folder.tvp"));
  // 3 GB of nothing (sparse): not a part, known from its first bytes.
  {
    std::ofstream big(Path("big.tvp"), std::ios::binary);
    big << "not a part";
  }
  fs::resize_file(Path("big.tvp"), uint64_t(3) << 30);
  const struct {
    const char* part;
    const char* message;
  } cases[] = {
      {"huge.tvp", "huge.tvp: damaged part file: 32767x32767 cells, where a density render "
                   "counts at most 268435456"},
      {"cap.tvp", "cap.tvp: damaged part file: counts cut short"},
      {"fifo.tvp", "fifo.tvp: cannot read: not a regular file"},
      {"/dev/zero", "/dev/zero: cannot read: not a regular file"},
      {"folder.tvp", "folder.tvp: cannot read: a folder"},
      {"big.tvp", "big.tvp: not a Tarvol part file"},
  };
  for (const auto& c : cases) {
    const cli::Result r = Run({"merge", c.part, "--out", "m.png"});
    EXPECT_EQ(r.code, 1) << c.part << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(Path("m.png")));
  }
}

// --- refusals ------------------------------------------------------------------------------

struct Refusal {
  const char* name;
  std::vector<std::string> parts;
  const char* message;
};
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class MergeRefusals : public PartsTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(MergeRefusals, NothingWritten) {
  MakeLogistic("l.spz");
  MakeLogistic("other.spz", "1.9,3.0,0.2,1.2");
  MakeLogistic("start.spz", "1.9,3.0,0.3,1.2", {"--start", "0.25"});
  Parts("l.spz", "a", 3, {"--size", "60x40"});
  Parts("start.spz", "s", 3, {"--size", "60x40"});
  Parts("l.spz", "four", 4, {"--size", "60x40"});
  Parts("l.spz", "big", 3, {"--size", "61x40"});
  Parts("other.spz", "b", 3, {"--size", "60x40"});
  Parts("l.spz", "grey", 3, {"--size", "60x40", "--density", "--steps", "3000", "--colormap", "grey"});
  Parts("l.spz", "inferno", 3, {"--size", "60x40", "--density", "--steps", "3000"});
  Parts("l.spz", "rk4", 3, {"--size", "60x40", "--integrator", "rk4"});
  fs::copy_file(Path("a-1.tvp"), Path("copy-1.tvp"));
  spz::Bytes b = Bytes("a-2.tvp");
  b[b.size() / 2] ^= 0x10;
  ASSERT_TRUE(spz::WriteBytes(Path("flipped-2.tvp"), b));
  b = Bytes("a-2.tvp");
  b.resize(b.size() - 9);
  ASSERT_TRUE(spz::WriteBytes(Path("short-2.tvp"), b));
  b = Bytes("a-2.tvp");
  b[8] = 2;
  ASSERT_TRUE(spz::WriteBytes(Path("later-2.tvp"), b));
  b.resize(40);
  ASSERT_TRUE(spz::WriteBytes(Path("stub-2.tvp"), b));

  const Refusal& c = GetParam();
  std::vector<std::string> args = {"merge"};
  args.insert(args.end(), c.parts.begin(), c.parts.end());
  args.insert(args.end(), {"--out", "m.png"});
  const cli::Result r = Run(args);
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(Path("m.png")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MergeRefusals,
    ::testing::Values(
        Refusal{"Missing", {"a-0.tvp", "a-2.tvp"}, "1 of 3 parts is missing: 1"},
        Refusal{"Twice", {"a-0.tvp", "a-1.tvp", "copy-1.tvp", "a-2.tvp"},
                "part 1 of 3 is given twice: a-1.tvp and copy-1.tvp"},
        Refusal{"OtherView", {"a-0.tvp", "a-1.tvp", "b-2.tvp"},
                "b-2.tvp is not of the job of a-0.tvp (another file, view or options)"},
        Refusal{"OtherIntegrator", {"a-0.tvp", "a-1.tvp", "rk4-2.tvp"},
                "rk4-2.tvp is not of the job of a-0.tvp (another file, view or options)"},
        Refusal{"OtherStart", {"a-0.tvp", "s-1.tvp", "a-2.tvp"},
                "s-1.tvp is not of the job of a-0.tvp (another file, view or options)"},
        Refusal{"OtherSplit", {"a-0.tvp", "a-1.tvp", "a-2.tvp", "four-3.tvp"},
                "four-3.tvp is not of the job of a-0.tvp (part of 4, not of 3)"},
        Refusal{"OtherSize", {"a-0.tvp", "big-1.tvp", "a-2.tvp"}, "(size 61x40, not 60x40)"},
        Refusal{"OtherKind", {"a-0.tvp", "inferno-1.tvp", "a-2.tvp"},
                "(a density part, not a bifurcation part)"},
        Refusal{"OtherColourMap", {"inferno-0.tvp", "grey-1.tvp", "inferno-2.tvp"},
                "grey-1.tvp is not of the job of inferno-0.tvp (another file, view or options)"},
        Refusal{"Flipped", {"a-0.tvp", "a-1.tvp", "flipped-2.tvp"},
                "flipped-2.tvp: damaged part file: checksum mismatch"},
        Refusal{"Truncated", {"a-0.tvp", "a-1.tvp", "short-2.tvp"}, "short-2.tvp: damaged part file"},
        Refusal{"Stub", {"a-0.tvp", "a-1.tvp", "stub-2.tvp"}, "truncated header"},
        Refusal{"LaterVersion", {"a-0.tvp", "a-1.tvp", "later-2.tvp"}, "part file of version 2"},
        Refusal{"NotAPart", {"a-0.tvp", "a-1.tvp", "l.spz"}, "l.spz: not a Tarvol part file"},
        Refusal{"Absent", {"a-0.tvp", "a-1.tvp", "none.tvp"}, "none.tvp: cannot read"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST_F(PartsTest, MergeNeverWritesOverAPart) {
  MakeLogistic("l.spz");
  // One part is a complete job, so merge has no reason to refuse but the output name.
  Parts("l.spz", "a", 1, {"--size", "30x20"});
  const spz::Bytes before = Bytes("a-0.tvp");
  const cli::Result r = Run({"merge", "a-0.tvp", "--out", "a-0.tvp"});
  // Code 2 marks a mistake in the command line, where parts that cannot be joined give 1.
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("is one of the parts"), std::string::npos) << r.err;
  EXPECT_EQ(Bytes("a-0.tvp"), before);
  // Nor is a picture written under a name that says another format.
  const cli::Result gif = Run({"merge", "a-0.tvp", "--out", "m.gif"});
  EXPECT_EQ(gif.code, 2);
  EXPECT_NE(gif.err.find("unknown picture format of 'm.gif'"), std::string::npos) << gif.err;
  EXPECT_FALSE(fs::exists(Path("m.gif")));
}

struct PartUsage {
  const char* name;
  // Handed to Run unchanged, so each case spells out the subcommand and the file itself.
  std::vector<std::string> args;  // after "render l.spz"
  int code;
  const char* message;
};
void PrintTo(const PartUsage& c, std::ostream* os) { *os << c.name; }

class PartUsages : public PartsTest, public ::testing::WithParamInterface<PartUsage> {};

TEST_P(PartUsages, RefusedWithAMessage) {
  MakeLogistic("l.spz");
  // Two views in the order given: index 0 is the 2D view, index 1 the bifurcation. One case leaves
  // the view open, another picks index 0.
  MustRun({"make", "--formula", "x=y+1-a*x^2", "--formula", "y=x*b", "--const", "a=1.4", "--const",
           "b=0.3", "--view", "2d", "--view", "bifurcation", "--out", "two.spz"});
  const PartUsage& c = GetParam();
  const cli::Result r = Run(c.args);
  EXPECT_EQ(r.code, c.code) << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(Path("p.tvp")));
}

// Indices count from 0, so of three parts 2/3 is the last and 3/3 is one too many. In
// MergeWithoutOut p.tvp does not exist, yet the complaint is about --out: the options are checked
// before any part is read.
INSTANTIATE_TEST_SUITE_P(
    Cases, PartUsages,
    ::testing::Values(
        PartUsage{"PartPastTheEnd", {"render", "l.spz", "--part", "3/3", "--out", "p.tvp"}, 2,
                  "bad --part '3/3'"},
        PartUsage{"NoParts", {"render", "l.spz", "--part", "0/0", "--out", "p.tvp"}, 2, "bad --part"},
        PartUsage{"NoSlash", {"render", "l.spz", "--part", "1", "--out", "p.tvp"}, 2, "bad --part"},
        PartUsage{"Negative", {"render", "l.spz", "--part", "-1/3", "--out", "p.tvp"}, 2,
                  "bad --part"},
        PartUsage{"NoOut", {"render", "l.spz", "--part", "0/3"}, 2, "--part needs --out"},
        PartUsage{"PictureName", {"render", "l.spz", "--part", "0/3", "--out", "p.png"}, 2,
                  "not a picture"},
        PartUsage{"SeveralViews", {"render", "two.spz", "--part", "0/3", "--out", "p.tvp"}, 2,
                  "--part computes one view"},
        PartUsage{"A2DView",
                  {"render", "two.spz", "--view", "0", "--part", "0/3", "--out", "p.tvp"}, 2,
                  "view 0 is a 2d view"},
        PartUsage{"MergeWithoutOut", {"merge", "p.tvp"}, 2, "--out FILE is needed"}),
    [](const ::testing::TestParamInfo<PartUsage>& info) { return std::string(info.param.name); });

// --- frames --------------------------------------------------------------------------------

class Frames : public PartsTest {
 protected:
  // The Henon map's 2D view, b as given.
  void MakeHenon(const std::string& name, const std::string& b) {
    // b is passed as text, so a test controls the exact digits. The fixed region keeps the window
    // the same for every b, which lets pictures with different constants be compared byte by byte.
    MustRun({"make", "--formula", "x=y+1-a*x^2", "--formula", "y=x*b", "--const", "a=1.4",
             "--const", "b=" + b, "--view", "2d", "--points", "3000", "--region",
             "-1.5,1.5,-0.5,0.5", "--out", name});
  }
};

TEST_F(Frames, EachFrameIsTheViewWithItsConstant) {
  // The stored 0.3 is none of the three frame values, so a frame that kept the file's own constant
  // would not match.
  MakeHenon("h.spz", "0.3");
  MustRun({"render", "h.spz", "--size", "120x80", "--animate", "b=0.25:0.375", "--frames", "3",
           "--out", "f.png"});
  // Both ends belong to the range: 3 frames make 2 steps of 0.0625, and the middle one is 0.25 +
  // 0.0625 = 0.3125.
  const char* values[] = {"0.25", "0.3125", "0.375"};  // exact in binary: lerp hits them
  for (int f = 0; f < 3; ++f) {
    MakeHenon("b.spz", values[f]);
    MustRun({"render", "b.spz", "--size", "120x80", "--out", "b.png"});
    EXPECT_EQ(Bytes("f-000" + std::to_string(f) + ".png"), Bytes("b.png")) << "frame " << f;
  }
  // Shows that the constant has a visible effect; otherwise equal frames would prove little.
  EXPECT_NE(Bytes("f-0000.png"), Bytes("f-0002.png"));
  EXPECT_FALSE(fs::exists(Path("f-0003.png")));
}

TEST_F(Frames, PartsSplitTheFramesEachOnce) {
  MakeHenon("h.spz", "0.3");
  const std::vector<std::string> common = {"render", "h.spz", "--size", "40x30", "--animate",
                                           "b=0.2:0.3", "--frames", "11"};
  // An empty part string stands for the run without --part, which draws all 11 frames.
  auto run = [&](const std::string& part, const std::string& out) {
    std::vector<std::string> args = common;
    if (!part.empty()) args.insert(args.end(), {"--part", part});
    args.insert(args.end(), {"--out", out});
    MustRun(args);
  };
  run("", "all.png");
  for (int i = 0; i < 4; ++i) run(std::to_string(i) + "/4", "part" + std::to_string(i) + ".png");
  // 11 frames in 4 parts: 0-1, 2-4, 5-7, 8-10.
  const int firstOfPart[] = {0, 2, 5, 8, 11};
  for (int i = 0; i < 4; ++i)
    for (int f = 0; f < 11; ++f) {
      char suffix[16];
      std::snprintf(suffix, sizeof suffix, "-%04d.png", f);
      const std::string mine = "part" + std::to_string(i) + suffix;
      const bool ours = f >= firstOfPart[i] && f < firstOfPart[i + 1];
      // Checked both ways: a part must draw its own frames and none of the others. It is fatal so
      // that no missing file is read below.
      ASSERT_EQ(fs::exists(Path(mine)), ours) << mine;
      if (ours) {
        // Frame numbers run over the whole animation: part 1 starts with part1-0002.png, which
        // must equal all-0002.png.
        EXPECT_EQ(Bytes(mine), Bytes(std::string("all") + suffix)) << mine;
      }
    }
}

TEST_F(Frames, RefusalsNameTheMistake) {
  MakeHenon("h.spz", "0.3");
  MakeLogistic("l.spz");
  const struct {
    std::vector<std::string> args;
    int code;
    const char* message;
  } cases[] = {
      {{"render", "h.spz", "--animate", "z=0:1", "--out", "f.png"}, 1, "--animate z: not a constant"},
      {{"render", "h.spz", "--animate", "x=0:1", "--out", "f.png"}, 1, "--animate x: not a constant"},
      {{"render", "l.spz", "--animate", "k=2:3", "--out", "f.png"}, 1, "sweeps k"},
      {{"render", "h.spz", "--animate", "b=0", "--out", "f.png"}, 2, "bad --animate 'b=0'"},
      {{"render", "h.spz", "--animate", "b=0:1", "--frames", "0", "--out", "f.png"}, 2,
       "bad --frames"},
      {{"render", "h.spz", "--frames", "3", "--out", "f.png"}, 2, "--frames needs --animate"},
      {{"render", "h.spz", "--animate", "b=0:1", "--frames", "2", "--out", "-"}, 2,
       "--out - takes one picture"},
      // Even a single frame is a numbered file, never standard output.
      {{"render", "h.spz", "--animate", "b=0:1", "--frames", "1", "--out", "-"}, 2,
       "--out - takes one picture; --animate writes numbered frames"},
  };
  for (const auto& c : cases) {
    const cli::Result r = Run(c.args);
    EXPECT_EQ(r.code, c.code) << c.args[3] << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists(Path("f-0000.png")));
  EXPECT_FALSE(fs::exists(Path("--0000")));
}

}  // namespace
