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
  kBasins = 5,       // a band of rows of a basin picture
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

// Where a part's bytes come from, in pieces: a file or bytes in memory.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to n bytes into p: how many (0 at the end), or -1 with errno on a failure.
  virtual long read(uint8_t* p, size_t n) = 0;
};

class MemorySource final : public ByteSource {
 public:
  MemorySource(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  long read(uint8_t* p, size_t n) override;

 private:
  const uint8_t* p_;
  size_t n_, at_ = 0;
};

// A part file opened for reading: only a regular file is taken (a FIFO, a device
// or a folder is refused at once, before a byte is read, so nothing can hang or
// grow without end), and its size is the one the reader checks the fields against.
class PartFileSource final : public ByteSource {
 public:
  PartFileSource() = default;
  ~PartFileSource() override;
  PartFileSource(const PartFileSource&) = delete;
  PartFileSource& operator=(const PartFileSource&) = delete;
  // False with the reason ("cannot read: ...", "not a regular file").
  bool open(const std::string& path, std::string& reason);
  long read(uint8_t* p, size_t n) override;
  uint64_t size() const { return size_; }

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
};

// Reads a part of size bytes from a source in pieces, never holding more than
// its header and a buffer: open() reads and checks the header, read() gives the
// payload in order, finish() checks the checksum over all of it. A merge reads
// each part this way twice: once whole to check it (CheckPart), once for its data.
class PartStream {
 public:
  PartStream(ByteSource& in, uint64_t size) : in_(in), size_(size) {}
  // The header into out (payloadBytes set, payload left empty); false with the
  // reason. The checksum is only known at finish().
  bool open(PartFile& out, std::string& reason);
  // The next n bytes of the payload; false, and from then on, when fewer are left
  // or the source fails.
  bool read(uint8_t* p, size_t n);
  // Up to max bytes of the payload in place, valid until the next call: how many,
  // 0 at its end or when the source fails.
  size_t next(const uint8_t*& p, size_t max);
  uint64_t left() const { return ok_ ? payloadLeft_ : 0; }
  // Whether open() failed on a field after the version: one that a damaged byte
  // may have made, so that the checksum is the better reason when it fails too.
  bool fieldRefused() const { return fieldRefused_; }
  // Reads what is left of the payload and compares the checksum; false with the
  // reason (a damaged or truncated file, or one that changed while it was read).
  bool finish(std::string& reason);

 private:
  // n bytes of the file (into p unless null), through the checksum while below
  // its last four bytes; false when the source ends or fails first.
  bool pull(uint8_t* p, size_t n);
  bool fill();
  bool refuse(std::string& reason, const std::string& why, bool field);
  std::string sourceReason() const;
  ByteSource& in_;
  uint64_t size_, taken_ = 0, pulled_ = 0, payloadLeft_ = 0;
  unsigned long crc_ = 0;
  bool ok_ = true, failed_ = false, fieldRefused_ = false;
  int error_ = 0;
  std::vector<uint8_t> buffer_;
  size_t bufferAt_ = 0, bufferEnd_ = 0;
};

// Reads a whole part of size bytes from in and checks it (fields, lengths and
// checksum); the payload is kept in out when payload is set, else only checked.
// False with the reason (the file is damaged, truncated, of a later version or no
// part file at all), leaving out unspecified. A damaged byte is named as such,
// not as the odd field it happens to make.
bool CheckPart(ByteSource& in, uint64_t size, PartFile& out, std::string& reason, bool payload);

// CheckPart over bytes in memory.
bool DecodePart(const std::vector<uint8_t>& bytes, PartFile& out, std::string& reason,
                bool withPayload = true);

// Writes a part file as every save is written (model/atomicfile); false with the
// reason.
bool WritePartFile(const std::string& path, const PartFile& part, std::string& reason);
// Opens and checks one (CheckPart); false with the reason.
bool ReadPartFile(const std::string& path, PartFile& out, std::string& reason,
                  bool withPayload = true);

// The kinds' settings and payloads are written with ByteWriter and read with
// ByteReader (model/bytes.h).
