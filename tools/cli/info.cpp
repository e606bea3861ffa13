// tarvol-cli info: a file's contents as JSON.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <cmath>
#include <cstdio>

#include "model/extern.h"
#include "model/files.h"
#include "tools/cli/commands.h"
#include "tools/cli/input.h"
#include "tools/cli/options.h"
#include "tools/cli/session.h"
#include "view/3d.h"
#include "view/mapping.h"
#include "view/viewstate.h"

namespace {

// The keys listed in this text are the ones ViewJson, InfoSpecification and InfoFormulas write, so
// a key changed there has to change here too.
const CommandSyntax kSyntax = {
    "info",
    "FILE.spz|FILE.for|-",
    "Prints the contents of a specification or formula file as one JSON object.",
    "  .spz: name, dimension, formulas, constants (letter: value), variables,\n"
    "        starts (one list of dimension numbers per start point), actStart,\n"
    "        actWindow, views (each: type \"bifurcation\", \"2d\" or \"3d\", coor, con,\n"
    "        uf, points, mode 594..597 (points, lines, polygons, cube), region\n"
    "        {conMin, conMax, varMin, varMax} (varMin is the top row's value), for\n"
    "        bifurcation and 2D views yUp (true when larger values draw higher),\n"
    "        and for 3D views three {matrix,\n"
    "        pmatrix, trans, zoom, angles})\n"
    "  .for: format (\"WINFOR\" or \"TRVFOR\") and formulas\n"
    "The file's first bytes decide its kind; the name only for a file with neither.\n"
    "Numbers read back as the same doubles; numbers that are not finite are null.\n"
    "Bytes above 127 in texts are taken as Latin-1.\n"
    "\n"
    "Exit status: 0 printed, 1 bad file, 2 bad usage.\n",
    {},
    {},
    1,
    1,
    QStringLiteral("FILE"),
    QStringLiteral("A .spz or .for file; - reads it from standard input."),
};

// JSON has no notation for NaN or infinity; a default QJsonValue is null.
QJsonValue Real(double d) { return std::isfinite(d) ? QJsonValue(d) : QJsonValue(); }

QJsonArray Reals(const double* v, size_t n) {
  QJsonArray a;
  for (size_t k = 0; k < n; ++k) a.append(Real(v[k]));
  return a;
}

QString Text(const char* field, size_t size) { return Latin1(Field(field, size)); }

void Print(const QJsonObject& o) {
  const QByteArray json = QJsonDocument(o).toJson(QJsonDocument::Indented);
  std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
}

// The region and the 3D matrices come from the attractor's representation at slot, the rest from
// the view state, so v has to be the view of that same slot. con is null unless wCon is a letter a
// to z.
QJsonObject ViewJson(const attraktor& a, const ViewState& v, uint16_t slot) {
  const representation& r = a.repr[slot];
  QJsonObject view{
      {"type", TypeKey(v.wType)},
      {"coor", QJsonArray{v.wCoor1, v.wCoor2, v.wCoor3}},
      {"con", v.wCon >= 'a' && v.wCon <= 'z' ? QJsonValue(QString(QChar(v.wCon))) : QJsonValue()},
      {"uf", qint64(v.dwUF)},
      {"points", qint64(v.dwNumPoints)},
      {"mode", v.wMode},
      {"region", QJsonObject{{"conMin", Real(r.dConMin)},
                             {"conMax", Real(r.dConMax)},
                             {"varMin", Real(r.dVarMin)},
                             {"varMax", Real(r.dVarMax)}}},
  };
  // Whether larger values draw higher (the top row's value, varMin, is the larger).
  if (v.wType == kView2D || v.wType == kViewBifurcation) view["yUp"] = YUp(r);
  // A 3D view without this record is printed without the "three" key.
  if (v.wType == kView3D && r.lpThree != nullptr) {
    const three& t = *r.lpThree;
    const double trans[3] = {t.transx, t.transy, t.transz};
    const double angles[3] = {t.x, t.y, t.z};
    view["three"] = QJsonObject{{"matrix", Reals(t.Matrix, 16)},
                                {"pmatrix", Reals(t.PMatrix, 16)},
                                {"trans", Reals(trans, 3)},
                                {"zoom", Real(t.zoom)},
                                {"angles", Reals(angles, 3)}};
  }
  return view;
}

int InfoSpecification(const Input& in) {
  const int attr = LoadSpecification(in);
  if (attr < 0) return kExitBadInput;
  const attraktor& a = Attractor[attr];
  const size_t dim = a.wDimension;

  QJsonArray formulas, variables, starts;
  for (size_t i = 0; i < dim; ++i) {
    const QString f = Text(a.formel[i], kFormulaField);
    formulas.append(f);
    // A variable's name is the first character of its formula's text; an empty formula gives an
    // empty name.
    variables.append(f.left(1));
  }
  QJsonObject constants;
  // Without a list the constants stay an empty object, and the key is still printed.
  if (a.hVarConstList != nullptr) {
    const LPVARCONSTLIST cells = VarConstCells(a.hVarConstList);
    // The cell's index is its letter, so cell 2 is "c". Cells of another kind than a constant are
    // left out.
    for (int k = 0; k < 26; ++k)
      if (cells[k].bExist == kCellConstant)
        constants[QString(QChar('a' + k))] = Real(cells[k].dValue);
  }
  // wNumStart is the index of the last start point, not their number: 0 prints one start, 2 prints
  // three. The points lie kCoords doubles apart whatever the dimension, and only the first dim of
  // each are printed.
  for (size_t p = 0; p <= a.wNumStart; ++p) starts.append(Reals(a.dStart + p * kCoords, dim));
  QJsonArray views;
  // Slots may have gaps; the array closes them, so a view's index here is the number --view takes.
  for (uint16_t slot : ViewSlots(attr))
    views.append(ViewJson(a, *SlotView(uint16_t(attr), slot), slot));

  Print(QJsonObject{{"name", Text(a.name, kNameField)},
                    {"dimension", a.wDimension},
                    {"formulas", formulas},
                    {"constants", constants},
                    {"variables", variables},
                    {"starts", starts},
                    {"actStart", a.wActStart},
                    {"actWindow", a.wActWindow},
                    {"views", views}});
  return kExitOk;
}

// Loads the formulas through the program's own loader, then prints them from the global
// collection. magic is the input's first six bytes, and it is printed as the format, so only the
// two known ones may get as far as the output.
int InfoFormulas(const Input& in, const std::string& magic) {
  CliFrontend& ui = Cli();
  ui.file = in.name;
  // The count from before the load shows whether the loader has already given a message; the
  // general one below is added only if it has not, so a failure is reported once.
  const int before = ui.reports;
  const uint16_t opened = LoadFormulaData(kFormulaDialog, in.path, in.bytes);
  if (opened != 1) {
    if (ui.reports == before) FileError(in.name, "cannot load");
    return kExitBadInput;
  }
  // The loader refuses an unknown magic with its message but still reports the
  // file as opened.
  if (magic != "WINFOR" && magic != "TRVFOR") return kExitBadInput;
  QJsonArray formulas;
  // The second bound keeps the index inside the collection whatever AnzFormel says.
  for (int k = 0; k < AnzFormel && k < kCollectionSize; ++k)
    formulas.append(Text(AlleFormeln[k], kFormulaField));
  Print(QJsonObject{{"format", QString::fromLatin1(magic.c_str())}, {"formulas", formulas}});
  return kExitOk;
}

// True for a path ending in ".for" in any case. The length test comes first, as the indices n - 4
// and n - 3 would wrap below zero on a shorter path.
bool NamedFor(const std::string& path) {
  const size_t n = path.size();
  if (n < 4 || path[n - 4] != '.') return false;
  std::string ext = path.substr(n - 3);
  // Setting bit 0x20 makes ASCII capitals small, so "FOR" becomes "for"; no other characters turn
  // into these three letters.
  for (char& c : ext) c = char(c | 0x20);
  return ext == "for";
}

}  // namespace

int RunInfo(const std::vector<std::string>& args) {
  CommandLine line(kSyntax);
  if (int e = line.parse(args)) return e;
  if (line.helpShown()) return kExitOk;
  Input in;
  if (!ReadInput(line.positional()[0], in)) return kExitBadInput;
  // The kind is decided from the bytes already read, so standard input, which has no useful name,
  // works like a file. An unknown magic in "x.for" goes to the formula loader, and the same bytes
  // from "-" to the specification loader.
  const std::string magic = Magic(in);
  // The magic decides; a file with neither goes to the loader its name suggests,
  // which refuses it with its own message.
  const bool formulas = magic == "WINFOR" || magic == "TRVFOR" ||
                        (magic != "WINSPZ" && magic != "TRVSPZ" && NamedFor(in.path));
  return formulas ? InfoFormulas(in, magic) : InfoSpecification(in);
}
