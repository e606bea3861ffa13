// tarvol-cli make: a .spz file from formulas, constants, start points and views,
// made as the attractor dialog, the Visualize menu and the command dialogs would.
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formula/formel.h"
#include "model/extern.h"
#include "model/files.h"
#include "model/formulasort.h"
#include "model/lifecycle.h"
#include "tools/cli/attractorfile.h"
#include "tools/cli/commands.h"
#include "tools/cli/diagnose.h"
#include "tools/cli/options.h"
#include "tools/cli/session.h"
#include "view/3d.h"
#include "view/framing.h"
#include "view/mapping.h"
#include "view/viewstate.h"

namespace {

// What the options after one --view set, as its command dialog would.
struct ViewOptions {
  // ReadView always sets the type. The other fields stay empty unless their option was given, and
  // ApplyView then leaves the new view's own value alone.
  uint16_t type = 0;
  // Optional and not 0 for "not given", because 0 is a value the user may ask for, as in --points
  // 0 for a bifurcation view.
  std::optional<uint32_t> points, uf;
  std::optional<uint16_t> mode;
  // Formula indexes in the sorted order, one for each axis of the view type; empty when --coor was
  // not given.
  std::vector<uint16_t> coor;
  std::optional<char> con;
  // XMIN, XMAX, YMIN, YMAX. The two ends of an axis differ but may be reversed.
  std::optional<std::vector<double>> region;
  std::optional<std::vector<double>> turn;  // 3d: degrees about x, y, z
  std::optional<double> zoom;               // 3d
  bool fit = false;                         // 2d, 3d: the whole-run fit, last
};

// These names must agree with the options declared in Syntax and the branches of ReadView.
// GroupViews passes over a name that is not listed here, so a new view option missing from the
// list would be accepted by the parser and then have no effect.
const char* const kViewOptionNames[] = {"points", "uf",   "mode", "coor", "con",
                                        "region", "turn", "zoom", "fit"};

bool IsViewOption(const std::string& name) {
  for (const char* n : kViewOptionNames)
    if (name == n) return true;
  return false;
}

CommandSyntax Syntax() {
  // Both texts are static because the syntax is filled from their c_str(), and those pointers must
  // stay valid after this function returns.
  static const std::string epilogue =
      std::string(
          "Each --view opens a view with its defaults, in turn (the last one is the\n"
          "active view); the options after a --view set that view as its command dialog\n"
          "would: --points, --uf (bifurcation), --mode (2d and 3d; cube is 3d only),\n"
          "--coor (one formula index for a bifurcation view, two for 2d, three for 3d),\n"
          "--con (bifurcation) and --region (bifurcation and 2d; for a bifurcation view\n"
          "XMIN,XMAX is the swept constant's range): XMIN at the left, YMIN at the\n"
          "bottom; a reversed range mirrors the picture. New views draw y up.\n"
          "\n") +
      "Exit status: 0 written; 1 an invalid formula, mixed maps and flows, a letter\n"
      "that is not a constant (--const), a view the attractor cannot have, or a failed\n"
      "write; 2 bad usage, also more than 10 formulas, 8 start points or 5 views, two\n"
      "formulas for one variable, a number that is not a finite decimal (nan, 1e400,\n"
      "0x10), a start point with the wrong number of coordinates, a name that is too\n"
      "long, or an option value out of its range.\n";
  static const std::string usage =
      "--formula F ... [--const c=V ...] [--start v,v,... ...] [--name NAME]\n"
      "                       [--view bifurcation|2d|3d [--points N] [--uf N] [--con C]\n"
      "                        [--coor I[,J[,K]]] [--mode points|lines|polygons|cube]\n"
      "                        [--region XMIN,XMAX,YMIN,YMAX] [--turn X,Y,Z] [--zoom F]\n"
      "                        [--fit] ...] [--size WxH] [--step H] [--integrator NAME]\n"
      "                       [--tolerance TOL] --out FILE.spz|-";
  // A value name makes Qt expect a value after the option, so this helper is for options with one.
  // --fit is a plain flag and is therefore written out without it in the list below.
  auto opt = [](const char* name, const char* description, const char* value) {
    return QCommandLineOption(QString::fromLatin1(name), QString::fromLatin1(description),
                              QString::fromLatin1(value));
  };
  CommandSyntax syntax{
      "make",
      usage.c_str(),
      "Makes an attractor as the attractor dialog and the Visualize menu do, sets its\n"
      "views as the command dialogs do, and saves it with the program's saver.",
      epilogue.c_str(),
      {
          opt("formula",
              "A formula, 1 to 10 of them, all maps (\"x=...\") or all flows (\"x'=...\"), "
              "each for its own variable. They are sorted as the attractor dialog sorts "
              "them, and that order is the order of the coordinates.",
              "F"),
          opt("const", "The value of constant c, a letter the formulas use as a constant.",
              "c=V"),
          opt("start",
              "Start points 0, 1, ... (at most 8): one number per formula, in the sorted "
              "order of the formulas.",
              "v,v,..."),
          opt("name", "The attractor's name, at most 19 bytes (default \"Attractor: 0\").",
              "NAME"),
          opt("view", "Opens a view of this type.", "TYPE"),
          opt("points",
              "Points to draw: steps per orbit (1 or more), or per bifurcation column "
              "(0 or more).",
              "N"),
          opt("uf", "Steps not drawn per bifurcation column.", "N"),
          opt("mode", "points, lines, polygons, or cube (3d).", "MODE"),
          opt("coor", "The formulas on the view's axes, by index from 0.", "I,J,K"),
          opt("con", "The constant a bifurcation view sweeps (default: the first).", "C"),
          opt("region", "The display region: x from XMIN at the left to XMAX, y from YMIN at "
                        "the bottom to YMAX at the top.",
              "XMIN,XMAX,YMIN,YMAX"),
          opt("turn",
              "Turns a 3d view from its standard view about its x, y and z axes, in "
              "that order, by these angles in degrees, as its rotation buttons do.",
              "X,Y,Z"),
          opt("zoom", "Zooms a 3d view by this factor (above 0), as its zoom buttons do.", "F"),
          {QStringLiteral("fit"),
           QStringLiteral("Frames a 2d or 3d view, after its other options, on every point "
                          "its run draws past the first 1% (as render --fit does): the "
                          "region of a 2d view, the zoom and centre of a 3d view.")},
          opt("size",
              "The window the views are made for, each 1 to 32767 (default 640x480): "
              "what --fit frames a 3d view's zoom for.",
              "WxH"),
          opt("step",
              "The step of a flow's run that --fit frames (the settings' Iteration, "
              "default 0.1), with --integrator and --tolerance: the file does not keep "
              "them.",
              "H"),
          opt("out", "The specification file to write; - for standard output.", "FILE.spz"),
      },
      {"formula", "const", "start", "view", "points", "uf", "mode", "coor", "con", "region",
       "turn", "zoom", "fit"},
      0,
      0,
      QString(),
      QString(),
  };
  for (const QCommandLineOption& o : IntegratorOptionList()) syntax.options.push_back(o);
  return syntax;
}

// The mark is looked for right after the variable's letter, as in "x'=y" against "x=y". That holds
// only for formulas already checked and rid of their blanks, so RunMake calls this after
// CHECKFORMULA.
bool IsFlow(const std::string& f) { return f.size() > 1 && f[1] == '\''; }

// One --view as given: its type, and the view options after it, name and value.
struct ViewWords {
  // The type is kept as typed; ReadView checks it later.
  std::string type;
  std::vector<std::pair<std::string, std::string>> options;
};

// The --view options in their order, each with the view options that follow it.
// The arguments have passed the parser already.
int GroupViews(const CommandLine& line, const std::vector<std::string>& args,
               std::vector<ViewWords>& views) {
  // The raw arguments are walked again because which --view an option belongs to depends on its
  // place among them, which the values collected by name do not tell.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // What follows a bare -- is no option, whatever it looks like.
    if (a == "--") break;
    if (a.size() < 2 || a[0] != '-') continue;
    // One or two leading dashes are taken off, then the name is cut at the first '='.
    // "--points=500" gives the name points and the value 500.
    std::string name = a.substr(a[1] == '-' ? 2 : 1), value;
    const size_t eq = name.find('=');
    if (eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    } else if (name != "help" && name != "fit" && i + 1 < args.size()) {
      // The next word is the value even if it begins with a dash, as in --region -2,2,-1,1, and
      // skipping it keeps it from being read as an option. Only help and fit take no value;
      // another flag without one has to be added to the condition, or it would swallow the word
      // after it.
      value = args[++i];
    }
    if (name == "view") {
      // From here on the view options go to this entry, until the next --view.
      views.push_back({value, {}});
    } else if (IsViewOption(name)) {
      if (views.empty()) return line.usage("--%s must follow the --view it sets", name.c_str());
      // Repeats are refused within one view only; the same option may follow each --view. ReadView
      // relies on meeting a name at most once per view.
      for (const auto& [seen, v] : views.back().options)
        if (seen == name) return line.usage("--%s given twice for one view", name.c_str());
      views.back().options.push_back({name, value});
    }
  }
  return kExitOk;
}

