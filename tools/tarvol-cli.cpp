// tarvol-cli: the program's model and drawing without windows. It renders the
// views of .spz files to PNG, prints a file's contents as JSON, dumps computed
// points as CSV, makes .spz files and checks formulas. Files are read and written
// by the program's own loader and saver, views are drawn by the program's own
// drawing code, so what comes out is what the program shows.
//
// Exit status: 0 done, 1 a bad file or formula (or a failed write), 2 bad usage.

#include <strings.h>

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QString>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "formula/formel.h"
#include "model/atomicfile.h"
#include "model/extern.h"
#include "model/files.h"
#include "model/formulasort.h"
#include "tools/cli/headless.h"
#include "model/lifecycle.h"
#include "platform/imagedc.h"
#include "view/3d.h"
#include "view/drawing.h"
#include "view/iterate.h"
#include "view/viewstate.h"

namespace {

// Success is zero, so a step that returns a status can be chained as "if (int e = Step()) return
// e;".
enum Exit : int { kExitOk = 0, kExitBadInput = 1, kExitUsage = 2 };

// Window handles of the tool itself. The front end numbers views from 1 upward,
// so these never name a view.
constexpr HWND kFrame = 0xF000;
constexpr HWND kClient = 0xF001;
constexpr HWND kAxisDialog = 0xF002;     // stands for a command dialog with its Axis box
constexpr HWND kFormulaDialog = 0xF003;  // owner of a formula file load

constexpr int kMaxSize = 32767;  // client sizes are 16-bit

// --- Output helpers ------------------------------------------------------------------

void Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The text comes without a line break; the break is added here.
void Error(const char* format, ...) {
  std::fputs("tarvol-cli: ", stderr);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
}

// %.17g gives back the same double when read again.
std::string Number(double d) {
  // The longest result, such as -1.2345678901234567e-308, has 24 characters, so 40 bytes are
  // enough. The decimal point follows LC_NUMERIC, which main sets to "C"; with another locale a
  // comma could end up in the JSON and split CSV fields.
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", d);
  return buf;
}

// A fixed text field of the model: up to size bytes, terminated or not.
std::string Field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// The size test comes first because the offset s.size() - n would wrap for a text shorter than the
// suffix.
bool EndsWithNoCase(const std::string& s, const char* suffix) {
  const size_t n = std::strlen(suffix);
  return s.size() >= n && strncasecmp(s.c_str() + s.size() - n, suffix, n) == 0;
}

// --- The front end -------------------------------------------------------------------

// Headless, with file names from the arguments and messages on stderr. While a
// render asks for the axes it answers as a command dialog whose Axis box is
// checked; that dialog exists only as kAxisDialog in hCentralDlg, and every other
// request to it is a no-op of the headless front end.
class CliFrontend : public HeadlessFrontend {
 public:
  // Set by RenderView together with hCentralDlg, and cleared with it after the run.
  bool axis = false;
  // Code that calls the loader or saver notes this count first. If the call fails and the count
  // has not moved, the user has been told nothing yet, and the caller prints a message of its own.
  int reports = 0;  // message boxes shown so far

  bool isDialogButtonChecked(HWND dialog, int id) override {
    // The box reads as checked only for this dialog and this control, and only while a render
    // wants axes; any other question gets false.
    return axis && dialog == kAxisDialog && id == kCmdAxisBox;
  }
  // The stand-in dialog has no controls, no list and no close to pass on.
  void dialogCommand(HWND dialog, int id) override {
    if (dialog != kAxisDialog) HeadlessFrontend::dialogCommand(dialog, id);
  }
  void setDialogItemText(HWND dialog, int id, const char* text) override {
    if (dialog != kAxisDialog) HeadlessFrontend::setDialogItemText(dialog, id, text);
  }
  void updateCommandDialog(HWND dialog, uint16_t wType, uint16_t wAttr, uint16_t wWin) override {
    if (dialog != kAxisDialog) HeadlessFrontend::updateCommandDialog(dialog, wType, wAttr, wWin);
  }
  void setTitle(HWND window, const char* text) override {
    if (window != kAxisDialog) HeadlessFrontend::setTitle(window, text);
  }

 protected:
  // Counted here and printed by the base class, so a caller can tell whether a failure was already
  // explained.
  void report(const char* text, const char* caption) override {
    ++reports;
    HeadlessFrontend::report(text, caption);
  }
};

// --- Arguments -----------------------------------------------------------------------

struct OptionSpec {
  const char* name;  // without the leading "--"
  bool takesValue;
  // When false, ParseArgs refuses a second use; when true, the values collect in the order given.
  bool repeatable;
};

// What ParseArgs found. A flag such as --axis is stored with an empty string as its value, so
// has() is the test for a flag, while value() serves the options that carry one.
struct Args {
  std::vector<std::string> positional;
  std::map<std::string, std::vector<std::string>> options;

