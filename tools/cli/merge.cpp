// tarvol-cli merge: the picture of a job split with --part, from its partial files.
#include <sys/stat.h>

#include <QImage>

#include "tools/cli/commands.h"
#include "tools/cli/options.h"
#include "tools/cli/output.h"
#include "tools/cli/partkinds.h"
#include "tools/cli/parts.h"
#include "tools/cli/search.h"
#include "tools/cli/session.h"
#include "tools/cli/tvp.h"

namespace {

// Accepts one or more part files with no upper bound (minArgs 1, maxArgs -1). Whether they make up
// one whole job is settled only once their headers are read. --out is an ordinary option to the
// parser, so RunMerge itself has to insist on it.
CommandSyntax Syntax() {
  return {
      "merge",
      "PART.tvp... --out FILE|DIR",
      "Makes the picture of a job that was split with --part I/N from its partial\n"
      "files: the bands put side by side, the counts summed. The picture is byte for\n"
      "byte the one the job draws in one process. The parts of a search make its\n"
      "hits in the folder --out, exactly those of the whole search.",
      "The parts must be every part of one job, each once, in any order: the same\n"
      "file, view, size and options, and the same N; anything else is refused and\n"
      "nothing is written. The picture's format follows the extension of --out, as\n"
      "with render; --out - writes PNG to standard output. A part file is never\n"
      "written over.\n"
      "\n"
      "A part must be a regular file; its header is checked against its data and\n"
      "the render's limits before anything is made. A search's merge judges every\n"
      "hit again before it writes the first; interrupted (Ctrl+C, SIGTERM or\n"
      "SIGHUP), it keeps the hits written so far, each whole.\n"
      "\n"
      "Exit status: 0 written, 1 a damaged, missing or foreign part or a failed\n"
      "write, 2 bad usage, 130 interrupted.\n",
      {{QStringLiteral("out"),
        QStringLiteral("The picture (- for standard output), or a search's folder."),
        QStringLiteral("FILE")}},
      {},
      1,
      -1,
      QStringLiteral("PART.tvp"),
      QStringLiteral("The partial files, one for each part."),
  };
}

}  // namespace

// Works in two passes over the files: first each header is checked and kept in parts, then
// FeedParts reopens them for the data. Nothing is created at --out until every part has passed the
// first pass, so a refusal there leaves no half-made result.
int RunMerge(const std::vector<std::string>& args) {
  const CommandSyntax syntax = Syntax();
  CommandLine line(syntax);
  if (int e = line.parse(args)) return e;
  if (line.helpShown()) return kExitOk;
  // "--out=" counts as set but has an empty value, so both tests are needed.
  if (!line.isSet("out") || line.value("out").empty())
    return line.usage("--out FILE is needed (the picture)");
  const std::string out = line.value("out");

  std::vector<std::string> names = line.positional();
  // parts[i] describes names[i] throughout; the opener below relies on the two sharing one index.
  std::vector<PartFile> parts(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    Input in;  // only its identity: a part is never written over
    // If stat fails or the name is no regular file, in keeps no identity, and the complaint about
    // the file is left to the checks below.
    struct stat st {};
    if (::stat(names[i].c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      in.known = true;
      in.device = st.st_dev;
      in.inode = st.st_ino;
    }
    // Compared by device and inode, not by name, so another spelling of the path or a hard link to
    // a part is caught too.
    if (IsInputFile(in, out)) {
      FileError(out, "is one of the parts; it is not written over");
      return kExitUsage;
    }
    // The headers first, every part checked whole but its data not kept; the data
    // comes one part at a time when the picture is made.
    std::string reason;
    PartFileSource file;
    if (!file.open(names[i], reason) || !CheckPart(file, file.size(), parts[i], reason, false)) {
      FileError(names[i], "%s", reason.c_str());
      return kExitBadInput;
    }
    // The first part tells whether --out is a picture (or a search's folder).
    const PartKindInfo* kind = FindPartKind(parts[0].kind);
    // Runs once, as soon as the first header is known, so a bad extension is reported before the
    // remaining parts are read.
    if (i == 0 && kind && kind->picture)
      if (int e = RefuseUnknownPictureFormat(line, out)) return e;
  }
  const std::string refusal = CheckPartsBelongTogether(parts, names);
  if (!refusal.empty()) {
    Error("%s; nothing written", refusal.c_str());
    return kExitBadInput;
  }
  const PartKindInfo& kind = *FindPartKind(parts[0].kind);
  std::string reason;
  // A null result means failure, with the cause in reason; it is tested together with FeedParts
  // below, where the || keeps a null merge from being dereferenced.
  const std::unique_ptr<PartMerge> merge = kind.merge(parts[0], reason);
  // Opens part k anew at each call and hands ownership to the caller; null with why filled means
  // it could not be opened. It holds names by reference, so it must not outlive this function.
  const PartOpener open = [&](size_t k, uint64_t& size, std::string& why) {
    auto file = std::make_unique<PartFileSource>();
    if (!file->open(names[k], why)) return std::unique_ptr<ByteSource>();
    size = file->size();
    return std::unique_ptr<ByteSource>(std::move(file));
  };
  if (!merge || !FeedParts(parts, names, open, *merge, reason)) {
    Error("%s; nothing written", reason.c_str());
    return kExitBadInput;
  }
  // A search's parts make hits in a folder, not a picture.
  if (!kind.picture) return MergeSearchParts(parts, merge->hits(), out);
  // A null image means that Qt could not make one of this size.
  QImage image(parts[0].width, parts[0].height, QImage::Format_RGB32);
  if (image.isNull()) {
    Error("%s; nothing written", NoPictureReason(parts[0].width, parts[0].height).c_str());
    return kExitBadInput;
  }
  // draw takes the row stride in pixels: at width 640 a row is 2560 bytes, and 2560 / 4 = 640.
  if (!merge->draw(reinterpret_cast<uint32_t*>(image.bits()), size_t(image.bytesPerLine()) / 4,
                   reason)) {
    Error("%s; nothing written", reason.c_str());
    return kExitBadInput;
  }
  // The help promises the very bytes of the one-process picture, so this choice must stay the same
  // as the one made when a job is drawn whole.
  const PngRows rows = kind.kind == PartKind::kDensity ? PngRows::kNone : PngRows::kUp;
  if (!WriteImage(image, out, reason, rows)) {
    FileError(out, "cannot write: %s", reason.c_str());
    return kExitBadInput;
  }
  return kExitOk;
}
