// Formula engine: parser, variable/constant list and evaluation.
//
// A formula assigns an expression to one lower-case letter: "x=y+1-a*x^2" for a map,
// "x'=-y-z" for a flow. All formulas of an attractor are parsed into one list of 128
// cells: cells 0..25 hold the letters "a".."z", cells 26..125 the numbers written in
// the formulas. Each formula gets its own buffer of 300 tree nodes; node 0 is the
// root record whose wRight names the top of the right-hand side.
//
// The list and node layouts are file formats as well (the list is stored byte for
// byte in .spz files), hence the packed records.
#pragma once

#include <cstdint>

#pragma pack(push, 1)
struct value {
  uint8_t bExist;  // 0 free, 1 constant, 2 variable, 3 number
  double dValue;
};
struct node {
  uint8_t bInfo;    // node code: operator, function, letter or number cell
  uint16_t wLeft;   // left operand / only operand / first argument; 0 = none
  uint16_t wRight;  // right operand / second argument; 0 = none
};
#pragma pack(pop)
static_assert(sizeof(value) == 9 && sizeof(node) == 5);

using VARCONST = value;
using LPVARCONSTLIST = value*;
using NODE = node;
using LPNODE = node*;

// Sizes and cell ranges of the list and the node buffer.
inline constexpr int kListCells = 128;
inline constexpr int kFirstNumberCell = 26;
inline constexpr int kLastNumberCell = 125;
inline constexpr int kNodeCells = 300;
inline constexpr int kMaxFormulaLength = 127;  // characters, without the terminator
inline constexpr int kListBytes = kListCells * int(sizeof(value));  // 1152
// A parsed tree has at most one node per character, so it is never deeper than this.
inline constexpr int kMaxTreeDepth = kMaxFormulaLength;

// Cell states (value::bExist).
enum : uint8_t { kCellFree = 0, kCellConstant = 1, kCellVariable = 2, kCellNumber = 3 };

// Node codes (node::bInfo) besides letters (97..122) and numbers (123..222).
enum : uint8_t {
  kNodeRoot = 0, kNodeSin = 1, kNodeCos = 2, kNodeTan = 3, kNodeCot = 4, kNodeLn = 5,
  kNodeExp = 6, kNodePow = 7, kNodeNeg = 8, kNodePlus = 9, kNodeLog = 10,
};

// Owning handles. A handle value of 0 (nullptr) means "none". The storage is
// zero-filled on creation and released by the matching DELETE function.
struct VarConstListBlock { value cells[kListCells]; };
struct NodeBufferBlock { node cells[kNodeCells]; };
using HVARCONSTLIST = VarConstListBlock*;
using HNODEBUFFER = NodeBufferBlock*;

LPVARCONSTLIST VarConstCells(HVARCONSTLIST h);  // the 128 cells
LPNODE NodeCells(HNODEBUFFER h);                // the 300 nodes

// --- Variable and constant list -------------------------------------------------
HVARCONSTLIST CREATEVARCONSTLIST();        // all cells free, all values 0.0
void DELETEVARCONSTLIST(HVARCONSTLIST h);  // accepts 0
// Marks every cell free and keeps every value, so constants keep their values
// when the formulas are parsed again.
void INITVARCONSTLIST(HVARCONSTLIST h);
double GETVALUE(HVARCONSTLIST h, char letter);           // letter "a".."z"
void SETVALUE(HVARCONSTLIST h, char letter, double v);   // state unchanged
// The n-th constant (from 0) in alphabetical order, or 0 when there are not more.
char GETCONSTANT(HVARCONSTLIST h, int n);

// --- Parser ----------------------------------------------------------------------
// Removes every blank (character 32) in place.
void KILLSPACES(char* text);
HNODEBUFFER CREATENODEBUFFER();            // 300 zero nodes
void DELETENODEBUFFER(HNODEBUFFER h);      // accepts 0
// Parses text (blanks removed in place) into buffer over list. Nonzero when the
// whole text is a valid formula. On failure the list keeps what the parse marked
// and took, and the buffer holds a partial tree. A text longer than 127 characters
// after blank removal is refused (0) before anything is written.
uint16_t MAKETREE(char* text, HVARCONSTLIST list, HNODEBUFFER buffer);
// 1 when text is a valid formula (parsed on a scratch list), else 0. Removes the
// blanks from text as MAKETREE does.
uint16_t CHECKFORMULA(char* text);

// --- Evaluation --------------------------------------------------------------------
// Value of node index of buffer against list; pass node 0's wRight. Never fails:
// infinities, NaN and the math wrappers' substitute values flow through. Index 0
// (a failed parse), an index outside the buffer, a code that names no cell and a
// node deeper than kMaxTreeDepth (only a crafted buffer with a cycle has one) yield
// NaN without reading outside the buffer or the list.
double COMPUTE(LPNODE buffer, uint16_t index, LPVARCONSTLIST list);
