// The program's start: the application, the button library, the frame and its
// front end, then the event loop.
#pragma once

// WINMAIN: the whole program. Returns its exit status.
int TarvolMain(int argc, char** argv);
