// Following the user's way through the service: J enters a SIG, M goes back
// to its top menu, S and F back to an earlier menu, a number chooses a menu
// item; a chosen "２．ファイル一覧" starts a file list.
#pragma once

#include "log/run_state.h"

namespace mebra {

// "２．ファイル一覧": the item that opens a board's file list.
inline constexpr char kFileListItem[] =
    "\x82Q\x81"
    "D\x83t\x83@\x83"
    "C\x83\x8b\x88\xea\x97\x97";
// "このＳＩＧについて": the item of a SIG whose boards are coded differently.
inline constexpr char kAboutSigItem[] =
    "\x82\xb1\x82\xcc\x82r\x82h\x82"
    "f\x82\xc9\x82\xc2\x82\xa2\x82\xc4";

// Acts on the line in `state.lineBuf` when it is a prompt line, with the log
// positioned after it and linePos0 at its start. May read ahead (menus) and
// put the log back. kEnd when closing a board file showed a write failure.
[[nodiscard]] Step onLine(RunState& state);
// onLine() that leaves a prompt line that ended a menu held (see
// RunState::heldLineStart) instead of putting the log back to it.
[[nodiscard]] Step onLineHoldingPrompt(RunState& state);
// Acts on the line in `state.lineBuf`, a prompt line, as onLine() does,
// holding the prompt line that ends a menu.
// REQUIRES: isPromptLine(state.lineBuf), no line held.
[[nodiscard]] Step onPromptLine(RunState& state);
// Puts the log back to the held prompt line, if one is held.
void putBackHeldLine(RunState& state);

// Whether `item` holds `pattern` starting at one of its characters, as
// itemHoldsPlain() says: the item's pairs of bytes looked at sixteen at a
// time for the pattern's first two, where the machine can.
// REQUIRES: `item` starts a slot of kItemSize bytes that holds its
// terminator (a menu item or a path item); `pattern` is not empty.
bool itemHolds(const char* item, const char* pattern);
// sjisFindText(item, pattern) != nullptr: itemHolds() the plain way.
bool itemHoldsPlain(const char* item, const char* pattern);

// Copies `text` into `dest` of `size` bytes, cut at a character boundary.
void copySjisCut(char* dest, std::size_t size, const char* text,
                 std::size_t length);

}  // namespace mebra
