// Test-side builders for .spz and .for files. They lay the bytes out by the file
// format with plain little-endian appends and share no code with the readers and
// writers under test, so a test can build a file, damage it, and compare what the
// program writes against what the format says.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace spz {

// --- Offsets of the specification file --------------------------------------------
inline constexpr size_t kMagic = 0;
inline constexpr size_t kFormel = 6;          // 10 x 128
inline constexpr size_t kDimension = 1286;
inline constexpr size_t kList = 1288;         // 128 x 9
inline constexpr size_t kNumStart = 2440;
inline constexpr size_t kActStart = 2442;
inline constexpr size_t kStart = 2444;        // 80 doubles
inline constexpr size_t kName = 3084;         // 20 bytes
inline constexpr size_t kActWindow = 3104;
inline constexpr size_t kHeader = 3106;
inline constexpr size_t kView = 58;
inline constexpr size_t kThree = 312;

// Offsets inside one view record.
inline constexpr size_t kViewType = 0;
inline constexpr size_t kViewReserved = 2;
inline constexpr size_t kViewVarMin = 8;
inline constexpr size_t kViewVarMax = 16;
inline constexpr size_t kViewConMin = 24;
inline constexpr size_t kViewConMax = 32;
inline constexpr size_t kViewCoor1 = 40;
inline constexpr size_t kViewCoor2 = 42;
inline constexpr size_t kViewCoor3 = 44;
inline constexpr size_t kViewCon = 46;
inline constexpr size_t kViewUF = 48;
inline constexpr size_t kViewNumPoints = 52;
inline constexpr size_t kViewMode = 56;

// --- Formula file --------------------------------------------------------------------
inline constexpr size_t kForBytes = 6 + 41 * 128;  // 5254

using Bytes = std::vector<uint8_t>;

// Little-endian appends.
inline void PutU8(Bytes& b, uint8_t v) { b.push_back(v); }
inline void PutU16(Bytes& b, uint16_t v) {
  b.push_back(uint8_t(v & 0xFF));
  b.push_back(uint8_t(v >> 8));
}
inline void PutI16(Bytes& b, int16_t v) { PutU16(b, uint16_t(v)); }
inline void PutU32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
inline void PutF64(Bytes& b, double d) {
  const uint64_t v = std::bit_cast<uint64_t>(d);
  for (int i = 0; i < 8; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
// A fixed text field: the text's bytes (at most size of them), zero-filled after.
// A text of exactly size characters therefore has no terminator.
inline void PutText(Bytes& b, const std::string& text, size_t size) {
  for (size_t i = 0; i < size; ++i) b.push_back(i < text.size() ? uint8_t(text[i]) : 0);
}
inline void PutRaw(Bytes& b, const void* p, size_t n) {
  const auto* c = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i) b.push_back(c[i]);  // insert() trips a g++ 12 false warning
}

// Little-endian reads at an offset (no bounds check beyond the vector's own).
inline uint16_t GetU16(const Bytes& b, size_t off) {
  return uint16_t(b.at(off) | (b.at(off + 1) << 8));
}
inline int16_t GetI16(const Bytes& b, size_t off) { return int16_t(GetU16(b, off)); }
inline uint32_t GetU32(const Bytes& b, size_t off) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | b.at(off + size_t(i));
  return v;
}
inline double GetF64(const Bytes& b, size_t off) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | b.at(off + size_t(i));
  return std::bit_cast<double>(v);
}
inline void SetU16(Bytes& b, size_t off, uint16_t v) {
  b.at(off) = uint8_t(v & 0xFF);
  b.at(off + 1) = uint8_t(v >> 8);
}
inline void SetF64(Bytes& b, size_t off, double d) {
  const uint64_t v = std::bit_cast<uint64_t>(d);
  for (int i = 0; i < 8; ++i) b.at(off + size_t(i)) = uint8_t(v >> (8 * i));
}

// One cell of the variable/constant list: state 0 free, 1 constant, 2 variable,
// 3 number.
struct Cell {
  uint8_t bExist = 0;
  double dValue = 0.0;
};

