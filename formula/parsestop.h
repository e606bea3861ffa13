// Where the parser stops on a formula, for messages that explain a refusal. It is
// MAKETREE's own grammar (formula/formel.h), run on a scratch list and buffer.
#pragma once

#include <string>
#include <vector>

struct ParseStop {
  bool valid;    // the whole text is a formula: CHECKFORMULA would say 1
  bool tooLong;  // more than kMaxFormulaLength characters once the blanks are gone
  // In the text without its blanks: the character the parser could not take, or
  // the text's length when the text ended too early (or was taken whole). For a
  // text too long, the first character beyond the limit.
  int position;
};

// The text is not changed.
ParseStop FindParseStop(const char* text);

// The names of the functions a formula may call: "sin", "cos", ... "ln".
std::vector<std::string> FunctionNames();
