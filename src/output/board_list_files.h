// Board list files: one ".LST" catalogue per board in the list directory,
// named from the SIG name and the menu numbers that lead to the board,
// created with a header or continued, and written entry by entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "output/kept_board_files.h"
#include "output/listing_line.h"
#include "output/screen.h"
#include "platform/byte_vector.h"
#include "platform/host.h"
#include "platform/text_writer.h"

namespace mebra {

// "　　 ファイル名　　登録者ＩＤ　登録日　　サイズ　　アクセス": the column
// header below a new file's title, its titles above the listing columns.
inline constexpr char kColumnHeader[] =
    "\x81@\x81@ \x83t\x83@\x83"
    "C\x83\x8b\x96\xbc\x81@\x81@\x93o\x98^\x8e\xd2\x82h\x82"
    "c\x81@\x93o\x98^\x93\xfa\x81@\x81@\x83T\x83"
    "C\x83Y\x81@\x81@\x83"
    "A\x83N\x83Z\x83X";

// The longest directory value the host accepts, its final "\" included.
inline constexpr std::size_t kMaxDirectoryBytes = 4095;

// The code of a menu number: "0" + n below `base`, "A" + (n - base) from
// there, modulo 256.
char itemCode(std::int32_t n, std::int32_t base);

// The name of a board's file: the directory value, the SIG-name part (5 or
// 6 bytes, bytes that cannot stand in a file name made "_"), and the codes
// and extension. `full` is the name as messages show it.
struct BoardListName {
  char sigPart[8];
  char tail[16];
  char full[kMaxDirectoryBytes + 32];
  DosName dosName(std::string_view listDir) const {
    return DosName{listDir, sigPart, tail};
  }
};

void makeBoardListName(const char* listDir, const char* sigName,
                       const char* firstNumber, const char* secondNumber,
                       const char* thirdNumber, bool aboutSig,
                       BoardListName& name);

// Lives for the whole run.
struct BoardWriterState {
  bool afterListing = false;
  std::uint16_t writtenLineCount = 0;
};

enum class BoardOpen {
  kOpened,
  kCannotOpen,     // the message has been written
  kPreviousFailed  // putting the previous list stream's file back, closing
                   // a kept file to make room, or writing what such a
                   // closed file held, showed a write failure
};

// Puts the file of `listStream` back into `kept` and opens the board's file
// in its place: the kept one, or a new open (a new file gets the title and
// the column header). The file is kept open after its list, while there
// is room.
[[nodiscard]] BoardOpen openBoardList(
    FileSystem& files, Screen& screen, const char* listDir, const char* sigName,
    const char* firstNumber, const char* secondNumber, const char* thirdNumber,
    const char* boardTitle, TextWriter& listStream, KeptBoardFiles& kept,
    bool aboutSig);

// The one to call for each line of a list, measured by measureReadLine():
// a listing line is written, the line that ends an entry is written when it
// holds "(" and is followed by an empty line. Written lines are echoed in
// colour or counted with progress marks. False when a write failed. The
// usual line is written in line; the others go to writeBoardLineSlowly().
[[nodiscard]] inline bool writeBoardLine(const ListLine& line,
                                         TextWriter& listStream,
                                         BoardWriterState& state,
                                         bool screenEcho, Screen& screen);
// The general way of writeBoardLine(), out of line, for every line, the
// unusual ones included: called by it, and by the tests that hold the two
// to the same bytes. No other caller needs it.
[[nodiscard]] bool writeBoardLineSlowly(const ListLine& line,
                                        TextWriter& listStream,
                                        BoardWriterState& state,
                                        bool screenEcho, Screen& screen);

// Copies n bytes as memcpy() does (its plain twin); a line's length
// without a call or a loop.
inline void copyLineBytes(char* to, const char* from, std::size_t n) {
#if MEBRA_SSE2
  if (n >= 16 && n <= 80) {
    // Sixteen bytes at a time as far as the line goes, the last ones ending
    // with it: overlapping stores write the same bytes again, and nothing
    // outside [0, n) is read or written.
    bytes::store16(to, bytes::load16(from));
    if (n > 32) {
      bytes::store16(to + 16, bytes::load16(from + 16));
      if (n > 48) {
        bytes::store16(to + 32, bytes::load16(from + 32));
        if (n > 64) bytes::store16(to + 48, bytes::load16(from + 48));
      }
    }
    bytes::store16(to + n - 16, bytes::load16(from + n - 16));
    return;
  }
#endif
  std::memcpy(to, from, n);
}

[[gnu::always_inline]] inline bool writeBoardLine(const ListLine& line,
                                                  TextWriter& listStream,
                                                  BoardWriterState& state,
                                                  bool screenEcho,
                                                  Screen& screen) {
  if (line.match == 0 && !state.afterListing) return true;
  // The usual written line in line: it ends in its only LF, it is not
  // echoed, it gets no progress mark, and it fits the buffer. What it
  // stores is what the general path stores: the text, CR LF, and after a
  // line with "(" the empty line.
  const auto count = static_cast<std::uint16_t>(state.writtenLineCount + 1);
  if (!screenEcho && line.textLength + 1 == line.length && count % 100 != 1 &&
      (line.match != 0 || line.open != nullptr)) {
    // Room for the empty line too, which then needs no call.
    if (char* room = listStream.lineRoom(line.textLength + 2)) {
      copyLineBytes(room, line.text, line.textLength);
      listStream.endLine(line.textLength);
      state.writtenLineCount = count;
      if (line.match != 0) {
        state.afterListing = true;
        return true;
      }
      if (listStream.lineRoom(0) != nullptr) {
        listStream.endLine(0);
      } else if (!listStream.writeLine("")) {
        return false;
      }
      state.afterListing = false;
      return true;
    }
  }
  return writeBoardLineSlowly(line, listStream, state, screenEcho, screen);
}

}  // namespace mebra
