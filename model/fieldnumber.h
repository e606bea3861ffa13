// Numbers in dialog fields. A field shows a double as "%lf" prints it (fixed, six
// decimals) when that text reads back as the same double, else as the shortest text
// that does; it reads one as "%lf" scans it: blanks, then a number at the start of
// the text, whatever follows ("1.5x" reads as 1.5). Both work in the C locale
// whatever the user's locale is, so "0.100000" means the same everywhere.
//
// So a field the user leaves alone gives back the stored value bit for bit: the
// shown text reads as exactly that double (a non-finite value shows as "inf" or
// "nan", which reads as none and so leaves the value as it is).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// 0.1 -> "0.100000", 80 -> "80.000000", 1.41421356237 -> "1.41421356237",
// 4e-7 -> "4e-07", 1e300 -> "1e+300". The fixed form with `decimals` decimals is
// taken when it reads back as v and is at most 32 characters long (a field shows
// its text whole and reads it whole); otherwise the shortest round-trip form.
std::string FormatFieldNumber(double v, int decimals = 6);

// True when a finite number starts the text (after blanks; a "+" or "-" sign may
// lead); v is then that number, otherwise v is left as it was. "abc", "", "-",
// "inf", "nan" and numbers beyond the range of a double ("1e999", "1e-999") read as none.
bool ReadFieldNumber(std::string_view text, double& v);

// "%ld" for the 32-bit counts: blanks, an optional sign, digits. False (v unchanged)
// when no digit starts the text or the number does not fit 32 bits.
bool ReadFieldCount(std::string_view text, int32_t& v);
