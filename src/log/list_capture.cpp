#include "log/list_capture.h"

#include <cstring>
#include <string>

#include "log/line_reader.h"
#include "log/list_writers.h"
#include "log/navigation_tracker.h"
#include "output/board_list_files.h"
#include "output/csv_export.h"
#include "output/listing_line.h"
#include "output/one_line_list.h"
#include "sjis/sjis_string.h"

namespace mebra {
namespace {

// Copies `text` into a key of `size` bytes, cut at what fits.
void setKey(char* key, std::size_t size, const char* text) {
  copySjisCut(key, size, text, std::strlen(text));
}

char numberCode(const char* number, std::int32_t base) {
  return itemCode(parseLong(number), base);
}

void buildSubPath(const NavigationState& nav, int depth, ListKeys& keys) {
  const auto& number = nav.path.pathNumber;
  char text[3 * kItemSize + 4];
  switch (depth) {
    case 3:
      text[0] = '\0';
      break;
    case 4:
      std::strcpy(text, number[3]);
      break;
    case 5:
    case 6:
      std::strcpy(text, number[3]);
      std::strcat(text, "-");
      std::strcat(text, number[4]);
      if (depth == 6) {
        std::strcat(text, "-");
        std::strcat(text, number[5]);
      }
      break;
    default:
      return;
  }
  setKey(keys.subPath, sizeof keys.subPath, text);
}

}  // namespace

bool leavesListPlain(const char* line) {
  char command[kCommandSize];
  extractTypedCommand(line, command);
  removeBlanks(command);
  switch (toUpperAscii(static_cast<unsigned char>(command[0]))) {
    case 'F':
    case 'M':
    case 'S':
    case 'J':
    case 'Q':
      return true;
    default:
      return false;
  }
}

bool leavesList(const char* line) {
  // The typed command is made of the bytes 0x20-0x7F behind the line's first
  // "=", up to 77 of them; blanks removed, its first byte decides. Most
  // prompt lines within a list have nothing typed, the others one command:
  // found in one walk, with the prompt marker looked for only when it
  // leaves. The plain way decides the unusual lines: an "=" that may be the
  // second byte of a character (then the command is behind a later one), a
  // BS, which takes a kept byte back, and a run of blanks as long as the
  // command.
  const char* equals = std::strchr(line, '=');
  if (equals == nullptr) return false;
  if (!startsCharacter(line, equals)) return leavesListPlain(line);
  std::size_t kept = 0;
  int first = 0;  // the command's first byte that is no blank
  for (const char* p = equals + 1; *p != '\0' && *p != '\n'; ++p) {
    const auto b = static_cast<unsigned char>(*p);
    if (b == 0x08) return leavesListPlain(line);
    if (first != 0 || b < 0x20 || b > 0x7F) continue;
    // As many blanks as the command holds: the plain way counts on.
    if (kept == kCommandSize - 1) return leavesListPlain(line);
    ++kept;
    if (b != ' ') first = toUpperAscii(b);
  }
  switch (first) {
    case 'F':
    case 'M':
    case 'S':
    case 'J':
    case 'Q':
      break;
    default:
      return false;
  }
  // A prompt line mostly begins with the marker; the bytes before the "="
  // are no terminator, so they can be compared at once.
  constexpr std::size_t kMarkerLength = sizeof kPromptMarker - 1;
  if (static_cast<std::size_t>(equals - line) >= kMarkerLength &&
      std::memcmp(line, kPromptMarker, kMarkerLength) == 0) {
    return true;
  }
  return isPromptLine(line);
}

void buildOneLineKeys(const NavigationState& nav, int depth, ListKeys& keys) {
  const auto& number = nav.path.pathNumber;
  char codes[4] = {};
  if (nav.aboutSig) {
    const char* board = number[2];
    if (std::strcmp(board, "7") == 0) board = "#";
    if (std::strcmp(board, "4") == 0) board = "$";
    if (depth == 5) {
      codes[0] = numberCode(number[4], 1);
      board = codes;
    }
    setKey(keys.boardCode, sizeof keys.boardCode, board);
    setKey(keys.pathCodes, sizeof keys.pathCodes, number[3]);
    return;
  }
  switch (depth) {
    case 3:
      setKey(keys.pathCodes, sizeof keys.pathCodes, number[2]);
      setKey(keys.boardCode, sizeof keys.boardCode, " ");
      return;
    case 4:
    case 5:
    case 6:
      for (int k = 2; k < depth - 1; ++k)
        codes[k - 2] = numberCode(number[k], 10);
      std::memcpy(keys.pathCodes, codes, sizeof keys.pathCodes);
      keys.boardCode[0] = numberCode(number[depth - 1], 10);
      keys.boardCode[1] = '\0';
      return;
    default:
      return;
  }
}

namespace {

// Calls `call` on every writer switched on, in order, up to the first that
// fails; the writers are known here, so no call goes through a table.
template <typename Call, typename... Writers>
[[gnu::always_inline]] inline ListResult forEachWriter(Call call,
                                                       Writers&... writers) {
  ListResult result;
  // A failure ends the run: the writers are laid out for success.
  (void)((!writers.enabled() ||
          __builtin_expect((result = call(writers)).ok(), true)) &&
         ...);
  return result;
}

}  // namespace

Step captureListHoldingPrompt(RunState& st) {
  NavigationState& nav = st.nav;
  const int d = nav.depth;
  const auto& number = nav.path.pathNumber;
  const ListContext list{d, d >= 1 ? nav.path.pathItem[d - 1] : "", number[2],
                         d >= 4 || d < 3 ? number[3] : "",
                         d >= 5 || d < 3 ? number[4] : ""};
  buildSubPath(nav, d, st.keys);
  BoardListWriter board(st);
  DatabaseListWriter database(st);
  OneLineListWriter oneLine(st);
  CsvListWriter csv(st);
  const auto all = [&](auto step) __attribute__((always_inline)) {
    return forEachWriter(step, board, database, oneLine, csv);
  };

  ListResult result = all([&](auto& writer) { return writer.beginList(list); });
  bool endedByPrompt = false;
  ReadLine read{};
  // The first line goes to the writers untested, unless it begins with 0x1A
  // and so reaches no writer: then its command is tested as any later one's.
  // A later line delivered without an "=" holds no typed command, so it is
  // not looked into for one.
  for (bool firstLine = true; result.ok(); firstLine = false) {
    st.linePos0 = st.log.tell();
    const bool delivered =
        readLogLine(st.lineBuf, kLineCapacity, st.log, &read);
    if (!delivered && st.log.atEnd()) break;
    if ((!delivered || (!firstLine && read.equals)) && leavesList(st.lineBuf)) {
      endedByPrompt = true;
      break;
    }
    // A line that begins with 0x1A goes to no writer. The line is measured
    // and classified once for all writers (the one-line writer's cut of a
    // completing line cannot make it a listing line); the one-line writer
    // measures it again when it cuts it, and the writers after it see the
    // cut.
    if (delivered) {
      ListLine line = measureReadLine(st.lineBuf, read.length);
      result = all([&](auto& writer) __attribute__((always_inline)) {
        return writer.line(line);
      });
    }
  }
  // An entry still open is completed here, under this list's keys.
  if (result.ok() && !st.log.stopped()) {
    result = all([](auto& writer) { return writer.endList(); });
  }
  if (!result.ok()) return endRun(st, result);
  nav.listActive = false;
  // What the list wrote goes to the output held across lists (no system
  // call), so that whatever writes that out next (a full pool, a break, a
  // message that ends the run) writes everything; a failure shows again at
  // the stream's next write or when the file is put back.
  board.finish();
  oneLine.finish();
  csv.finish();
  if (endedByPrompt) st.heldLineStart = st.linePos0;
  return Step::kGoOn;
}

Step captureList(RunState& st) {
  const Step step = captureListHoldingPrompt(st);
  putBackHeldLine(st);
  return step;
}

}  // namespace mebra
