#include "log/list_capture.h"

#include <cstring>
#include <string>

#include "log/line_reader.h"
#include "log/navigation_tracker.h"
#include "output/board_list_files.h"
#include "output/catalogue_text.h"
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

// True when the typed command of the line leaves the list.
bool leavesList(const char* line) {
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

// The board's row in the database: its keys, title, the titles of the menu
// items on the way from the SIG's top menu, and the name of its list file.
DbOutcome writeDatabaseBoard(RunState& st, int d, const char* boardTitle,
                             const char* first, const char* second,
                             const char* third) {
  const NavigationState& nav = st.nav;
  char path[1024];
  std::size_t n = 0;
  const int from = d >= 3 ? 2 : d - 1;
  for (int k = from < 1 ? 1 : from; k <= d - 1 && k < kPathSlots; ++k) {
    const char* item = nav.path.pathItem[k];
    if (n > 0 && n + 3 < sizeof path) {
      std::memcpy(path + n, " > ", 3);
      n += 3;
    }
    const std::size_t fit =
        sjisFitLength(item, std::strlen(item), sizeof path - n);
    std::memcpy(path + n, item, fit);
    n += fit;
  }
  // The list file's name as it stands in the directory (the host's
  // lookup finds an existing file in any letter case); as made where the
  // host has no paths.
  BoardListName listName;
  makeBoardListName("", nav.sigName, first, second, third, nav.aboutSig != 0,
                    listName);
  std::string listFile;
  std::string hostPath;
  if (st.files.resolveHostPath(listName.dosName(st.options.listDir),
                               hostPath)) {
    const std::size_t slash = hostPath.find_last_of("/\\");
    listFile = hostPath.substr(slash == std::string::npos ? 0 : slash + 1);
  } else {
    const std::string sjis = std::string(listName.sigPart) + listName.tail;
    char utf8[3 * sizeof listName.sigPart + sizeof listName.tail];
    bool lossy = false;
    listFile.assign(utf8, sjisToUtf8(sjis, utf8, &lossy));
  }
  return st.database.writeBoard(DbBoard{nav.sigName, nav.path.pathNumber[2],
                                        st.keys.subPath, boardTitle,
                                        std::string_view(path, n), listFile});
}

}  // namespace

