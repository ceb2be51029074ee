// The keyboard break (Ctrl-C, Ctrl-Break, SIGINT, SIGTERM): a flag set by the
// host's handler and tested by the run before every read of a log line. It is
// the only global state the core sees.
#pragma once

namespace mebra {

// True once a break has arrived.
bool breakRequested();
// Sets the flag; async-signal-safe (the handler calls it).
void requestBreak();
// Clears the flag (tests, and the start of an in-process run).
void clearBreak();

}  // namespace mebra