// One view's options, checked against its type and the number of formulas.
int ReadView(const CommandLine& line, const ViewWords& words, size_t dim, ViewOptions& v) {
  // Type names are compared without regard to case, so 2D and 2d are the same.
  const std::string& type = words.type;
  if (strcasecmp(type.c_str(), "bifurcation") == 0)
    v.type = kViewBifurcation;
  else if (strcasecmp(type.c_str(), "2d") == 0)
    v.type = kView2D;
  else if (strcasecmp(type.c_str(), "3d") == 0)
    v.type = kView3D;
  else
    return line.usage("bad view type '%s' (bifurcation, 2d or 3d)", type.c_str());
  const char* typeName = v.type == kViewBifurcation ? "a bifurcation" : v.type == kView2D ? "a 2d"
                                                                                          : "a 3d";
  // The rules below differ mostly between bifurcation views, which have one axis and a swept
  // constant, and the 2d and 3d views.
  const bool bifu = v.type == kViewBifurcation;
  for (const auto& [name, value] : words.options) {
    const char* n = name.c_str();
    const char* s = value.c_str();
    uint64_t count = 0;
    if (name == "points") {
      if (!ParseCount(value, bifu ? 0 : 1, UINT32_MAX, count))
        return line.usage("bad --points '%s' for %s view (%d to 4294967295)", s, typeName,
                          bifu ? 0 : 1);
      // The cast loses nothing, as ParseCount was given UINT32_MAX as its upper limit.
      v.points = uint32_t(count);
    } else if (name == "uf") {
      if (!bifu) return line.usage("--uf does not apply to %s view", typeName);
      if (!ParseCount(value, 0, UINT32_MAX, count))
        return line.usage("bad --uf '%s' (0 to 4294967295)", s);
      v.uf = uint32_t(count);
    } else if (name == "mode") {
      if (bifu) return line.usage("--mode does not apply to a bifurcation view");
      static const struct {
        const char* name;
        uint16_t mode;
      } kModes[] = {{"points", kModePoints},
                    {"lines", kModeLines},
                    {"polygons", kModePolygons},
                    {"cube", kModeCube}};
      // cube matches only for a 3d view. For a 2d view it leaves v.mode empty, just as an unknown
      // word does, and the test after the loop reports both.
      for (const auto& m : kModes)
        if (strcasecmp(s, m.name) == 0 && (m.mode != kModeCube || v.type == kView3D))
          v.mode = m.mode;
      if (!v.mode)
        return line.usage("bad --mode '%s' for %s view (points, lines, polygons%s)", s, typeName,
                          v.type == kView3D ? " or cube" : "");
    } else if (name == "coor") {
      const size_t axes = bifu ? 1 : v.type == kView2D ? 2 : 3;
      std::vector<std::string> items;
      // Splits at the commas and keeps empty pieces. "0,2" gives "0" and "2"; "0," gives "0" and
      // an empty piece, so it counts as two items.
      for (size_t pos = 0;;) {
        const size_t comma = value.find(',', pos);
        items.push_back(value.substr(pos, comma == std::string::npos ? std::string::npos
                                                                     : comma - pos));
        if (comma == std::string::npos) break;
        pos = comma + 1;
      }
      if (items.size() != axes)
        return line.usage("--coor '%s': %s view has %zu %s", s, typeName, axes,
                          axes == 1 ? "axis" : "axes");
      for (const std::string& item : items) {
        // dim is at least 1, since RunMake insists on a formula, so dim - 1 cannot wrap round.
        // With three formulas the indexes are 0 to 2. The same index may stand on several axes.
        if (!ParseCount(item, 0, dim - 1, count))
          return line.usage("bad --coor '%s' (formula indexes 0 to %zu)", s, dim - 1);
        v.coor.push_back(uint16_t(count));
      }
    } else if (name == "con") {
      if (!bifu) return line.usage("--con does not apply to %s view", typeName);
      // Only the form is checked here. Whether the letter is a constant of the formulas is known
      // once the attractor is built, so RunMake checks that.
      if (value.size() != 1 || value[0] < 'a' || value[0] > 'z')
        return line.usage("bad --con '%s' (a letter a to z)", s);
      v.con = value[0];
    } else if (name == "region") {
      if (v.type == kView3D) return line.usage("--region does not apply to a 3d view");
      std::vector<double> r;
      if (!ParseDecimals(value, r) || r.size() != 4)
        return line.usage("bad --region '%s' (XMIN,XMAX,YMIN,YMAX, decimal numbers)", s);
      // Only equal ends are refused. A reversed pair such as 2,-2 passes, as it mirrors the
      // picture.
      if (r[0] == r[1] || r[2] == r[3])
        return line.usage("--region '%s' is empty: no view can draw it", s);
      v.region = r;
    } else if (name == "turn" || name == "zoom") {
      if (v.type != kView3D) return line.usage("--%s applies to a 3d view only", n);
      std::vector<double> r;
      // The two options share a branch, and the number of values wanted also tells them apart
      // below: three for --turn, one for --zoom.
      const size_t want = name == "turn" ? 3 : 1;
      if (!ParseDecimals(value, r) || r.size() != want || (want == 1 && !(r[0] > 0)))
        return line.usage(want == 3 ? "bad --turn '%s' (X,Y,Z: angles in degrees)"
                                    : "bad --zoom '%s' (a factor above 0)",
                          s);
      if (want == 3)
        v.turn = r;
      else
        v.zoom = r[0];
    } else if (name == "fit") {
      if (bifu) return line.usage("--fit applies to 2d and 3d views");
      v.fit = true;
    } else {
      // GroupViews lets through only the names in kViewOptionNames, so this is reached when a name
      // was added there without a branch here.
      return line.usage("unknown view option '--%s'", n);
    }
  }
  return kExitOk;
}