  bool has(const std::string& name) const { return options.count(name) != 0; }
  const std::vector<std::string>& values(const std::string& name) const {
    // An absent option needs something for the reference to point to; this empty list outlives the
    // call.
    static const std::vector<std::string> none;
    auto it = options.find(name);
    return it == options.end() ? none : it->second;
  }
  // The last value given, or null when the option is absent. The pointer leads into options and is
  // good as long as the Args object is unchanged.
  const std::string* value(const std::string& name) const {
    const auto& v = values(name);
    return v.empty() ? nullptr : &v.back();
  }
};

struct Command;
using Runner = int (*)(const Command&, const Args&, CliFrontend&);

// One row of the command table. Dispatch finds it by name, ParseArgs checks the arguments against
// its options and limits, and run gets the row back so that its own Usage messages name the right
// command.
struct Command {
  const char* name;
  const char* help;  // the whole --help text
  std::vector<OptionSpec> options;
  size_t minPositional;
  size_t maxPositional;  // SIZE_MAX: any number
  Runner run;
};

int Usage(const Command& c, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Returns kExitUsage so that a caller can report and leave in one statement, "return Usage(c,
// ...)". The format gets no line break of its own; the hint on the second line follows it.
int Usage(const Command& c, const char* format, ...) {
  std::fprintf(stderr, "tarvol-cli %s: ", c.name);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fprintf(stderr, "\nTry 'tarvol-cli %s --help'.\n", c.name);
  return kExitUsage;
}

// Options are "--name value" or "--name=value"; "--" ends the options. Returns
// kExitOk or kExitUsage (with the message printed).
int ParseArgs(const Command& c, const std::vector<std::string>& argv, Args& out) {
  bool optionsDone = false;
  for (size_t i = 0; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    // A lone "-" and an empty argument count as positional. A positional that begins with a dash,
    // such as "-1", has to come after "--", or it is taken for an unknown option.
    if (optionsDone || arg.size() < 2 || arg[0] != '-') {
      out.positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsDone = true;
      continue;
    }
    if (arg.compare(0, 2, "--") != 0) return Usage(c, "unknown option '%s'", arg.c_str());
    const size_t eq = arg.find('=');
    // In "--size=640x480" the '=' is at 6, so the name is the 4 characters from position 2.
    // Without '=' the name runs to the end.
    const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
    const OptionSpec* option = nullptr;
    for (const OptionSpec& o : c.options)
      if (name == o.name) option = &o;
    if (option == nullptr) return Usage(c, "unknown option '--%s'", name.c_str());
    std::string value;
    if (option->takesValue) {
      if (eq != std::string::npos) {
        // Only the first '=' splits, so "--formula=x=a*x" gives the value "x=a*x".
        value = arg.substr(eq + 1);
      } else if (i + 1 < argv.size()) {
        // The next argument is the value whatever it begins with, so "--start -1,0" works without
        // an '='. Moving i on keeps the value from being read again as an argument.
        value = argv[++i];
      } else {
        return Usage(c, "option '--%s' needs a value", name.c_str());
      }
    } else if (eq != std::string::npos) {
      return Usage(c, "option '--%s' takes no value", name.c_str());
    }
    // Tested before the value is stored, so has() speaks of earlier uses only.
    if (!option->repeatable && out.has(name))
      return Usage(c, "option '--%s' given more than once", name.c_str());
    out.options[name].push_back(value);
  }
  if (out.positional.size() < c.minPositional) return Usage(c, "missing argument");
  // The positional at index maxPositional is the first one too many, and the message names it.
  if (out.positional.size() > c.maxPositional)
    return Usage(c, "unexpected argument '%s'", out.positional[c.maxPositional].c_str());
  return kExitOk;
}

// A whole decimal number in [0, max].
bool ParseCount(const std::string& s, long max, long& out) {
  // Nine digits stay below 2^31, so strtol cannot overflow even where long has 32 bits. The price
  // is that leading zeros count: "0000000001" is refused. Signs and blanks fail the digit test
  // below.
  if (s.empty() || s.size() > 9) return false;
  for (char ch : s)
    if (ch < '0' || ch > '9') return false;
  out = std::strtol(s.c_str(), nullptr, 10);
  // out is written even when the number exceeds max, so it means something only after true.
  return out <= max;
}

// A whole real number as strtod reads it.
bool ParseReal(const std::string& s, double& out) {
  // strtod would skip leading white space, so " 1" has to be refused here; an empty string would
  // otherwise pass the end test below with nothing read.
  if (s.empty() || std::isspace(static_cast<unsigned char>(s[0]))) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtod(s.c_str(), &end);
  // strtod stops at the first character it cannot use. Anything left over, as in "1.5x", makes the
  // argument bad.
  return end == s.c_str() + s.size();
}

// "WxH", each 1..32767.
bool ParseSize(const std::string& s, uint16_t& w, uint16_t& h) {
  // The split is at the first x; in "640x480x2" the rest "480x2" then fails ParseCount's digit
  // test.
  const size_t x = s.find_first_of("xX");
  if (x == std::string::npos) return false;
  long wv = 0, hv = 0;
  if (!ParseCount(s.substr(0, x), kMaxSize, wv) || !ParseCount(s.substr(x + 1), kMaxSize, hv))
    return false;
  if (wv < 1 || hv < 1) return false;
  // Both outputs are written only after all tests, so a bad size leaves the caller's values alone.
  w = uint16_t(wv);
  h = uint16_t(hv);
  return true;
}

// --size into the front end, before a file is loaded: views take their client
// size from it.
int ApplySize(const Command& c, const Args& args, CliFrontend& ui) {
  // The defaults go in first and stay when --size is absent. They are set on every call because
  // the front end passes these numbers to views as they open.
  ui.viewWidth = 640;
  ui.viewHeight = 480;
  if (const std::string* s = args.value("size"))
    if (!ParseSize(*s, ui.viewWidth, ui.viewHeight))
      return Usage(c, "bad size '%s' (WxH, each 1 to %d)", s->c_str(), kMaxSize);
  return kExitOk;
}

// --- Attractors and files --------------------------------------------------------------

void CloseAll() {
  hCentralDlg = 0;
  for (int i = 0; i < kMaxAttractors; ++i)
    if (Attractor[i].bUsed != kSlotFree) CloseAttractor(i);
}

// The first six bytes of a file, empty when it cannot be read.
std::string Magic(const std::string& path, int& err) {
  err = 0;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    err = errno;
    return {};
  }
  char buf[6];
  const size_t n = std::fread(buf, 1, sizeof buf, f);
  std::fclose(f);
  return std::string(buf, n);
}

// Loads a specification file as the frame's Open does, into fresh tables. Returns
// the attractor's index, or -1 after a message.
int LoadSpecification(CliFrontend& ui, const std::string& path) {
  CloseAll();
  int err = 0;
  // The bytes are thrown away; the call is made for err, which lets a missing or unreadable file
  // be reported with the system's reason before the loader runs.
  Magic(path, err);
  if (err != 0) {
    Error("cannot open %s: %s", path.c_str(), std::strerror(err));
    return -1;
  }
  const int before = ui.reports;
  // The loader asks the front end for a file name, and this is the answer. The list is cleared
  // after the call, so that no later request is answered with this path.
  ui.openNames.assign(1, path);
  const uint16_t loaded = LOADFILE(hwndMDIClient, kFileSpecification);
  ui.openNames.clear();
  const int attr = ActAttraktor;
  // The return value alone is not enough: the active index must also lie in the table and name a
  // slot in use before Attractor[attr] may be read.
  if (loaded != 1 || attr < 0 || attr >= kMaxAttractors || Attractor[attr].bUsed != kSlotInUse) {
    if (ui.reports == before) Error("cannot load %s", path.c_str());
    CloseAll();
    return -1;
  }
  const attraktor& a = Attractor[attr];
  // The engines rely on these; a loader that let them through must not crash us.
  if (a.wDimension < 1 || a.wDimension > kMaxFormulas || a.wNumStart >= kMaxStarts) {
    Error("%s: damaged attractor (%u formulas, %u start points)", path.c_str(),
          unsigned(a.wDimension), unsigned(a.wNumStart) + 1);
    CloseAll();
    return -1;
  }
  return attr;
}

// The occupied view viewSlots in order: view N of a file is the N-th of them.
std::vector<uint16_t> ViewSlots(int attr) {
  // Occupied slots need not be adjacent: with only slots 0 and 3 in use, view 1 is slot 3. A
  // user's view number therefore has to go through this list before it reaches SlotView.
  std::vector<uint16_t> viewSlots;
  for (uint16_t s = 0; s < kMaxViews; ++s)
    if (Attractor[attr].hWindowHandle[s] != 0 && SlotView(uint16_t(attr), s) != nullptr)
      viewSlots.push_back(s);
  return viewSlots;
}

// --view N, checked against the file. Returns kExitOk with index set, or the exit.
int SelectView(const Command& c, const Args& args, const std::string& path, size_t count,
               long& index) {
  // Stays -1 when --view is absent, and the caller decides what that means: render draws all
  // views, points takes view 0.
  index = -1;
  const std::string* s = args.value("view");
  if (s == nullptr) return kExitOk;
  // The limit only bounds what counts as a number. Beyond it the exit is 2, as for any bad usage;
  // a proper number the file has no view for gives exit 1 below.
  if (!ParseCount(*s, 1000000, index)) return Usage(c, "bad view number '%s'", s->c_str());
  if (size_t(index) >= count) {
    Error("no view %ld in %s", index, path.c_str());
    return kExitBadInput;
  }
  return kExitOk;
}

// Ticks after which a run that has not ended never will (the Cube mode, say): a
// run of N points takes at most N + 1 ticks, a sweep width + 1.
uint64_t TickLimit(const ViewState& v) {
  // The count is widened to 64 bits before the addition, so the largest 32-bit number of points
  // does not wrap to a tiny limit. A 640 pixel sweep gets 642 ticks, one more than the 641 it can
  // need.
  return v.wType == kViewBifurcation ? uint64_t(v.widthpix) + 2 : uint64_t(v.dwNumPoints) + 2;
}

// For the three known types these are also the words that make takes for --view.
const char* TypeKey(uint16_t wType) {
  switch (wType) {
    case kViewBifurcation:
      return "bifurcation";
    case kView2D:
      return "2d";
    case kView3D:
      return "3d";
    default:
      return "unknown";
  }
}

// --- render ----------------------------------------------------------------------------

const char kRenderHelp[] =
    "Usage: tarvol-cli render FILE.spz [--view N] [--size WxH] [--axis] [--out FILE.png]\n"
    "\n"
    "Runs a view of the attractor to its end, exactly as an uninterrupted run in a\n"
    "window of the given size draws it, and writes the picture as an 8-bit RGB PNG.\n"
    "\n"
    "  --view N      the view to draw, numbered from 0 in file order; without it\n"
    "                every view is drawn, each to its own file with \"-N\" before \".png\"\n"
    "  --size WxH    the window's client size, each 1 to 32767 (default 640x480)\n"
    "  --axis        draw the axes of 3D views (as with the Axis box checked)\n"
    "  --out FILE    the picture (default: FILE.spz with .spz replaced by .png)\n"
    "\n"
    "Exit status: 0 written, 1 bad file or failed write, 2 bad usage.\n";

// The number goes before the ending, whose case is kept: view 2 of "a.PNG" becomes "a-2.PNG". A
// name without .png gets it at the end, so "pic" becomes "pic-2". Without suffix the name is used
// as given.
std::string RenderTarget(const std::string& out, long index, bool suffix) {
  if (!suffix) return out;
  const std::string n = "-" + std::to_string(index);
  if (EndsWithNoCase(out, ".png"))
    return out.substr(0, out.size() - 4) + n + out.substr(out.size() - 4);
  return out + n;
}

// An 8-bit RGB PNG, written beside the target and renamed over it when complete,
// so a failed write leaves an older picture as it was.
bool WritePng(const QImage& image, const std::string& target) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  // The picture is encoded in memory first, so an encoder failure does not touch the disk. RGB888
  // has no fourth byte, which gives a PNG without alpha.
  if (!image.convertToFormat(QImage::Format_RGB888).save(&buffer, "PNG")) {
    // The encoder need not set errno, but RenderView prints strerror(errno) for any failure, so a
    // definite value is put there.
    errno = EINVAL;
    return false;
  }
  const auto* data = reinterpret_cast<const uint8_t*>(png.constData());
  return ReplaceFileAtomically(target, std::span(data, size_t(png.size())));
}

