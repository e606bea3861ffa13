#include "tools/cli/parts.h"

#include <QCryptographicHash>
#include <QImage>
#include <algorithm>
#include <cstring>
#include <map>

#include "formula/formel.h"
#include "model/bytes.h"
#include "model/extern.h"
#include "model/files.h"
#include "platform/imagedc.h"
#include "tools/cli/density.h"
#include "tools/cli/densitypart.h"
#include "tools/cli/input.h"
#include "tools/cli/lyapmap.h"
#include "tools/cli/options.h"
#include "tools/cli/output.h"
#include "tools/cli/progress.h"
#include "tools/cli/session.h"
#include "tools/cli/threads.h"
#include "view/3d.h"
#include "view/columnpixels.h"
#include "engine/sweep.h"
#include "view/viewstate.h"

namespace {

size_t MaskBytes(uint16_t rows) { return (size_t(rows) + 7) / 8; }

// Collects what the sweep draws into one band of columns as bit masks: per column
// MaskBytes(rows) bytes, row y in bit y % 8 of byte y / 8. Clipped as a picture
// of the window clips. The sweep only sets pixels in its colour; anything else
// (a line, a text, another colour) cannot be merged and is noted.
class BandMaskDC final : public DC {
 public:
  BandMaskDC(int first, int columns, uint16_t rows)
      : first_(first), columns_(columns), rows_(rows), bytes_(MaskBytes(rows)),
        mask_(size_t(columns) * bytes_, 0) {}

  void SetPixel(int x, int y, COLORREF color) override {
    if (color != kBifuColor) foreign_ = true;
    if (x < first_ || x >= first_ + columns_ || y < 0 || y >= rows_) return;
    mask_[size_t(x - first_) * bytes_ + size_t(y) / 8] |= uint8_t(1u << (y % 8));
  }
  COLORREF SelectPen(COLORREF color) override {
    const COLORREF old = pen_;
    pen_ = color;
    return old;
  }
  void MoveTo(int, int) override {}
  void LineTo(int, int) override { foreign_ = true; }
  void TextOut(int, int, const char*) override { foreign_ = true; }
  int SetROP2(int mode) override {
    const int old = rop_;
    rop_ = mode;
    return old;
  }
  void FillWhite() override { std::fill(mask_.begin(), mask_.end(), uint8_t(0)); }
  bool HasColumnWrites() const override { return true; }
  void SetColumnPixels(int x, const uint8_t* mask, int rows, COLORREF color) override {
    for (int y = 0; y < rows; ++y)
      if (mask[y]) SetPixel(x, y, color);
  }

  bool foreign() const { return foreign_; }
  std::vector<uint8_t>& mask() { return mask_; }

