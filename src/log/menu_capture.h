// Capturing the menu that the service printed after a command: the items
// numbered with full-width digits, read line by line into the menu table up
// to the next prompt line, to which the log is put back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "log/line_reader.h"
#include "log/line_sizes.h"
#include "log/log_stream.h"

namespace mebra {

inline constexpr int kMenuSlots = 50;  // slot 0 is a guard, 1-49 items
inline constexpr int kLastMenuItem = 49;

// "Ｅ．コーナー終了": the item that closes the menu of a corner.
inline constexpr char kCornerEndItem[] =
    "\x82"
    "d\x81"
    "D\x83R\x81[\x83i\x81[\x8fI\x97\xb9";
// "．": the full-width period after an item's number.
inline constexpr char kFullWidthPeriod[] =
    "\x81"
    "D";

// The items of the last captured menu. An empty slot ends the menu; slots
// behind it keep older items, so readers stop at the first empty slot.
struct MenuTable {
  // Menu lines split before and the items they gave: a service prints the
  // same menus again and again, and a line is split the same way each time
  // (the items it gives depend on its bytes and the first number looked
  // for alone). Each item is a piece of its line, kept as where it stands
  // and how long it is. Kept by captureMenu() for the run; in front of the
  // slots, so that nothing stands between the last slot and what follows
  // the table.
  // A line of at most kText bytes (its terminator is not kept).
  template <std::size_t kText>
  struct RememberedLine {
    static constexpr int kItems = 4;  // a line that gives more is not kept
    std::uint8_t size = 0;            // its bytes and terminator, 0 for none
    std::uint8_t first = 0;           // the first number looked for
    std::uint8_t next = 0;            // the number to look for after it
    std::uint8_t itemAt[kItems] = {};
    std::uint8_t itemLength[kItems] = {};
    char text[kText] = {};
  };
  // Kept in sets of kWays lines, the line used last first: a line lost to
  // another of its set costs a split, and the menus of one visit to the
  // service come back in the same order on the next. Most menu lines are
  // short, so they have a table of their own with room for fewer bytes.
  static constexpr std::size_t kWays = 4;
  static constexpr std::size_t kShortText = 47;
  using ShortLine = RememberedLine<kShortText>;
  using LongLine = RememberedLine<kLineBufferSize - 1>;
  static constexpr std::size_t kShortLines = 4096;  // multiples of kWays
  static constexpr std::size_t kLongLines = 1536;
  ShortLine shortLines[kShortLines] = {};
  LongLine longLines[kLongLines] = {};
  // False when no item of the last captured menu can hold the corner end
  // item: every item is a piece of a line split into items, or that item
  // itself, and none of those lines held the bytes of its "Ｅ．". Spares
  // the search of every item after most menus.
  bool mayHoldCornerEnd = false;
  char slot[kMenuSlots][kItemSize] = {};
};

// Where a line holds the bytes of the full-width period, 0x81 0x44: every
// item number is followed by one, and the corner end item begins with
// "Ｅ．", so a line without them holds no item. The bytes of "Ｅ．"
// (0x82 0x64 0x81 0x44) must be there for the corner end item to be.
struct PeriodBytes {
  bool period = false;
  int lastCorner = -1;  // where the last "Ｅ．" bytes begin, -1 for none
};
// The period bytes of the line of `length` bytes in `lineBuffer`, looked
// at sixteen pairs of bytes at a time where the machine can.
// REQUIRES: `lineBuffer` has kLineBufferSize bytes, the line at most
// kLineTextBytes, as for a line read into it.
PeriodBytes findPeriodBytes(const char* lineBuffer, int length);
// findPeriodBytes() byte by byte, of any line: its plain twin.
PeriodBytes findPeriodBytesPlain(const char* line, int length);

// Copies `text` (at most `length` bytes) into an item slot, cut at a
// character boundary so that at most 77 bytes are kept; returns how many.
std::size_t copyItemText(char* slot, const char* text, std::size_t length);

// Looks for item `n` (>= 1) in the menu line `line`, a working copy that
// this may change. When found: the item's text goes to `slot`, the line
// loses everything before the next item (when one follows), true.
// Otherwise nothing changes and the result is false.
// REQUIRES: `line` holds at most kLineBufferSize - 1 bytes, as a line read
// into the line buffer does.
bool splitMenuItem(char* line, char* slot, int n);

// Reads menu lines from the log into `menu` until a prompt line or the end
// of the log; leaves the log at the start of that prompt line (or at its
// end) and `lineBuffer` holding the last line read.
// REQUIRES: `lineBuffer` has kLineBufferSize bytes.
void captureMenu(char* lineBuffer, MenuTable& menu, LogStream& log);
// captureMenu() that does not put the prompt line back: true when the menu
// ended at one, which `lineBuffer` then holds, the log standing behind it,
// and *promptStart is where it starts. Reading it again would give the
// same bytes, so the caller takes it from here.
bool captureMenuToPrompt(char* lineBuffer, MenuTable& menu, LogStream& log,
                         std::uint64_t* promptStart);
// captureMenu() the plain way, every line split anew: the measure of the
// one that remembers lines.
void captureMenuPlain(char* lineBuffer, MenuTable& menu, LogStream& log);

}  // namespace mebra