// Writes the given options over the defaults of a view that NewView has just opened. ReadView has
// already refused options that do not suit the type, so few checks are left here.
void ApplyView(uint16_t attr, const ViewOptions& o, ViewState& v) {
  if (o.points) v.dwNumPoints = *o.points;
  if (o.uf) v.dwUF = *o.uf;
  if (o.mode) v.wMode = *o.mode;
  // The length of coor says how many axes were given: one index sets only wCoor1, two also wCoor2,
  // three all of them.
  if (!o.coor.empty()) v.wCoor1 = o.coor[0];
  if (o.coor.size() > 1) v.wCoor2 = o.coor[1];
  if (o.coor.size() > 2) v.wCoor3 = o.coor[2];
  // The constant is stored as its character code, 'a' to 'z', not as an index from 0.
  if (o.con) v.wCon = uint16_t(*o.con);
  if (o.region) {
    const std::vector<double>& g = *o.region;
    // v.wWin is the view's slot in the attractor's repr array, which holds the region and the 3d
    // data, while the other options are fields of the view state itself.
    SetRegionUp(Attractor[attr].repr[v.wWin], g[0], g[1], g[2], g[3]);
  }
  // Turns are applied one after another about x, y and z. Rotations do not commute, so another
  // order would give another picture. Angles of 0 are skipped, and degrees become radians: 90
  // gives about 1.571.
  if (LPTHREE t = Attractor[attr].repr[v.wWin].lpThree) {
    if (o.turn)
      for (int k = 0; k < 3; ++k)
        if ((*o.turn)[size_t(k)] != 0) ROTATION(t, char('x' + k), (*o.turn)[size_t(k)] * M_PI / 180);
    if (o.zoom) ZOOM(t, *o.zoom);
  }
}

}  // namespace

