/*
 * Reads and checks the --part and --out options of a split job, and computes the SHA-256 identity
 * that parts of one job share. ViewJobHash serialises a view's job into bytes and hands them to
 * HashJob, which a job without a view can call directly. The option checks return an exit code
 * after printing their message, so a command can stop on any value other than kExitOk.
 */
#include "tools/cli/parts.h"

#include <QCryptographicHash>
#include <algorithm>
#include <cstring>

#include "model/bytes.h"
#include "model/extern.h"
#include "model/files.h"
#include "tools/cli/options.h"
#include "tools/cli/output.h"
#include "tools/cli/session.h"
#include "view/viewstate.h"

namespace {

void HashBytes(QCryptographicHash& h, const std::vector<uint8_t>& bytes) {
  h.addData(QByteArrayView(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
}

}  // namespace

// Splits at the first slash and writes out only once both halves pass, so a rejected text leaves
// the caller's value as it was. "3/8" gives part 3 of 8; "8/8" fails because parts count from 0.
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
  // Resetting first means a command line without --part yields the whole job, part 0 of 1,
  // whatever out held before.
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
  // For other integrators the tolerance is hashed too, so parts run with different tolerances do
  // not match.
  if (bIntegrator != Integrator::kEuler) {
    // Euler's jobs keep the hash they always had.
    w.u8(uint8_t(bIntegrator));
    w.f64(dTolerance);
  }
  const attraktor& a = Attractor[v.wAttr];
  WriteSpzAttractor(w, a);
  WriteSpzView(w, v, a.repr[v.wWin]);
  // The length goes before the option bytes, so the options' extent is itself part of the hash.
  w.u32(uint32_t(options.size()));
  w.raw(options.data(), options.size());
  return HashJob(kind, bytes);
}

JobHash HashJob(PartKind kind, const std::vector<uint8_t>& bytes) {
  QCryptographicHash h(QCryptographicHash::Sha256);
  // The kind is fed low byte first by shifts, so the hash does not depend on the machine's byte
  // order.
  const uint8_t k[2] = {uint8_t(uint16_t(kind)), uint8_t(uint16_t(kind) >> 8)};
  h.addData(QByteArrayView(reinterpret_cast<const char*>(k), 2));
  HashBytes(h, bytes);
  const QByteArray digest = h.result();
  JobHash out{};
  std::memcpy(out.data(), digest.constData(), std::min(out.size(), size_t(digest.size())));
  return out;
}

bool NamesAPicture(const std::string& path) {
  // A name with an extension that render would write a picture under.
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  // A dot counts only after the last slash and not as the name's first character there: "d/.png"
  // has slash 1 and dot 2, so no extension, while "d/a.png" has dot 3 and passes.
  const bool extension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return extension && !ImageFormatFor(path).isEmpty();
}