// Draws one view from start to end into an image of the view's own size and writes it. The
// attractor must be freshly loaded, since the run changes it. A PNG is written only if the run
// started; one that had to be cut off at the limit is still written and counts as success.
int RenderView(CliFrontend& ui, int attr, uint16_t slot, long index, bool axis,
               const std::string& target) {
  ViewState* v = SlotView(uint16_t(attr), slot);
  if (v == nullptr) return kExitBadInput;
  QImage image(v->widthpix, v->heightpix, QImage::Format_RGB32);
  // QImage reports a size it cannot allocate as a null image and does not throw, so this is the
  // only sign of it.
  if (image.isNull()) {
    Error("cannot make a picture of %ux%u pixels", unsigned(v->widthpix), unsigned(v->heightpix));
    return kExitBadInput;
  }
  // A new QImage holds undefined pixels.
  image.fill(Qt::white);

  ui.axis = axis;
  // In place before StartRun, because the drawing asks this dialog for its Axis box while the run
  // goes on.
  hCentralDlg = axis ? kAxisDialog : 0;
  bool started = false;
  {
    // The block ends this context before the first tick makes its own, so two of them are not open
    // on the image at once.
    ImageDC dc(image);
    started = StartRun(*v, dc);
  }
  bool ended = false;
  uint64_t ticks = 0;
  if (started) {
    // The bound keeps a mode that does not end from holding the command forever; ticks counts up
    // to it and appears in the note below.
    const uint64_t limit = TickLimit(*v);
    while (ticks < limit) {
      ImageDC dc(image);  // every tick draws on a fresh device context
      ++ticks;
      if ((ended = DrawTick(*v, dc))) break;
    }
    // Reached whether the run ended or was cut off, but skipped when StartRun failed, as there is
    // then no run to stop.
    StopRun(*v);
  }
  hCentralDlg = 0;
  ui.axis = false;

  if (!started) {
    Error("view %ld could not start", index);
    return kExitBadInput;
  }
  if (!ended)
    std::fprintf(stderr,
                 "tarvol-cli: note: view %ld (mode %u) does not end by itself; "
                 "stopped after %llu ticks\n",
                 index, unsigned(v->wMode), static_cast<unsigned long long>(ticks));
  if (!WritePng(image, target)) {
    Error("cannot write %s: %s", target.c_str(), std::strerror(errno));
    return kExitBadInput;
  }
  return kExitOk;
}

