#include "formula/formel.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "formula/functions.h"
#include "formula/mathfn.h"
#include "formula/parsestop.h"

// --- Handles ----------------------------------------------------------------------

LPVARCONSTLIST VarConstCells(HVARCONSTLIST h) { return h ? h->cells : nullptr; }
LPNODE NodeCells(HNODEBUFFER h) { return h ? h->cells : nullptr; }

HVARCONSTLIST CREATEVARCONSTLIST() { return new (std::nothrow) VarConstListBlock{}; }
void DELETEVARCONSTLIST(HVARCONSTLIST h) { delete h; }
HNODEBUFFER CREATENODEBUFFER() { return new (std::nothrow) NodeBufferBlock{}; }
void DELETENODEBUFFER(HNODEBUFFER h) { delete h; }

// --- Variable and constant list ---------------------------------------------------

void INITVARCONSTLIST(HVARCONSTLIST h) {
  for (value& cell : h->cells) cell.bExist = kCellFree;
}

double GETVALUE(HVARCONSTLIST h, char letter) { return h->cells[letter - 'a'].dValue; }

void SETVALUE(HVARCONSTLIST h, char letter, double v) { h->cells[letter - 'a'].dValue = v; }

char GETCONSTANT(HVARCONSTLIST h, int n) {
  for (int i = 0; i < 26; ++i) {
    if (h->cells[i].bExist != kCellConstant) continue;
    if (n == 0) return char('a' + i);
    --n;
  }
  return 0;
}

// --- Parser ------------------------------------------------------------------------

void KILLSPACES(char* text) {
  char* out = text;
  for (const char* in = text; *in; ++in)
    if (*in != ' ') *out++ = *in;
  *out = 0;
}

