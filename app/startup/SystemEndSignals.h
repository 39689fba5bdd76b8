#pragma once

// The system asks a program to end with a signal: SIGTERM at a log-out or a shut-down, SIGHUP when
// the terminal it was started from closes, SIGINT on Ctrl+C there. Left to their default, these
// end the program on the spot, and a record in progress stays unfinished until the next start
// recovers it, without the seconds still on their way to the disk. Handled, they end the program
// as its own close does. A second Ctrl+C ends it at once, as before; a log-out may repeat its
// signals while the close runs, and they are handled again. A signal the program was started to
// ignore (nohup) stays ignored.
//
// Called once, on the main thread, after the application object exists.
void endOnSystemSignals();
