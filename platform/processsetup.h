// What a program of ours sets before it makes its Qt application object.
#pragma once

#include <QtGlobal>

// Qt's regular expressions (the file dialogs' name filters use them) are
// interpreted rather than compiled to machine code, which would need memory both
// writable and executable: no mapping of the process is ever both. Read by Qt once,
// so set before anything of Qt runs.
inline void UseInterpretedRegularExpressions() { qputenv("QT_ENABLE_REGEXP_JIT", "0"); }