namespace {

bool IsLetter(char c) { return c >= 'a' && c <= 'z'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One parse: the text, the position, the list, the buffer and the node count.
// Every rule returns the index of the node it built, or 0 for failure.
struct Parser {
  const char* text;
  int pos;
  value* list;
  node* nodes;
  uint16_t count;

  char Peek() const { return text[pos]; }

  uint16_t NewNode(uint8_t code, uint16_t left, uint16_t right) {
    const uint16_t index = ++count;
    nodes[index] = node{code, left, right};
    return index;
  }

  // Levels of binary operators, loosest first.
  uint16_t Expression() { return Binary("+-", &Parser::Term1); }
  uint16_t Term1() { return Binary("*/", &Parser::Term2); }
  uint16_t Term2() { return Binary("^", &Parser::Factor); }

  uint16_t Binary(const char* ops, uint16_t (Parser::*operand)()) {
    uint16_t left = (this->*operand)();
    if (left == 0) return 0;
    while (Peek() && std::strchr(ops, Peek())) {
      // The operator's node is numbered before its right operand is read.
      const uint16_t index = ++count;
      nodes[index] = node{uint8_t(Peek()), left, 0};
      ++pos;
      const uint16_t right = (this->*operand)();
      nodes[index].wRight = right;
      if (right == 0) return 0;
      left = index;
    }
    return left;
  }

  uint16_t Factor() {
    const char c = Peek();
    if (c == '(') {
      ++pos;
      const uint16_t inner = Expression();
      if (inner == 0 || Peek() != ')') return 0;
      ++pos;
      return inner;
    }
    if (c == '+' || c == '-') {
      ++pos;
      // The operand of a sign is a whole term: -a*b is -(a*b).
      const uint16_t operand = Term1();
      if (operand == 0) return 0;
      return NewNode(c == '+' ? kNodePlus : kNodeNeg, operand, 0);
    }
    // A number that starts here is taken or fails; the other alternatives are
    // only tried where no number starts.
    double v;
    if (Increment(v) > 0) return Number();
    if (uint16_t n = VarConst()) return n;
    return Function();
  }

  // Scans a number at the position; returns its length (0: no number here).
  int Increment(double& result) const {
    int p = pos;
    double v = 0.0;
    while (IsDigit(text[p])) v = v * 10.0 + (text[p++] - '0');
    if (text[p] == '.') {
      ++p;
      for (int k = 1; IsDigit(text[p]); ++k) v = v + (text[p++] - '0') / mathfn::Pow(10.0, k);
    }
    if (text[p] == 'e' || text[p] == 'E') {
      int q = p + 1;
      bool negative = false;
      if (text[q] == '+' || text[q] == '-') negative = text[q++] == '-';
      if (IsDigit(text[q])) {
        int16_t exponent = 0;
        while (IsDigit(text[q])) exponent = int16_t(exponent * 10 + (text[q++] - '0'));
        v = v * mathfn::Pow(10.0, negative ? -double(exponent) : double(exponent));
        p = q;
      }
    }
    result = v;
    return p - pos;
  }

  uint16_t Number() {
    double v;
    const int length = Increment(v);
    if (length == 0) return 0;
    pos += length;
    for (int cell = kFirstNumberCell; cell <= kLastNumberCell; ++cell) {
      if (list[cell].bExist != kCellFree) continue;
      list[cell].bExist = kCellNumber;
      list[cell].dValue = v;
      return NewNode(uint8_t(cell + 'a'), 0, 0);
    }
    return 0;  // every number cell is taken
  }

  uint16_t VarConst() {
    const char c = Peek();
    if (!IsLetter(c)) return 0;
    const char next = text[pos + 1];
    if (IsLetter(next) || next == '(') return 0;
    value& cell = list[c - 'a'];
    if (cell.bExist != kCellVariable) cell.bExist = kCellConstant;
    ++pos;
    return NewNode(uint8_t(c), 0, 0);
  }

  // Recognises a function name at the position and advances past it; null if none.
  const fn::Function* Functionname() {
    const fn::Function* f = fn::MatchName(text + pos);
    if (f) pos += int(std::strlen(f->name));
    return f;
  }

  uint16_t Function() {
    const fn::Function* f = Functionname();
    if (!f || Peek() != '(') return 0;
    ++pos;
    const uint16_t first = Expression();
    if (first == 0) return 0;
    uint16_t second = 0;
    if (f->arity == 2) {
      if (Peek() != ',') return 0;
      ++pos;
      second = Expression();
      if (second == 0) return 0;
    }
    if (Peek() != ')') return 0;
    ++pos;
    return NewNode(f->code, first, second);
  }
};

}  // namespace

namespace {

// MAKETREE after the blank removal and the length check. stop receives where the
// parse ended: the position of the character it could not take, or the text's
// length when the text ran out or was taken whole.
uint16_t ParseFormula(const char* text, value* list, node* nodes, int& stop) {
  Parser p{text, 0, list, nodes, 0};
  stop = 0;
  // The left-hand side: one letter, not followed by a letter or "(".
  if (!IsLetter(text[0])) return 0;
  stop = 1;
  if (IsLetter(text[1]) || text[1] == '(') return 0;
  p.list[text[0] - 'a'].bExist = kCellVariable;
  p.pos = 1;
  if (p.Peek() == '\'') ++p.pos;
  stop = p.pos;
  if (p.Peek() != '=') return 0;
  ++p.pos;

  p.nodes[0] = node{kNodeRoot, 0, 0};
  const uint16_t top = p.Expression();
  p.nodes[0].wRight = top;
  stop = p.pos;
  if (top == 0) return 0;
  return p.Peek() == 0 ? 1 : 0;
}

}  // namespace

uint16_t MAKETREE(char* text, HVARCONSTLIST hList, HNODEBUFFER hBuffer) {
  KILLSPACES(text);
  // Every node consumes a character; longer texts would overrun the node buffer.
  if (std::strlen(text) > size_t(kMaxFormulaLength)) return 0;
  int stop;
  return ParseFormula(text, VarConstCells(hList), NodeCells(hBuffer), stop);
}

std::vector<std::string> FunctionNames() {
  std::vector<std::string> names;
  for (const fn::Function& f : fn::Functions()) names.push_back(f.name);
  return names;
}

ParseStop FindParseStop(const char* text) {
  ParseStop r{false, false, 0};
  std::string compact = text ? text : "";
  KILLSPACES(compact.data());
  compact.resize(std::strlen(compact.c_str()));
  if (compact.size() > size_t(kMaxFormulaLength)) {
    r.tooLong = true;
    r.position = kMaxFormulaLength;
    return r;
  }
  VarConstListBlock list{};
  NodeBufferBlock nodes{};
  r.valid = ParseFormula(compact.c_str(), list.cells, nodes.cells, r.position) != 0;
  return r;
}

uint16_t CHECKFORMULA(char* text) {
  HVARCONSTLIST list = CREATEVARCONSTLIST();
  HNODEBUFFER buffer = CREATENODEBUFFER();
  const uint16_t ok = (list && buffer && MAKETREE(text, list, buffer)) ? 1 : 0;
  if (!list || !buffer) KILLSPACES(text);
  DELETENODEBUFFER(buffer);
  DELETEVARCONSTLIST(list);
  return ok;
}

// --- Evaluation --------------------------------------------------------------------

namespace {

// COMPUTE one level down. A buffer that no parse built may hold a cycle; the depth
// bound keeps its walk on the stack (a parsed tree never comes near it).
double Eval(LPNODE buffer, uint16_t index, LPVARCONSTLIST list, int depth) {
  if (index == 0 || index >= kNodeCells || depth > kMaxTreeDepth)
    return std::numeric_limits<double>::quiet_NaN();
  const node& n = buffer[index];
  switch (n.bInfo) {
    case kNodePow:
    case '^': {
      const double exponent = Eval(buffer, n.wRight, list, depth + 1);  // right before left
      return mathfn::Pow(Eval(buffer, n.wLeft, list, depth + 1), exponent);
    }
    case kNodeNeg: return -Eval(buffer, n.wLeft, list, depth + 1);
    case kNodePlus: return Eval(buffer, n.wLeft, list, depth + 1);
    case '+': {
      const double l = Eval(buffer, n.wLeft, list, depth + 1);
      return l + Eval(buffer, n.wRight, list, depth + 1);
    }
    case '-': {
      const double l = Eval(buffer, n.wLeft, list, depth + 1);
      return l - Eval(buffer, n.wRight, list, depth + 1);
    }
    case '*': {
      const double l = Eval(buffer, n.wLeft, list, depth + 1);
      return l * Eval(buffer, n.wRight, list, depth + 1);
    }
    case '/': {
      const double l = Eval(buffer, n.wLeft, list, depth + 1);
      return l / Eval(buffer, n.wRight, list, depth + 1);
    }
    default: {
      if (const fn::Function* f = fn::ByCode(n.bInfo)) {
        const double a = Eval(buffer, n.wLeft, list, depth + 1);
        if (f->arity == 1) return f->unary(a);
        return f->binary(a, Eval(buffer, n.wRight, list, depth + 1));
      }
      // A letter or number cell: code - 97 is cell 0..127 for codes 97..224.
      const unsigned cell = unsigned(n.bInfo) - 'a';
      if (cell < unsigned(kListCells)) return list[cell].dValue;
      return std::numeric_limits<double>::quiet_NaN();
    }
  }
}

}  // namespace

double COMPUTE(LPNODE buffer, uint16_t index, LPVARCONSTLIST list) {
  return Eval(buffer, index, list, 1);
}