void buildOneLineKeys(const NavigationState& nav, int depth, ListKeys& keys) {
  const auto& number = nav.path.pathNumber;
  char codes[4] = {};
  if (nav.aboutSig != 0) {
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

Step captureList(RunState& st) {
  NavigationState& nav = st.nav;
  const RunOptions& options = st.options;
  const int d = nav.depth;
  const auto& number = nav.path.pathNumber;
  const char* boardTitle = d >= 1 ? nav.path.pathItem[d - 1] : "";
  const char* first = number[2];
  const char* second = d >= 4 || d < 3 ? number[3] : "";
  const char* third = d >= 5 || d < 3 ? number[4] : "";
  switch (openBoardList(st.files, st.screen, options.listDir, nav.sigName,
                        first, second, third, boardTitle, st.listStream,
                        st.boardFiles, nav.aboutSig != 0)) {
    case BoardOpen::kOpened:
      break;
    case BoardOpen::kCannotOpen:
      st.exitCode = 1;
      return Step::kEnd;
    case BoardOpen::kPreviousFailed:
      return st.diskFull();
  }
  st.screen.out("o");
  buildSubPath(nav, d, st.keys);
  const bool csv = options.csvEnabled != 0 || options.relationalCsv != 0;
  if (csv) formatCsvKeys(st.csvKeys, nav.sigName, number[2], st.keys.subPath);
  if (options.relationalCsv != 0 &&
      !writeBoardRecord(st.boardCsvStream, st.csvKeys, boardTitle)) {
    return st.diskFull();
  }

  const bool database = st.database.isOpen();
  if (database) {
    const DbOutcome written =
        writeDatabaseBoard(st, d, boardTitle, first, second, third);
    if (written != DbOutcome::kOk) return st.databaseFailed(written);
  }

  // What stays the same for the whole list, taken once.
  const bool echo = options.screenEcho != 0;
  const bool oneLine = options.oneLineMode != 0;
  const CsvStreams csvStreams = st.csvStreams();
  bool keysBuilt = false;
  OneLineKeys oneLineKeys;
  bool endedByPrompt = false;
  st.linePos0 = st.log.tell();
  ReadLine read{};
  bool delivered = readLogLine(st.lineBuf, kLineCapacity, st.log, &read);
  // The first line goes to the writers untested, unless it begins with 0x1A
  // and so reaches no writer: then its command is tested as any later one's.
  if (!delivered && st.log.atEnd()) {
    nav.listActive = 0;
  } else if (!delivered && leavesList(st.lineBuf)) {
    nav.listActive = 0;
    endedByPrompt = true;
  }

  while (nav.listActive != 0) {
    // A line that begins with 0x1A goes to no writer.
    if (delivered) {
      // The line is measured and classified once for all three writers
      // (they recognise listing lines alike; the one-line writer's cut of a
      // completing line cannot make it one). The one-line writer measures
      // the line again when it cuts it, and the CSV writer sees the cut.
      ListLine line = measureReadLine(st.lineBuf, read.length);
      if (!writeBoardLine(line, st.listStream, st.boardWriter, echo,
                          st.screen)) {
        return st.diskFull();
      }
      // The database takes the line before the one-line writer may cut it,
      // so that its rows are the same whatever else the run writes.
      if (database) {
        const DbOutcome written = st.database.writeLine(line);
        if (written != DbOutcome::kOk) return st.databaseFailed(written);
      }
      if (oneLine) {
        if (!keysBuilt) {
          buildOneLineKeys(nav, d, st.keys);
          oneLineKeys = measureOneLineKeys(nav.sigName, st.keys.boardCode,
                                           st.keys.pathCodes);
          keysBuilt = true;
        }
        feedOneLineList(st.lineBuf, line, st.oneLineStream, st.oneLineWriter,
                        st.options.oneLineMode, oneLineKeys, st.screen);
      }
      if (csv && !writeCsvLine(csvStreams, st.csvWriter, st.csvKeys, line)) {
        return st.diskFull();
      }
    }
    st.linePos0 = st.log.tell();
    delivered = readLogLine(st.lineBuf, kLineCapacity, st.log, &read);
    // A delivered line without an "=" holds no typed command, so it is not
    // looked into for one.
    const bool mayLeave = !delivered || read.equals;
    if (!delivered && st.log.atEnd()) {
      nav.listActive = 0;
    } else if (mayLeave && leavesList(st.lineBuf)) {
      nav.listActive = 0;
      endedByPrompt = true;
    }
  }

  // An entry still open is completed here, under this list's keys.
  if (!st.log.stopped()) {
    if (!writeBoardLine("", st.listStream, st.boardWriter, echo, st.screen)) {
      return st.diskFull();
    }
    char empty[1] = {'\0'};
    if (oneLine && st.oneLineWriter.recordPending) {
      feedOneLineList(empty, st.oneLineStream, st.oneLineWriter,
                      st.options.oneLineMode, nav.sigName, st.keys.boardCode,
                      st.keys.pathCodes, st.screen);
    }
    const ListLine none = measureListLine(empty, 0);
    if (csv && !writeCsvLine(csvStreams, st.csvWriter, st.csvKeys, none)) {
      return st.diskFull();
    }
    if (database) {
      const DbOutcome written = st.database.writeLine(none);
      if (written != DbOutcome::kOk) return st.databaseFailed(written);
    }
  }
  nav.listActive = 0;
  // What the list wrote goes to the output held across lists (no system
  // call), so that whatever writes that out next (a full pool, a break, a
  // message that ends the run) writes everything; a failure shows again at
  // the stream's next write or when the file is put back.
  for (TextWriter* stream :
       {&st.listStream, &st.oneLineStream, &st.entryCsvStream,
        &st.fileCsvStream, &st.boardCsvStream}) {
    (void)stream->flush();
  }
  if (endedByPrompt) st.log.seek(st.linePos0);
  return Step::kGoOn;
}

}  // namespace mebra