// Loads the file, settles which views to draw, then draws them in order. It stops at the first
// view that fails, and pictures already written stay. The size is applied before the load because
// views take it from the front end as they are made.
int RunRender(const Command& c, const Args& args, CliFrontend& ui) {
  if (int e = ApplySize(c, args, ui)) return e;
  const std::string& path = args.positional[0];
  std::string out;
  if (const std::string* o = args.value("out")) {
    if (o->empty()) return Usage(c, "empty --out");
    out = *o;
  } else {
    // "a.spz" becomes "a.png", while a name with another ending keeps it: "a.dat" becomes
    // "a.dat.png". A picture thus does not take the input's own name.
    out = (EndsWithNoCase(path, ".spz") ? path.substr(0, path.size() - 4) : path) + ".png";
  }

  int attr = LoadSpecification(ui, path);
  if (attr < 0) return kExitBadInput;
  const size_t count = ViewSlots(attr).size();
  long index = -1;
  // Before the empty test, so that "--view 0" on a file without views is answered with that
  // number, and a plain render with the general message.
  if (int e = SelectView(c, args, path, count, index)) return e;
  if (count == 0) {
    Error("no view in %s", path.c_str());
    return kExitBadInput;
  }

  const bool all = index < 0;
  // Both ends are inclusive: a file of 3 views gives 0 to 2, and "--view 1" gives 1 to 1.
  const long first = all ? 0 : index, last = all ? long(count) - 1 : index;
  for (long k = first; k <= last; ++k) {
    // Each view is drawn as just after loading: a run leaves its marks on the
    // attractor (a swept constant, the orbits), so the file is read again.
    if (k != first && (attr = LoadSpecification(ui, path)) < 0) return kExitBadInput;
    // Looked up again after each load, because the attractor index and the slots belong to the
    // tables just filled. The test below covers a file that changed on disk and now has fewer
    // views.
    const std::vector<uint16_t> viewSlots = ViewSlots(attr);
    if (size_t(k) >= viewSlots.size()) return kExitBadInput;
    if (int e = RenderView(ui, attr, viewSlots[size_t(k)], k, args.has("axis"),
                           RenderTarget(out, k, all)))
      return e;
  }
  return kExitOk;
}

// --- info ------------------------------------------------------------------------------

const char kInfoHelp[] =
    "Usage: tarvol-cli info FILE.spz|FILE.for\n"
    "\n"
    "Prints the contents of a specification or formula file as one JSON object.\n"
    "  .spz: name, dimension, formulas, constants (letter: value), variables,\n"
    "        starts, actStart, actWindow, views (type, coor, con, uf, points, mode,\n"
    "        region, and for 3D views three: matrix, pmatrix, trans, zoom, angles)\n"
    "  .for: format (\"WINFOR\" or \"TRVFOR\") and formulas\n"
    "Numbers are written with 17 significant digits, numbers that are not finite as\n"
    "null; bytes above 127 in texts are taken as Latin-1.\n"
    "\n"
    "Exit status: 0 printed, 1 bad file, 2 bad usage.\n";

// A JSON value, enough for what info prints.
struct Json {
  // The default is null, so a plain Json() prints as null; ViewJson uses that for a missing
  // constant.
  enum Kind { kNull, kInt, kReal, kString, kArray, kObject } kind = kNull;
  long long i = 0;
  double d = 0;
  std::string s;
  std::vector<Json> items;        // array elements, or object values
  // set() adds to keys and items together, and WriteJson relies on equal lengths. Arrays leave
  // this empty.
  std::vector<std::string> keys;  // object keys, in order, one per item

  static Json Int(long long v) {
    Json j;
    j.kind = kInt;
    j.i = v;
    return j;
  }
  static Json Real(double v) {
    Json j;
    // JSON has no notation for infinities or NaN, so such a value keeps the default kind and
    // prints as null.
    if (std::isfinite(v)) {
      j.kind = kReal;
      j.d = v;
    }
    return j;
  }
  static Json Str(std::string v) {
    Json j;
    j.kind = kString;
    j.s = std::move(v);
    return j;
  }
  static Json Array() {
    Json j;
    j.kind = kArray;
    return j;
  }
  static Json Object() {
    Json j;
    j.kind = kObject;
    return j;
  }

  // Returns the value itself so that calls can be chained. The result of a chain is an lvalue, so
  // handing it to another add or set copies it.
  Json& add(Json v) {
    items.push_back(std::move(v));
    return *this;
  }
  // Keys are kept in the order of the calls and not checked for duplicates; a key set twice would
  // be printed twice.
  Json& set(const std::string& key, Json v) {
    keys.push_back(key);
    items.push_back(std::move(v));
    return *this;
  }

  // Decides the layout of an array. [1, 2, 3] is flat and goes on one line; the starts are an
  // array of arrays, so each point gets a line of its own.
  bool flat() const {
    if (kind == kArray) {
      for (const Json& j : items)
        if (j.kind == kArray || j.kind == kObject) return false;
      return true;
    }
    return kind != kObject || items.empty();
  }
};

Json Reals(const double* v, size_t n) {
  Json a = Json::Array();
  for (size_t k = 0; k < n; ++k) a.add(Json::Real(v[k]));
  return a;
}

void WriteString(std::string& out, const std::string& s) {
  out += '"';
  // Read as unsigned: with a signed char, bytes above 127 would be negative and the range tests
  // and the escape's digits would be wrong.
  for (unsigned char ch : s) {
    switch (ch) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (ch < 0x20 || ch >= 0x7F) {  // control characters, and single bytes as Latin-1
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(ch));
          out += buf;
        } else {
          out += char(ch);
        }
    }
  }
  out += '"';
}

