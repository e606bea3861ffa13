// The program's command line: --help and --version, answered without a window
// (they need no display), and the files to open.
#pragma once

#include <QStringList>
#include <optional>

// Before the application starts: answers --help and --version on standard output.
// Returns the exit status when the program ends here, nothing when it starts.
std::optional<int> AnswerWithoutWindows(int argc, char** argv);

// Once the application runs (Qt has taken its own options such as -platform): the
// files named, in order. An unknown option is reported on standard error, with
// the exit status in status; the list is then empty.
QStringList FileArguments(const QStringList& arguments, std::optional<int>& status);
