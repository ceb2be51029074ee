// Running one file list through the catalogues: the board's file is opened,
// the board record written, and every line of the list handed to the
// writers until a prompt line leaves the list or the log ends.
#pragma once

#include "log/run_state.h"

namespace mebra {

// True when the command typed at the prompt line `line` leaves the list: it
// begins, blanks removed, with F, M, S, J or Q in either case. Called for
// few lines, and out of line, to leave the list loop small.
[[gnu::noinline]] bool leavesList(const char* line);
// Its plain twin: the command taken out of the line whole, then looked at.
bool leavesListPlain(const char* line);

// Builds the one-line list keys (boardCode, pathCodes) for a list at `depth`.
void buildOneLineKeys(const NavigationState& nav, int depth, ListKeys& keys);

// Runs the list chosen by the prompt line in `state.lineBuf` (the log is
// positioned after it); returns with the log at the start of the line that
// ended the list, or at its end. kEnd when the run must end (a board file
// that cannot be opened, a failed write: the message has been written).
[[nodiscard]] Step captureList(RunState& state);
// captureList() that holds the prompt line that ended the list (see
// RunState::heldLineStart) instead of putting the log back to it.
[[nodiscard]] Step captureListHoldingPrompt(RunState& state);

}  // namespace mebra