// Objects one field a line; arrays of plain values on one line.
void WriteJson(std::string& out, const Json& j, int indent) {
  // pad is the indent of the children, two blanks deeper than this value; the closing bracket goes
  // back to indent. The caller has already placed the opening one, so nothing is written before it
  // here.
  const std::string pad(size_t(indent + 2), ' ');
  switch (j.kind) {
    case Json::kNull:
      out += "null";
      break;
    case Json::kInt:
      out += std::to_string(j.i);
      break;
    case Json::kReal:
      out += Number(j.d);
      break;
    case Json::kString:
      WriteString(out, j.s);
      break;
    case Json::kArray:
      out += '[';
      for (size_t k = 0; k < j.items.size(); ++k) {
        if (k) out += j.flat() ? ", " : ",";
        if (!j.flat()) out += "\n" + pad;
        WriteJson(out, j.items[k], indent + 2);
      }
      // An empty array skips this and prints as [].
      if (!j.flat() && !j.items.empty()) out += "\n" + std::string(size_t(indent), ' ');
      out += ']';
      break;
    case Json::kObject:
      out += '{';
      for (size_t k = 0; k < j.items.size(); ++k) {
        out += k ? ",\n" : "\n";
        out += pad;
        WriteString(out, j.keys[k]);
        out += ": ";
        WriteJson(out, j.items[k], indent + 2);
      }
      // The break before the closing brace belongs to the last field, so an object without fields
      // prints as {}.
      if (!j.items.empty()) out += "\n" + std::string(size_t(indent), ' ');
      out += '}';
      break;
  }
}

// The text is built whole and written in one piece. A failed write is not noticed here; main tests
// stdout at the end.
void PrintJson(const Json& j) {
  std::string out;
  WriteJson(out, j, 0);
  out += '\n';
  std::fwrite(out.data(), 1, out.size(), stdout);
}

// Joins two sources for the same slot: the type, coordinates and mode come from the view's state,
// the region and the 3D matrices from the attractor's representation. slot must be the one v was
// taken from.
Json ViewJson(const attraktor& a, const ViewState& v, uint16_t slot) {
  const representation& r = a.repr[slot];
  Json view = Json::Object();
  view.set("type", Json::Str(TypeKey(v.wType)));
  view.set(
      "coor",
      Json::Array().add(Json::Int(v.wCoor1)).add(Json::Int(v.wCoor2)).add(Json::Int(v.wCoor3)));
  // Null when the view names no constant, which would otherwise put a stray character in the
  // output.
  view.set("con",
           v.wCon >= 'a' && v.wCon <= 'z' ? Json::Str(std::string(1, char(v.wCon))) : Json());
  view.set("uf", Json::Int(v.dwUF));
  view.set("points", Json::Int(v.dwNumPoints));
  view.set("mode", Json::Int(v.wMode));
  view.set("region", Json::Object()
                         .set("conMin", Json::Real(r.dConMin))
                         .set("conMax", Json::Real(r.dConMax))
                         .set("varMin", Json::Real(r.dVarMin))
                         .set("varMax", Json::Real(r.dVarMax)));
  // A 3D view without this block is printed without "three", so a reader of the JSON must not
  // count on the key.
  if (v.wType == kView3D && r.lpThree != nullptr) {
    const three& t = *r.lpThree;
    // The three offsets are separate members, and Reals needs them side by side; the same goes for
    // the angles.
    const double trans[3] = {t.transx, t.transy, t.transz};
    const double angles[3] = {t.x, t.y, t.z};
    view.set("three", Json::Object()
                          .set("matrix", Reals(t.Matrix, 16))
                          .set("pmatrix", Reals(t.PMatrix, 16))
                          .set("trans", Reals(trans, 3))
                          .set("zoom", Json::Real(t.zoom))
                          .set("angles", Reals(angles, 3)));
  }
  return view;
}

int InfoSpecification(CliFrontend& ui, const std::string& path) {
  const int attr = LoadSpecification(ui, path);
  if (attr < 0) return kExitBadInput;
  const attraktor& a = Attractor[attr];
  // LoadSpecification has made sure this is 1 to kMaxFormulas, so the loops below stay inside the
  // formula table.
  const size_t dim = a.wDimension;

  Json formulas = Json::Array(), variables = Json::Array(), starts = Json::Array();
  for (size_t i = 0; i < dim; ++i) {
    const std::string f = Field(a.formel[i], kFormulaField);
    formulas.add(Json::Str(f));
    // The variable is the letter a formula begins with: "x=..." gives "x". An empty formula gives
    // an empty string, as substr may start at the very end.
    variables.add(Json::Str(f.substr(0, 1)));
  }
  Json constants = Json::Object();
  if (a.hVarConstList != nullptr) {
    const LPVARCONSTLIST cells = VarConstCells(a.hVarConstList);
    // One cell per letter, a in 0 to z in 25. Letters that are variables or do not occur are
    // marked otherwise and left out.
    for (int k = 0; k < 26; ++k)
      if (cells[k].bExist == kCellConstant)
        constants.set(std::string(1, char('a' + k)), Json::Real(cells[k].dValue));
  }
  // The test is <= because wNumStart is the last index. Points lie kCoords numbers apart whatever
  // the dimension, so point 1 begins at dStart[kCoords], and only its first dim numbers are used.
  for (size_t p = 0; p <= a.wNumStart; ++p) starts.add(Reals(a.dStart + p * kCoords, dim));
  Json views = Json::Array();
  for (uint16_t slot : ViewSlots(attr))
    views.add(ViewJson(a, *SlotView(uint16_t(attr), slot), slot));

  PrintJson(Json::Object()
                .set("name", Json::Str(Field(a.name, kNameField)))
                .set("dimension", Json::Int(a.wDimension))
                .set("formulas", std::move(formulas))
                .set("constants", std::move(constants))
                .set("variables", std::move(variables))
                .set("starts", std::move(starts))
                .set("actStart", Json::Int(a.wActStart))
                .set("actWindow", Json::Int(a.wActWindow))
                .set("views", std::move(views)));
  return kExitOk;
}

// magic is what RunInfo read from the file. It is needed again here because the loader's return
// value does not tell a refused file from a good one.
int InfoFormulas(CliFrontend& ui, const std::string& path, const std::string& magic) {
  const int before = ui.reports;
  ui.openNames.assign(1, path);
  // The owner handle tells this load from one made by the frame, which LoadSpecification passes as
  // hwndMDIClient.
  const uint16_t opened = LOADFILE(kFormulaDialog, kFileFormulas);
  ui.openNames.clear();
  if (opened != 1) {
    if (ui.reports == before) Error("cannot load %s", path.c_str());
    return kExitBadInput;
  }
  // The loader refuses an unknown magic with its message but still reports the
  // file as opened.
  if (magic != "WINFOR" && magic != "TRVFOR") return kExitBadInput;
  Json formulas = Json::Array();
  // The count is held against the table's size as well, so a count that is too large cannot lead
  // past the end.
  for (int k = 0; k < AnzFormel && k < kCollectionSize; ++k)
    formulas.add(Json::Str(Field(AlleFormeln[k], kFormulaField)));
  PrintJson(Json::Object().set("format", Json::Str(magic)).set("formulas", std::move(formulas)));
  return kExitOk;
}