// Works in stages: check the arguments, build the attractor, open and set the views, fit them,
// save. Bad usage ends with the usage status, while a bad formula, a view that cannot be opened or
// a failed save ends with kExitBadInput. Nothing is written before the last stage.
int RunMake(const std::vector<std::string>& args) {
  const CommandSyntax syntax = Syntax();
  CommandLine line(syntax);
  if (int e = line.parse(args)) return e;
  if (line.helpShown()) return kExitOk;

  // Everything about the arguments is checked before the attractor is made.
  std::vector<std::string> formulas = line.values("formula");
  if (formulas.empty()) return line.usage("at least one --formula is needed");
  if (formulas.size() > size_t(kMaxFormulas))
    return line.usage("at most %d formulas", kMaxFormulas);
  const std::string out = line.value("out");
  if (out.empty()) return line.usage("--out FILE.spz is needed");
  // A path as long as the field is refused too, which leaves a byte for the terminating zero. The
  // name is held to the same rule below: 19 bytes pass, 20 do not.
  if (out.size() >= size_t(kPathField)) return line.usage("the --out path is too long");
  uint16_t width = 640, height = 480;
  if (line.isSet("size") && !ParseSize(line.value("size"), width, height))
    return line.usage("bad size '%s' (WxH, each 1 to 32767)", line.value("size").c_str());
  // The value goes straight into the global dIteration, where the run that --fit frames finds it.
  if (line.isSet("step") && !ParseDecimal(line.value("step"), dIteration))
    return line.usage("bad step '%s' (a decimal number)", line.value("step").c_str());
  if (int e = ReadIntegratorOptions(line)) return e;
  const bool named = line.isSet("name");
  const std::string name = line.value("name");
  if (name.size() >= size_t(kNameField))
    return line.usage("the name has more than %d characters", kNameField - 1);

  std::vector<std::pair<char, double>> constants;
  for (const std::string& s : line.values("const")) {
    double v = 0;
    // The shortest form is three characters, as in a=1. The length is tested first, so s[1] and
    // substr(2) are only reached when they exist.
    if (s.size() < 3 || s[0] < 'a' || s[0] > 'z' || s[1] != '=' || !ParseDecimal(s.substr(2), v))
      return line.usage("bad --const '%s' (c=V: a letter a to z, a finite decimal number)",
                        s.c_str());
    constants.emplace_back(s[0], v);
  }
  std::vector<ViewWords> grouped;
  // Grouping needs args as given, not the parsed line, which serves here only to report bad usage.
  if (int e = GroupViews(line, args, grouped)) return e;
  if (grouped.size() > size_t(kMaxViews)) return line.usage("at most %d views", kMaxViews);

  // The formulas as the dialog's list holds them: checked, without blanks, sorted.
  for (std::string& f : formulas) {
    // CHECKFORMULA gets a writable copy because it may change the text in place. f keeps what the
    // user typed until the check has passed, so the messages can quote it.
    std::string text = f;
    if (CHECKFORMULA(text.data()) == 0) {
      Error("invalid formula: %s: %s", f.c_str(), FormulaProblem(f).c_str());
      std::fputs(FormulaCaret(f).c_str(), stderr);
      return kExitBadInput;
    }
    // Assigning from c_str() ends the string at its first zero byte, so nothing is left behind it
    // when the checked text has become shorter.
    f = text.c_str();
  }
  // Comparing each formula with the first is enough: if all are of its kind, they are all of one
  // kind.
  for (const std::string& f : formulas)
    if (IsFlow(f) != IsFlow(formulas[0])) {
      Error("formulas mix maps and flows: %s and %s", formulas[0].c_str(), f.c_str());
      return kExitBadInput;
    }
  // The first letter is the variable a formula defines. Each pair is compared once, and ten
  // formulas make only 45 pairs.
  for (size_t i = 0; i < formulas.size(); ++i)
    for (size_t j = i + 1; j < formulas.size(); ++j)
      if (formulas[i][0] == formulas[j][0])
        return line.usage("two formulas for %c: %s and %s", formulas[i][0], formulas[i].c_str(),
                          formulas[j].c_str());
  // Sorting comes before the start points and views are read, because coordinates and --coor
  // indexes count in this order. From here on formulas[i] belongs to coordinate i.
  SortFormulas(formulas);
  const size_t dim = formulas.size();

  std::vector<std::vector<double>> starts;
  for (const std::string& s : line.values("start")) {
    std::vector<double> point;
    if (!ParseDecimals(s, point))
      return line.usage("bad --start '%s' (finite decimal numbers separated by commas)",
                        s.c_str());
    // Each start point needs exactly one number per formula: with three formulas, 0.1,0,0 passes
    // and 0.1,0 does not.
    if (point.size() != dim)
      return line.usage("--start '%s' has %zu coordinates; the %zu formulas need %zu", s.c_str(),
                        point.size(), dim, dim);
    starts.push_back(std::move(point));
  }
  if (starts.size() > size_t(kMaxStarts))
    return line.usage("at most %d start points", kMaxStarts);

  // All views are read before the attractor is built, so a mistake in the last one is reported
  // before anything has been made.
  std::vector<ViewOptions> views(grouped.size());
  for (size_t k = 0; k < grouped.size(); ++k)
    if (int e = ReadView(line, grouped[k], dim, views[k])) return e;

  // The attractor dialog's OK.
  AttractorParts parts;
  parts.formulas = formulas;
  parts.constants = constants;
  parts.starts = starts;
  // The name is passed on only when --name was given; otherwise the attractor gets its default
  // name.
  if (named) parts.name = name;
  // A result below 0 means that no attractor was made; any other is its index in the Attractor
  // table.
  const int made = BuildAttractor(parts);
  if (made < 0) return kExitBadInput;
  const uint16_t attr = uint16_t(made);
  // The cells are indexed by letter, a at 0, so --con c looks at cells[2]. Letters that the
  // formulas do not use as constants are refused here, before any view is opened.
  const LPVARCONSTLIST cells = VarConstCells(Attractor[attr].hVarConstList);
  for (const ViewOptions& v : views)
    if (v.con && cells[*v.con - 'a'].bExist != kCellConstant)
      return line.usage("--con %c: not a constant of the formulas", *v.con);

  // The Visualize menu, once per view, then its command dialog.
  Cli().viewWidth = width;
  // The size has to be set before NewView, since the views are made for a window of this size.
  Cli().viewHeight = height;
  std::vector<uint16_t> fitted;  // the slots of the views to fit
  for (const ViewOptions& o : views) {
    // The second argument tells NewView whether the user gave no start points.
    const HWND h = NewView(o.type, starts.empty());
    if (h == 0) return kExitBadInput;  // the frame said why
    ViewState* v = Cli().viewState(h);
    if (v == nullptr) continue;
    ApplyView(attr, o, *v);
    // The slot is noted, not the view state, because that is what FitWholeRun takes. Fitting waits
    // until all views have their options.
    if (o.fit) fitted.push_back(v->wWin);
  }
  // Comes after the views have been opened and set, and before the fits, which run the attractor.
  InitNewAttractor(attr);
  // The fits last: they run the attractor as it is to be saved.
  for (uint16_t slot : fitted) FitWholeRun(attr, slot);

  // Save: the path is given, so the saver asks for no name.
  if (!SaveSpz(attr, out == "-" ? "/dev/stdout" : out, out == "-" ? "standard output" : out))
    return kExitBadInput;
  // Reached only when the saver has reported success, so status 0 means that the file was written.
  return kExitOk;
}
