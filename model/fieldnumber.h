// Numbers in dialog fields. A field shows a double as "%lf" prints it (fixed, six
// decimals) and reads one as "%lf" scans it: blanks, then a number at the start of
// the text, whatever follows ("1.5x" reads as 1.5). Both work in the C locale
// whatever the user's locale is, so "0.100000" means the same everywhere.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// "%lf": 0.1 -> "0.100000", 80 -> "80.000000".
std::string FormatFieldNumber(double v);

// True when a finite number starts the text (after blanks; a "+" or "-" sign may
// lead); v is then that number, otherwise v is left as it was. "abc", "", "-",
// "inf", "nan" and numbers beyond the range of a double ("1e999", "1e-999") read as none.
bool ReadFieldNumber(std::string_view text, double& v);

// "%ld" for the 32-bit counts: blanks, an optional sign, digits. False (v unchanged)
// when no digit starts the text or the number does not fit 32 bits.
bool ReadFieldCount(std::string_view text, int32_t& v);
