// The help viewer: one window showing the page of a context number. The pages are
// bundled with the program as resources (docs/help/).
#pragma once

class QString;
class QWidget;

enum : unsigned { HELP_CONTEXT = 0x1, HELP_QUIT = 0x2 };

// HELP_CONTEXT opens (or raises) the one help window at the page of context
// `data`; HELP_QUIT closes it. file names the help file the context belongs to
// ("tarvol.hlp"). Returns false for an unknown context or command.
bool WinHelp(QWidget* owner, const char* file, unsigned command, unsigned long data);

// The open help window, or null; the address of the page it shows ("qrc:/help/
// index.html"), or empty.
QWidget* HelpViewer();
QString HelpViewerPage();