int RunInfo(const Command&, const Args& args, CliFrontend& ui) {
  const std::string& path = args.positional[0];
  int err = 0;
  // Six bytes are enough to tell the two kinds apart, and a file that cannot be opened is reported
  // here once for both.
  const std::string magic = Magic(path, err);
  if (err != 0) {
    Error("cannot open %s: %s", path.c_str(), std::strerror(err));
    return kExitBadInput;
  }
  // The magic decides; a file with neither goes to the loader its name suggests,
  // which refuses it with its own message.
  const bool formulas = magic == "WINFOR" || magic == "TRVFOR" ||
                        (magic != "WINSPZ" && magic != "TRVSPZ" && EndsWithNoCase(path, ".for"));
  // Content goes before the name: a file that begins with WINSPZ is read as a specification even
  // when it is called x.for.
  return formulas ? InfoFormulas(ui, path, magic) : InfoSpecification(ui, path);
}

// --- points ----------------------------------------------------------------------------

const char kPointsHelp[] =
    "Usage: tarvol-cli points FILE.spz [--view N] [--size WxH]\n"
    "\n"
    "Computes a view's run and prints its points as CSV, in the order the view\n"
    "draws them, numbers with 17 significant digits:\n"
    "  2D and 3D views:    step,orbit,c0,c1,... (every coordinate of the point)\n"
    "  bifurcation views:  column,k,value (one column per pixel of the width)\n"
    "\n"
    "  --view N      the view, numbered from 0 in file order (default 0)\n"
    "  --size WxH    the window's client size, each 1 to 32767 (default 640x480)\n"
    "\n"
    "Exit status: 0 printed, 1 bad file, 2 bad usage.\n";

// Runs the same engines as the drawing, but hands each point to a callback that prints it. Output
// starts during the computation, so a long run can be read through a pipe as it goes.
int RunPoints(const Command& c, const Args& args, CliFrontend& ui) {
  if (int e = ApplySize(c, args, ui)) return e;
  const std::string& path = args.positional[0];
  const int attr = LoadSpecification(ui, path);
  if (attr < 0) return kExitBadInput;
  const std::vector<uint16_t> viewSlots = ViewSlots(attr);
  long index = -1;
  if (int e = SelectView(c, args, path, viewSlots.size(), index)) return e;
  // A number from --view has been checked against the count already. Only this default can still
  // point at nothing, which the next test catches.
  if (index < 0) index = 0;
  if (viewSlots.empty()) {
    Error("no view 0 in %s", path.c_str());
    return kExitBadInput;
  }
  ViewState& v = *SlotView(uint16_t(attr), viewSlots[size_t(index)]);
  const uint16_t a = uint16_t(attr);
  const int dim = Attractor[attr].wDimension;

  std::string line;
  // The computation below works on the attractor's data between this call and UnlockAttractor. A
  // return added in between would skip the unlock.
  LockAttractor(a);
  if (v.wType == kViewBifurcation) {
    std::fputs("column,k,value\n", stdout);
    // One row for each value the column yields, so k starts anew with each column. The counter is
    // 16-bit but cannot wrap, as widths end at 32767.
    for (uint16_t kpix = 0; kpix < v.widthpix; ++kpix)
      BifuColumn(a, v, kpix, [&](uint32_t k, double y) {
        line = std::to_string(kpix) + ',' + std::to_string(k) + ',' + Number(y) + '\n';
        std::fputs(line.c_str(), stdout);
      });
  } else {
    line = "step,orbit";
    // A system of two formulas gets the heading "step,orbit,c0,c1".
    for (int i = 0; i < dim; ++i) line += ",c" + std::to_string(i);
    line += '\n';
    std::fputs(line.c_str(), stdout);
    // Set to 0 before the first tick and again after the last, so neither a position left in the
    // view nor the end of this run carries over.
    v.dwActPoint = 0;
    // The same bound as in render; here a run that reaches it just ends, without a note.
    const uint64_t limit = TickLimit(v);
    for (uint64_t tick = 0; tick < limit; ++tick) {
      const bool ended = RunTick(a, v, [&](uint32_t step, uint16_t orbit, const double* p) {
        // p holds one number per formula, and all are printed, also those the view itself does not
        // show. line is shared by all rows so that its storage is reused.
        line = std::to_string(step) + ',' + std::to_string(orbit);
        for (int i = 0; i < dim; ++i) line += ',' + Number(p[i]);
        line += '\n';
        std::fputs(line.c_str(), stdout);
      });
      if (ended) break;
    }
    v.dwActPoint = 0;
  }
  UnlockAttractor(a);
  return kExitOk;
}

// --- make ------------------------------------------------------------------------------

const char kMakeHelp[] =
    "Usage: tarvol-cli make --formula F ... [--const c=V ...] [--start v,v,... ...]\n"
    "                       [--name NAME] [--view bifurcation|2d|3d ...] --out FILE.spz\n"
    "\n"
    "Makes an attractor as the attractor dialog and the Visualize menu do, and saves\n"
    "it with the program's saver.\n"
    "\n"
    "  --formula F   a formula, 1 to 10 of them, all maps (\"x=...\") or all flows\n"
    "                (\"x'=...\"); they are sorted as the attractor dialog sorts them,\n"
    "                and that order is the order of the coordinates\n"
    "  --const c=V   the value of constant c (a letter the formulas use as a constant)\n"
    "  --start v,... start points 0, 1, ... (at most 8): one number per formula, in\n"
    "                the sorted order of the formulas\n"
    "  --name NAME   the attractor's name, at most 19 characters (default \"Attractor: 0\")\n"
    "  --view TYPE   opens a view with its defaults, in turn; the last is the active one.\n"
    "                A bifurcation view sets start value 0.1 when no --start is given\n"
    "  --out FILE    the specification file to write\n"
    "\n"
    "Exit status: 0 written; 1 an invalid formula, mixed maps and flows, a letter that\n"
    "is not a constant, a view the attractor cannot have, or a failed write; 2 bad\n"
    "usage, also more than 10 formulas or 8 start points, a start point with the\n"
    "wrong number of coordinates, or a name that is too long.\n";

// Looks at the second character only, so it works on text from which CHECKFORMULA has removed the
// blanks; "x '=..." as typed would pass for a map.
bool IsFlow(const std::string& f) { return f.size() > 1 && f[1] == '\''; }