// One view record; the 312 bytes of the 3D context follow only when withThree is
// set (by default exactly for a 3D view, wType 2).
struct View {
  uint16_t wType = 1;
  std::array<uint8_t, 6> reserved{};
  double dVarMin = -1.0, dVarMax = 1.0, dConMin = -1.0, dConMax = 1.0;
  uint16_t wCoor1 = 0, wCoor2 = 1, wCoor3 = 2;
  uint16_t wCon = 'a';
  uint32_t dwUF = 0, dwNumPoints = 1000;
  uint16_t wMode = 594;
  // The context in field order: Matrix[16], PMatrix[16], transx, transy, transz,
  // zoom, x, y, z.
  std::array<double, 39> three{};
  int withThree = -1;  // -1: as wType says; 0 no; 1 yes

  bool HasThree() const { return withThree < 0 ? wType == 2 : withThree != 0; }
};

struct Content {
  std::string magic = "WINSPZ";  // written as 6 bytes, zero-padded
  std::array<std::string, 10> formel{};
  uint16_t wDimension = 0;
  std::array<Cell, 128> list{};
  uint16_t wNumStart = 0, wActStart = 0;
  std::array<double, 80> dStart{};
  std::string name = "Attractor: 0";
  int16_t wActWindow = -1;
  std::vector<View> views;
  Bytes trailer;  // appended after the views

  void Constant(char letter, double v) { list[size_t(letter - 'a')] = {1, v}; }
  void Variable(char letter, double v = 0.0) { list[size_t(letter - 'a')] = {2, v}; }
};

inline Bytes BuildView(const View& v) {
  Bytes b;
  PutU16(b, v.wType);
  PutRaw(b, v.reserved.data(), v.reserved.size());
  PutF64(b, v.dVarMin);
  PutF64(b, v.dVarMax);
  PutF64(b, v.dConMin);
  PutF64(b, v.dConMax);
  PutU16(b, v.wCoor1);
  PutU16(b, v.wCoor2);
  PutU16(b, v.wCoor3);
  PutU16(b, v.wCon);
  PutU32(b, v.dwUF);
  PutU32(b, v.dwNumPoints);
  PutU16(b, v.wMode);
  if (v.HasThree())
    for (double d : v.three) PutF64(b, d);
  return b;
}

inline Bytes BuildSpz(const Content& s) {
  Bytes b;
  PutText(b, s.magic, 6);
  for (const auto& f : s.formel) PutText(b, f, 128);
  PutU16(b, s.wDimension);
  for (const auto& c : s.list) {
    PutU8(b, c.bExist);
    PutF64(b, c.dValue);
  }
  PutU16(b, s.wNumStart);
  PutU16(b, s.wActStart);
  for (double d : s.dStart) PutF64(b, d);
  PutText(b, s.name, 20);
  PutI16(b, s.wActWindow);
  for (const auto& v : s.views) {
    const Bytes r = BuildView(v);
    b.insert(b.end(), r.begin(), r.end());
  }
  b.insert(b.end(), s.trailer.begin(), s.trailer.end());
  return b;
}

// The Hénon map as a two-formula attractor with constants a = 1.4, b = 0.3 and
// variables x, y; start point (0.1, 0.2). Add views as needed.
inline Content HenonSpec() {
  Content s;
  s.formel[0] = "x=y+1-a*x^2";
  s.formel[1] = "y=x*b";
  s.wDimension = 2;
  s.Constant('a', 1.4);
  s.Constant('b', 0.3);
  s.Variable('x');
  s.Variable('y');
  s.dStart[0] = 0.1;
  s.dStart[1] = 0.2;
  s.name = "Henon";
  return s;
}