 private:
  int first_, columns_;
  uint16_t rows_;
  size_t bytes_;
  std::vector<uint8_t> mask_;
  COLORREF pen_ = kBlack;
  int rop_ = R2_COPYPEN;
  bool foreign_ = false;
};

void HashBytes(QCryptographicHash& h, const std::vector<uint8_t>& bytes) {
  h.addData(QByteArrayView(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
}

// The payload a part of this kind and share must have, when its length tells
// (kExact); kUnsized for counts, which their decoder checks; kUnknown for a kind
// that no merge here draws.
enum class Payload { kExact, kUnsized, kUnknown };
Payload ExpectedPayload(const PartFile& p, uint64_t& bytes) {
  switch (p.kind) {
    case PartKind::kBifurcation:
      bytes = ShareOf(p.width, p.part, p.parts).size() * MaskBytes(p.height);
      return Payload::kExact;
    case PartKind::kDensity:
      return Payload::kUnsized;
    case PartKind::kSearch:
      return Payload::kUnsized;
    case PartKind::kLyapunovMap:
      bytes = ShareOf(p.width, p.part, p.parts).size() * p.height * sizeof(double);
      return Payload::kExact;
    default:
      return Payload::kUnknown;
  }
}

}  // namespace

bool ParsePart(const std::string& text, PartSpec& out) {
  const size_t slash = text.find('/');
  if (slash == std::string::npos) return false;
  uint64_t i = 0, n = 0;
  if (!ParseCount(text.substr(0, slash), 0, kMaxParts - 1, i) ||
      !ParseCount(text.substr(slash + 1), 1, kMaxParts, n) || i >= n)
    return false;
  out.given = true;
  out.part = uint32_t(i);
  out.parts = uint32_t(n);
  return true;
}

QCommandLineOption PartOption(const char* description) {
  return {QStringLiteral("part"), QString::fromLatin1(description), QStringLiteral("I/N")};
}

int ReadPartOption(const CommandLine& line, PartSpec& out) {
  out = PartSpec{};
  if (line.isSet("part") && !ParsePart(line.value("part"), out))
    return line.usage("bad --part '%s' (I/N: part I from 0 of N parts, N from 1 to %u)",
                      line.value("part").c_str(), kMaxParts);
  return kExitOk;
}

int CheckPartOut(const CommandLine& line) {
  if (!line.isSet("out") || line.value("out").empty() || line.value("out") == "-")
    return line.usage("--part needs --out FILE.tvp (the partial file for merge)");
  if (NamesAPicture(line.value("out")))
    return line.usage("--part writes a partial file, not a picture: name it .tvp");
  return kExitOk;
}

JobHash ViewJobHash(PartKind kind, const ViewState& v, const std::vector<uint8_t>& options) {
  // The job is what the .spz would store of the attractor and this view, plus what
  // the file does not hold: the picture's size, the settings' iteration count and
  // the command's options.
  std::vector<uint8_t> bytes;
  ByteWriter w(bytes);
  w.u16(uint16_t(kind));
  w.u16(v.widthpix);
  w.u16(v.heightpix);
  w.f64(dIteration);
  const attraktor& a = Attractor[v.wAttr];
  WriteSpzAttractor(w, a);
  WriteSpzView(w, v, a.repr[v.wWin]);
  w.u32(uint32_t(options.size()));
  w.raw(options.data(), options.size());
  return HashJob(kind, bytes);
}

JobHash HashJob(PartKind kind, const std::vector<uint8_t>& bytes) {
  QCryptographicHash h(QCryptographicHash::Sha256);
  const uint8_t k[2] = {uint8_t(uint16_t(kind)), uint8_t(uint16_t(kind) >> 8)};
  h.addData(QByteArrayView(reinterpret_cast<const char*>(k), 2));
  HashBytes(h, bytes);
  const QByteArray digest = h.result();
  JobHash out{};
  std::memcpy(out.data(), digest.constData(), std::min(out.size(), size_t(digest.size())));
  return out;
}

bool ComputeBifurcationBand(ViewState& v, const PartSpec& split, Progress& progress,
                            PartFile& out) {
  const Share band = ShareOf(v.widthpix, split.part, split.parts);
  BandMaskDC dc(int(band.begin), int(band.size()), v.heightpix);
  if (!StartRun(v, dc)) return false;
  v.wProgress = uint16_t(band.begin);
  const bool whole =
      DrawSweepBand(v, dc, uint16_t(band.end), CliThreads(), [&](unsigned done) {
        progress.update(done - band.begin, band.size());
        return progress.interrupted();
      });
  StopRun(v);
  if (!whole) return false;
  if (dc.foreign()) {
    // Only a change to the sweep's drawing could do this; a part must not guess.
    Error("the sweep drew what a partial file cannot hold; render it in one process");
    return false;
  }
  out.kind = PartKind::kBifurcation;
  out.width = v.widthpix;
  out.height = v.heightpix;
  out.part = split.part;
  out.parts = split.parts;
  out.settings.clear();
  out.payload = std::move(dc.mask());
  return true;
}

int RenderPart(ViewState& v, const PartSpec& split, const DensityOptions& density,
               const std::string& out, size_t k) {
  if (!density.on && v.wType != kViewBifurcation) {
    Error("view %zu is a %s view; --part splits bifurcation views (bands of columns) and "
          "density renders (shares of the orbits)", k, TypeKey(v.wType));
    return kExitUsage;
  }
  PartFile part;
  bool done;
  {
    Progress progress("view " + std::to_string(k) + " part " + std::to_string(split.part) + "/" +
                      std::to_string(split.parts));
    if (density.on) {
      done = ComputeDensityShare(v, split, density, progress, part);
    } else {
      // Hashed before the run: a run moves the swept constant and the point.
      part.job = ViewJobHash(PartKind::kBifurcation, v, {});
      done = ComputeBifurcationBand(v, split, progress, part);
    }
    if (!done && progress.interrupted()) {
      Error("interrupted; nothing written for part %u of view %zu", split.part, k);
      return kExitInterrupted;
    }
  }
  if (!done) {
    if (!density.on) Error("view %zu could not start", k);
    return kExitBadInput;
  }
  std::string reason;
  if (!WritePartFile(out, part, reason)) {
    FileError(out, "cannot write: %s", reason.c_str());
    return kExitBadInput;
  }
  return kExitOk;
}

std::string CheckPartsBelongTogether(std::vector<PartFile>& parts, std::vector<std::string>& names) {
  if (parts.empty()) return "no part given";
  const PartFile& ref = parts[0];
  for (size_t i = 1; i < parts.size(); ++i) {
    const PartFile& p = parts[i];
    const std::string other = names[i] + " is not of the job of " + names[0];
    if (p.kind != ref.kind)
      return other + " (a " + PartKindName(p.kind) + " part, not a " + PartKindName(ref.kind) + " part)";
    if (p.parts != ref.parts)
      return other + " (part of " + std::to_string(p.parts) + ", not of " +
             std::to_string(ref.parts) + ")";
    if (p.width != ref.width || p.height != ref.height)
      return other + " (size " + std::to_string(p.width) + "x" + std::to_string(p.height) +
             ", not " + std::to_string(ref.width) + "x" + std::to_string(ref.height) + ")";
    if (p.job != ref.job || p.settings != ref.settings)
      return other + " (another file, view or options)";
  }
  std::map<uint32_t, size_t> seen;
  for (size_t i = 0; i < parts.size(); ++i) {
    const auto [at, fresh] = seen.emplace(parts[i].part, i);
    if (!fresh)
      return "part " + std::to_string(parts[i].part) + " of " + std::to_string(ref.parts) +
             " is given twice: " + names[at->second] + " and " + names[i];
  }
  if (seen.size() != ref.parts) {
    std::string missing;
    int listed = 0;
    for (uint32_t k = 0; k < ref.parts && listed < 10; ++k)
      if (!seen.count(k)) missing += (listed++ ? ", " : "") + std::to_string(k);
    const size_t absent = ref.parts - seen.size();
    if (absent > size_t(listed)) missing += ", ...";
    return std::to_string(absent) + " of " + std::to_string(ref.parts) +
           (absent == 1 ? " parts is missing: " : " parts are missing: ") + missing;
  }
  std::vector<PartFile> ordered(parts.size());
  std::vector<std::string> orderedNames(parts.size());
  for (const auto& [k, i] : seen) {
    ordered[k] = std::move(parts[i]);
    orderedNames[k] = std::move(names[i]);
  }
  parts = std::move(ordered);
  names = std::move(orderedNames);
  for (size_t k = 0; k < parts.size(); ++k) {
    uint64_t expected = 0;
    const Payload payload = ExpectedPayload(parts[k], expected);
    if (payload == Payload::kUnknown)
      return names[k] + ": " + PartKindName(parts[k].kind) +
             " parts are not merged by this tarvol-cli";
    if (payload == Payload::kExact && parts[k].payloadBytes != expected)
      return names[k] + ": damaged part file: " + std::to_string(parts[k].payloadBytes) +
             " bytes of data where its share has " + std::to_string(expected);
  }
  return {};
}

bool ReloadPart(const std::string& name, const PartFile& header, PartFile& out,
                std::string& reason) {
  if (!ReadPartFile(name, out, reason)) {
    reason = name + ": " + reason;
    return false;
  }
  if (out.kind != header.kind || out.width != header.width || out.height != header.height ||
      out.part != header.part || out.parts != header.parts || out.job != header.job ||
      out.settings != header.settings || out.payloadBytes != header.payloadBytes) {
    reason = name + ": changed while it was merged";
    return false;
  }
  return true;
}

bool MergedPicture(const std::vector<PartFile>& parts, const std::vector<std::string>& names,
                   QImage& image, std::string& reason) {
  const PartFile& ref = parts.at(0);
  image = QImage(ref.width, ref.height, QImage::Format_RGB32);
  if (image.isNull()) {
    reason = "cannot make a picture of " + std::to_string(ref.width) + "x" +
             std::to_string(ref.height) + " pixels";
    return false;
  }
  image.fill(Qt::white);
  ImageDC dc(image);
  switch (ref.kind) {
    case PartKind::kBifurcation: {
      const size_t bytes = MaskBytes(ref.height);
      std::vector<uint8_t> rows(ref.height);
      for (size_t k = 0; k < parts.size(); ++k) {
        PartFile p;
        if (!ReloadPart(names[k], parts[k], p, reason)) return false;
        const Share band = ShareOf(p.width, p.part, p.parts);
        for (uint64_t c = 0; c < band.size(); ++c) {
          const uint8_t* mask = p.payload.data() + c * bytes;
          for (uint16_t y = 0; y < ref.height; ++y) rows[y] = (mask[y / 8] >> (y % 8)) & 1;
          dc.SetColumnPixels(int(band.begin + c), rows.data(), ref.height, kBifuColor);
        }
      }
      return true;
    }
    case PartKind::kDensity:
      return MergedDensityPicture(parts, names, image, reason);
    case PartKind::kLyapunovMap: {
      // Column-major bands in order are the whole map's values in order.
      std::vector<double> values;
      values.reserve(size_t(ref.width) * ref.height);
      for (size_t k = 0; k < parts.size(); ++k) {
        PartFile p;
        if (!ReloadPart(names[k], parts[k], p, reason)) return false;
        ByteReader r(p.payload.data(), p.payload.size());
        while (r.remaining() > 0) values.push_back(r.f64());
      }
      return LyapunovMapImage(values, ref.width, ref.height, image, reason);
    }
    default:
      reason = std::string(PartKindName(ref.kind)) + " parts are not merged by this tarvol-cli";
      return false;
  }
}

bool NamesAPicture(const std::string& path) {
  // A name with an extension that render would write a picture under.
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  const bool extension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return extension && !ImageFormatFor(path).isEmpty();
}