// Works in three stages: check the arguments, fill a new attractor, open views and save. Nothing
// is written until the end, so an early return leaves no file. The order within the stages
// matters: start points are counted against the formulas, and constants can be set only once the
// formulas are parsed.
int RunMake(const Command& c, const Args& args, CliFrontend& ui) {
  // Everything about the arguments is checked before the attractor is made.
  std::vector<std::string> formulas = args.values("formula");
  if (formulas.empty()) return Usage(c, "at least one --formula is needed");
  if (formulas.size() > size_t(kMaxFormulas)) return Usage(c, "at most %d formulas", kMaxFormulas);
  const std::string* outArg = args.value("out");
  if (outArg == nullptr || outArg->empty()) return Usage(c, "--out FILE.spz is needed");
  // The field's size includes the terminator, hence >= and not >.
  if (outArg->size() >= size_t(kPathField)) return Usage(c, "the --out path is too long");
  const std::string* name = args.value("name");
  if (name != nullptr && name->size() >= size_t(kNameField))
    return Usage(c, "the name has more than %d characters", kNameField - 1);

  std::vector<std::pair<char, double>> constants;
  for (const std::string& s : args.values("const")) {
    double v = 0;
    // The shortest form is "a=1", three characters. The length is tested first, so the single
    // characters can be read.
    if (s.size() < 3 || s[0] < 'a' || s[0] > 'z' || s[1] != '=' || !ParseReal(s.substr(2), v))
      return Usage(c, "bad --const '%s' (c=V with a letter a to z)", s.c_str());
    constants.emplace_back(s[0], v);
  }

  std::vector<uint16_t> viewTypes;
  for (const std::string& s : args.values("view")) {
    if (strcasecmp(s.c_str(), "bifurcation") == 0)
      viewTypes.push_back(kViewBifurcation);
    else if (strcasecmp(s.c_str(), "2d") == 0)
      viewTypes.push_back(kView2D);
    else if (strcasecmp(s.c_str(), "3d") == 0)
      viewTypes.push_back(kView3D);
    else
      return Usage(c, "bad view type '%s' (bifurcation, 2d or 3d)", s.c_str());
  }

  // The formulas as the dialog's list holds them: checked, without blanks, sorted.
  for (std::string& f : formulas) {
    // The check edits its argument, so it gets a copy, and the message below can quote the formula
    // as the user typed it.
    std::string text = f;
    if (CHECKFORMULA(text.data()) == 0) {
      Error("invalid formula: %s", f.c_str());
      return kExitBadInput;
    }
    // The check shortens the text by moving the terminator, but the string keeps its old length:
    // "x = a" has become "x=a" with size still 5. This cuts it to 3, so that comparison and
    // sorting see no leftovers.
    text.resize(std::strlen(text.c_str()));
    f = text;
  }
  // Comparing with the first is enough: if all agree with it, all are of one kind.
  for (const std::string& f : formulas)
    if (IsFlow(f) != IsFlow(formulas[0])) {
      Error("formulas mix maps and flows: %s and %s", formulas[0].c_str(), f.c_str());
      return kExitBadInput;
    }
  // From here on the index of a formula is the index of its coordinate, so this must come before
  // the formulas are stored and the start points are assigned.
  SortFormulas(formulas);
  const size_t dim = formulas.size();

  std::vector<std::vector<double>> starts;
  for (const std::string& s : args.values("start")) {
    std::vector<double> point;
    size_t pos = 0;
    // Takes one number per turn, and the item after the last comma ends it: "0.1,0.2" gives items
    // at 0 and 4. A trailing or doubled comma makes an empty item, which ParseReal refuses.
    for (;;) {
      const size_t comma = s.find(',', pos);
      double v = 0;
      const std::string item =
          s.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
      if (!ParseReal(item, v))
        return Usage(c, "bad --start '%s' (numbers separated by commas)", s.c_str());
      point.push_back(v);
      if (comma == std::string::npos) break;
      pos = comma + 1;
    }
    // Can be tested only now that the formulas are known to be good, so an invalid formula is
    // reported before a bad start point.
    if (point.size() != dim)
      return Usage(c, "--start '%s' has %zu coordinates; the %zu formulas need %zu", s.c_str(),
                   point.size(), dim, dim);
    starts.push_back(std::move(point));
  }
  if (starts.size() > size_t(kMaxStarts)) return Usage(c, "at most %d start points", kMaxStarts);

  // The attractor dialog's OK.
  CloseAll();
  if (NewAttractor(1) == 0) return kExitBadInput;
  const uint16_t attr = uint16_t(ActAttraktor);
  attraktor& a = Attractor[attr];
  for (size_t i = 0; i < dim; ++i)
    std::snprintf(a.formel[i], kFormulaField, "%s", formulas[i].c_str());
  a.wDimension = uint16_t(dim);
  // Needs the formulas and wDimension in place, and must run before the cells are read below: it
  // sorts the letters into variables and constants.
  ReparseFormulas(attr);

  const LPVARCONSTLIST cells = VarConstCells(a.hVarConstList);
  for (const auto& [letter, value] : constants) {
    // The letter gives the cell, c being cell 2. A variable or a letter the formulas do not use is
    // refused, as a value set there would have no effect.
    if (cells[letter - 'a'].bExist != kCellConstant) {
      Error("%c is not a constant of the formulas", letter);
      return kExitBadInput;
    }
    SETVALUE(a.hVarConstList, letter, value);
  }
  // Rows are kCoords apart whatever the dimension, the layout info reads back.
  for (size_t p = 0; p < starts.size(); ++p)
    for (size_t i = 0; i < dim; ++i) a.dStart[p * kCoords + i] = starts[p][i];
  // The index of the last point: three --start options give 2. Without any, the new attractor's
  // own value stays.
  if (!starts.empty()) a.wNumStart = uint16_t(starts.size() - 1);
  a.wActStart = 0;
  if (name != nullptr) std::snprintf(a.name, sizeof a.name, "%s", name->c_str());

  // The Visualize menu, once per view.
  for (uint16_t type : viewTypes)
    if (NewView(type, starts.empty()) == 0) return kExitBadInput;  // the frame said why
  InitNewAttractor(attr);

  // Save: the path is given, so the saver asks for no name.
  std::vector<char> file(outArg->begin(), outArg->end());
  file.push_back('\0');
  const int before = ui.reports;
  ui.saveNames.assign(1, *outArg);
  const uint16_t saved = SAVEFILE(hwndMDIClient, kFileSpecification, attr, file.data(), 0);
  ui.saveNames.clear();
  // As with loading, a message is added only when the saver showed none.
  if (saved != 1) {
    if (ui.reports == before) Error("cannot write %s", outArg->c_str());
    return kExitBadInput;
  }
  return kExitOk;
}

