// The functions of the formula language: one row each. The parser, FunctionNames(),
// COMPUTE, the compiled program, the machine code and the help all read this
// table, so a new function is one row here (plus its math in mathfn and its tests).
//
// A row's node code is what a parse tree stores for a call of it. Codes are never
// renumbered: 1..10 are the first eight functions and the signs (formel.h), the
// added functions take 11 upward. Codes 42..47, 94 and 97 upward belong to the
// operators, letters and numbers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fn {

// Node codes of the added functions.
enum : uint8_t {
  kNodeAbs = 11, kNodeSqrt, kNodeAtan, kNodeAsin, kNodeAcos, kNodeSinh, kNodeCosh,
  kNodeTanh, kNodeFloor, kNodeSign, kNodeMin, kNodeMax, kNodeMod, kNodeAtan2,
};

inline constexpr int kLanes = 16;  // points of one lane call

using Unary = double (*)(double a);
using Binary = double (*)(double a, double b);
// The same function over kLanes values at once, bit for bit the scalar one in
// every lane: d[l] = f(a[l]) or f(a[l], b[l]). The lane code calls these.
using LanesUnary = void (*)(const double* a, double* d);
using LanesBinary = void (*)(const double* a, const double* b, double* d);
// A partial derivative at the arguments (a, b): of a unary function with respect
// to a (b unused), of a binary one with respect to the argument the slot names.
using Partial = double (*)(double a, double b);

struct Function {
  const char* name;  // as written; a call is the name directly followed by "("
  uint8_t code;      // the node code
  uint8_t arity;     // 1 or 2 arguments
  // The value, substitute values included; exactly one is set, by arity.
  Unary unary;
  Binary binary;
  // Machine code: the scalar code calls unary/binary, the lane code these.
  LanesUnary lanesUnary;
  LanesBinary lanesBinary;
  // Derivative rule (formula/derivatives.h): d/da and d/db (dB only for arity 2).
  Partial dA;
  Partial dB;
  // Help: what the call computes, and its values at the edges of its domain
  // (empty when it has none of its own).
  const char* meaning;
  const char* edges;
};

// Every function, in the order the help lists them (the first eight first).
const std::vector<Function>& Functions();
// The function of a node code; null when the code names none.
const Function* ByCode(uint8_t code);
// The function whose name starts text, the longest such name ("sinh" before
// "sin"); null when none does. Only the name is matched, not the "(" after it.
const Function* MatchName(const char* text);

// "sin, cos, ..., atan2": the names in table order.
std::string NameList();
// The help's lines: one per function, "  name(a)    meaning; edges".
std::string HelpText();

}  // namespace fn