// The specification files in tests/fixtures, as the program saves them: the list
// holds the number cells of the parse ("1" and "2" of the Henon map in cells 26
// and 27; both "1" of the logistic map).
//   henon.spz:    HenonSpec with a 2D view and a 3D view, the 3D view active.
//   logistic.spz: x=x*(1+k*(1-x)), k = 3.7, one bifurcation view over k.
inline Content HenonFixture() {
  Content s = HenonSpec();
  s.list[26] = {3, 1.0};
  s.list[27] = {3, 2.0};
  s.wActWindow = 1;
  View d2;
  d2.dConMin = -1.5, d2.dConMax = 1.5, d2.dVarMin = -0.5, d2.dVarMax = 0.5;
  d2.wCon = 0;
  d2.dwNumPoints = 5000;
  View d3;
  d3.wType = 2;
  d3.wCoor1 = 0, d3.wCoor2 = 1, d3.wCoor3 = 1;
  d3.wCon = 0;
  d3.dwNumPoints = 2000;
  d3.wMode = 595;
  // Matrix: zoom 20 on the diagonal, shifted by (3, -2, 0); PMatrix left zero.
  d3.three[0] = d3.three[5] = d3.three[10] = 20.0;
  d3.three[15] = 1.0;
  d3.three[12] = 3.0, d3.three[13] = -2.0;
  d3.three[32] = 3.0, d3.three[33] = -2.0;  // transx, transy
  d3.three[35] = 20.0;                      // zoom
  s.views = {d2, d3};
  return s;
}
inline Content LogisticFixture() {
  Content s;
  s.formel[0] = "x=x*(1+k*(1-x))";
  s.wDimension = 1;
  s.Constant('k', 3.7);
  s.Variable('x');
  s.list[26] = {3, 1.0};
  s.list[27] = {3, 1.0};
  s.dStart[0] = 0.1;
  s.name = "Logistic";
  s.wActWindow = 0;
  View b;
  b.wType = 0;
  b.dConMin = 2.8, b.dConMax = 4.0, b.dVarMin = 0.0, b.dVarMax = 1.0;
  b.wCoor1 = 0, b.wCoor2 = 0, b.wCoor3 = 0;
  b.wCon = 'k';
  b.dwUF = 100, b.dwNumPoints = 200;
  s.views = {b};
  return s;
}
// The offset of view record k in a file built from s (views before it counted
// with their 3D contexts).
inline size_t ViewOffset(const Content& s, size_t k) {
  size_t off = kHeader;
  for (size_t i = 0; i < k && i < s.views.size(); ++i)
    off += kView + (s.views[i].HasThree() ? kThree : 0);
  return off;
}

// A formula file: magic, then count records of recordLen bytes, record k holding
// records[k] (text bytes, zero-padded; missing records are empty).
inline Bytes BuildFor(const std::vector<std::string>& records, const std::string& magic = "WINFOR",
                      size_t count = 41, size_t recordLen = 128) {
  Bytes b;
  PutText(b, magic, 6);
  for (size_t k = 0; k < count; ++k) PutText(b, k < records.size() ? records[k] : "", recordLen);
  return b;
}
// The old format: "TRVFOR", 51 records of 200 bytes.
inline Bytes BuildOldFor(const std::vector<std::string>& records) {
  return BuildFor(records, "TRVFOR", 51, 200);
}

// The formula files in tests/fixtures: startup.for holds the six start-up formulas
// in the current format; old.for the same six in the old format with a gap after
// the second and a 200-character record at the end.
inline std::vector<std::string> StartupFormulas() {
  return {"x=x*(1+k*(1-x))", "x=y+1-a*x^2", "y=x*b", "x'=-y-z", "y'=x+a*y", "z'=b+z*(x-c)"};
}
inline Bytes OldFormulaFixture() {
  std::vector<std::string> r = StartupFormulas();
  r.insert(r.begin() + 2, "");
  r.push_back("x=" + std::string(198, '1'));
  return BuildOldFor(r);
}

inline bool WriteBytes(const std::string& path, const Bytes& b) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  return bool(f);
}
inline Bytes ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The names in a folder, sorted; none when it cannot be read.
inline std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A fresh directory under the system's temporary folder, removed with its content.
// When none can be made the test fails here (the exception ends it), before a
// path of it could name a file at the root of the file system.
class TempDir {
 public:
  TempDir() {
    std::string t = (std::filesystem::temp_directory_path() / "tarvol-XXXXXX").string();
    if (!::mkdtemp(t.data()))
      throw std::runtime_error(std::string("cannot make a temporary folder: ") +
                               std::strerror(errno));
    path_ = t;
  }
  ~TempDir() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // The names in the directory, sorted.
  std::vector<std::string> Names() const { return FolderNames(path_); }

 private:
  std::string path_;
};

// While it lives, no file of the process grows beyond `bytes`: a write past it fails
// part-way (SIGXFSZ is ignored meanwhile), as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ok_ = ::getrlimit(RLIMIT_FSIZE, &saved_) == 0;
    handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved_;
    small.rlim_cur = bytes;
    ok_ = ok_ && ::setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  void (*handler_)(int) = nullptr;
  bool ok_ = false;
};

}  // namespace spz