// --- check -----------------------------------------------------------------------------

const char kCheckHelp[] =
    "Usage: tarvol-cli check FORMULA ...\n"
    "\n"
    "Checks each formula's syntax and prints \"ok: F\" or \"invalid: F\".\n"
    "\n"
    "Exit status: 0 every formula is valid, 1 some formula is invalid, 2 bad usage.\n";

// Goes on after an invalid formula, so one call judges the whole list; a single bad one is enough
// for exit 1.
int RunCheck(const Command&, const Args& args, CliFrontend&) {
  bool allValid = true;
  for (const std::string& f : args.positional) {
    std::string text = f;  // the check removes blanks in place
    const bool valid = CHECKFORMULA(text.data()) != 0;
    allValid = allValid && valid;
    // Prints f and not text, so the line shows the formula exactly as given, blanks included.
    std::printf("%s: %s\n", valid ? "ok" : "invalid", f.c_str());
  }
  return allValid ? kExitOk : kExitBadInput;
}

// --- Commands --------------------------------------------------------------------------

const char kMainHelp[] =
    "Usage: tarvol-cli COMMAND [ARGUMENTS]\n"
    "\n"
    "Commands:\n"
    "  render FILE.spz [--view N] [--size WxH] [--axis] [--out FILE.png]\n"
    "                                   draw views to PNG pictures\n"
    "  info   FILE.spz|FILE.for         print a file's contents as JSON\n"
    "  points FILE.spz [--view N] [--size WxH]\n"
    "                                   print a view's computed points as CSV\n"
    "  make   --formula F ... [--const c=V ...] [--start v,v,... ...]\n"
    "         [--name NAME] [--view bifurcation|2d|3d ...] --out FILE.spz\n"
    "                                   make a specification file\n"
    "  check  FORMULA ...               check formulas\n"
    "\n"
    "'tarvol-cli COMMAND --help' describes a command.\n"
    "Exit status: 0 done, 1 bad file or formula, 2 bad usage.\n";

// Built on the first call and kept for the whole run, so Dispatch may hold a pointer into it. The
// three values of an option are its name, whether it takes a value and whether it may repeat. A
// new command needs a row here and a line in kMainHelp.
const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      {"render",
       kRenderHelp,
       {{"view", true, false}, {"size", true, false}, {"axis", false, false}, {"out", true, false}},
       1,
       1,
       RunRender},
      {"info", kInfoHelp, {}, 1, 1, RunInfo},
      {"points", kPointsHelp, {{"view", true, false}, {"size", true, false}}, 1, 1, RunPoints},
      {"make",
       kMakeHelp,
       {{"formula", true, true},
        {"const", true, true},
        {"start", true, true},
        {"name", true, false},
        {"view", true, true},
        {"out", true, false}},
       0,
       0,
       RunMake},
      {"check", kCheckHelp, {}, 1, SIZE_MAX, RunCheck},
  };
  return commands;
}

// Takes the command's name off the front, answers --help, and hands the rest to ParseArgs and the
// command's runner. The runner's status becomes the exit status.
int Dispatch(const std::vector<std::string>& argv, CliFrontend& ui) {
  if (argv.empty()) {
    // Help that was not asked for goes to stderr with a usage error, so a script reading stdout
    // does not mistake it for results; asked for below, it goes to stdout with exit 0.
    std::fputs(kMainHelp, stderr);
    return kExitUsage;
  }
  const std::string& name = argv[0];
  if (name == "--help" || name == "-h" || name == "help") {
    std::fputs(kMainHelp, stdout);
    return kExitOk;
  }
  const Command* command = nullptr;
  for (const Command& c : Commands())
    if (name == c.name) command = &c;
  if (command == nullptr) {
    std::fprintf(stderr, "tarvol-cli: unknown command '%s'\nTry 'tarvol-cli --help'.\n",
                 name.c_str());
    return kExitUsage;
  }
  const std::vector<std::string> rest(argv.begin() + 1, argv.end());
  // Looked for before ParseArgs, so help works even when required arguments are missing. It is
  // found anywhere before "--", also where it would be an option's value, as in "--out --help".
  for (const std::string& a : rest) {
    if (a == "--") break;
    if (a == "--help") {
      std::fputs(command->help, stdout);
      return kExitOk;
    }
  }
  Args args;
  if (int e = ParseArgs(*command, rest, args)) return e;
  return command->run(*command, args, ui);
}

// Warnings, information and debug text are dropped, critical and fatal messages still printed.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg)
    std::fprintf(stderr, "tarvol-cli: %s\n", message.toLocal8Bit().constData());
}

}  // namespace

// Sets up Qt, the locale, the front end and the model in that order, runs one command and takes it
// all down again. The status may still change at the very end, when the output turns out not to
// have been written.
int main(int argc, char** argv) {
  // Our arguments are taken before Qt sees any: Qt would take options such as
  // "-platform" or, on X11, "--name" for itself.
  const std::vector<std::string> args(argv + 1, argv + argc);

  // The offscreen platform needs no display, so the tool runs on a server too. A platform the user
  // has chosen is left alone.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt's own chatter (such as a missing runtime directory) is not ours to report.
  qInstallMessageHandler(QuietQtMessages);
  // QGuiApplication keeps references to both, so they must last as long as it does; statics do.
  // Only the program's name is passed on.
  static int qtArgc = 1;
  static char* qtArgv[] = {argv[0], nullptr};
  QGuiApplication app(qtArgc, qtArgv);  // text drawing needs it
  // Qt takes the user's locale; numbers are read and written the C way.
  std::setlocale(LC_NUMERIC, "C");

  CliFrontend ui;
  // Installed before the first call into the model, so a message raised during set-up already has
  // somewhere to go.
  SetFrontend(&ui);
  hwndFrame = kFrame;
  hwndMDIClient = kClient;
  hCentralDlg = hJustifyDlg = 0;
  InitAlleFormeln();
  ResetSettings();

  int status = Dispatch(args, ui);

  // While ui is still installed, as closing views may call on it; after that the model must let go
  // of ui before it goes out of scope.
  CloseAll();
  SetFrontend(nullptr);
  // stdout is buffered, so a full disk may show only at this flush; ferror covers writes that
  // failed earlier. Without the test, a cut-off JSON or CSV would end with exit 0.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    Error("cannot write to standard output");
    // A status the command has already set is kept, since it names the first thing that went
    // wrong.
    if (status == kExitOk) status = kExitBadInput;
  }
  return status;
}
