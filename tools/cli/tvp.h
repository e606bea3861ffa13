// The partial file (.tvp): what one part of a job split with --part computes,
// before the merge makes the picture. docs/SCALING.md gives the layout byte by
// byte; this module only writes and reads the container. What the payload holds
// for each kind, and whether parts belong together, is the merge's business
// (tools/cli/parts.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// What a part computed; the payload's layout follows from it.
enum class PartKind : uint16_t {
  kBifurcation = 1,  // a band of columns of a bifurcation view: pixel masks
  kDensity = 2,      // a share of the orbits of a density render: hit counts
  kLyapunovMap = 3,  // a band of columns of a Lyapunov map
  kSearch = 4,       // a share of the candidates of a search
};
// "bifurcation", "density", ... or "unknown".
const char* PartKindName(PartKind kind);

inline constexpr uint16_t kTvpVersion = 1;
inline constexpr uint32_t kMaxParts = 1000000;
// The header's fixed fields, the settings' length and the payload's length, and
// the checksum: a part file is never shorter.
inline constexpr size_t kTvpFixedBytes = 8 + 2 + 2 + 2 + 2 + 4 + 4 + 32 + 4 + 8 + 4;
inline constexpr uint32_t kMaxTvpSettings = 65536;

using JobHash = std::array<uint8_t, 32>;

struct PartFile {
  PartKind kind = PartKind::kBifurcation;
  uint16_t width = 0, height = 0;  // the picture's size
  uint32_t part = 0, parts = 1;    // part I of N, I from 0
  JobHash job{};                   // the view's settings and the job's options
  // What the merge needs beyond the size to draw the picture (a colour map, say),
  // written field by field by the kind; covered by the job hash as well.
  std::vector<uint8_t> settings;
  std::vector<uint8_t> payload;  // the counts or masks
  uint64_t payloadBytes = 0;     // its length in the file (read with or without it)
};

// The file's bytes.
std::vector<uint8_t> EncodePart(const PartFile& part);
// Reads them back; false with the reason (the file is damaged, truncated, of a
// later version or no part file at all), leaving out unspecified. Without
// withPayload the payload is checked but not kept (payloadBytes tells its size).
bool DecodePart(const std::vector<uint8_t>& bytes, PartFile& out, std::string& reason,
                bool withPayload = true);

// Writes a part file as every save is written (model/atomicfile); false with the
// reason.
bool WritePartFile(const std::string& path, const PartFile& part, std::string& reason);
// Reads and decodes one; false with the reason.
bool ReadPartFile(const std::string& path, PartFile& out, std::string& reason,
                  bool withPayload = true);

// The kinds' settings and payloads are written with ByteWriter and read with
// ByteReader (model/bytes.h).
