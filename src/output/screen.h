// What the program shows: its Shift-JIS texts, the names of files in its
// messages and the screen echo of captured lines, on the host's console.
// Names and echoed lines are made safe to show: colour sequences pass,
// other control bytes appear in caret notation (ESC as "^[", DEL as "^?").
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/host.h"

namespace mebra {

class Screen {
 public:
  explicit Screen(Console& console) : console_(console) {}

  // Shift-JIS text of the program's own.
  void out(std::string_view text) {
    console_.writeSjis(ConsoleStream::kOut, text);
  }
  void err(std::string_view text) {
    console_.writeSjis(ConsoleStream::kErr, text);
  }
  void writeTo(ConsoleStream stream, std::string_view text) {
    console_.writeSjis(stream, text);
  }
  // A name as typed on the command line (host text, not converted).
  void hostName(ConsoleStream stream, std::string_view name);
  // A name, or part of one, that came from the log (Shift-JIS).
  void sjisName(ConsoleStream stream, std::string_view name);
  // A captured line in yellow: ESC "[33m", the line, ESC "[0m".
  void echoLine(std::string_view line);
  void flush() { console_.flush(); }
  // Whether text typed at this console is Shift-JIS (Console::typesShiftJis).
  [[nodiscard]] bool typesShiftJis() const { return console_.typesShiftJis(); }

  // Writes the safe form of `text` into `dest` (room for 2 * size bytes);
  // `keepLineFeed` lets LF through. Returns the length written.
  static std::size_t makeSafe(std::string_view text, bool keepLineFeed,
                              char* dest);

 private:
  // Shows `text` safely in pieces through `write`.
  template <typename Write>
  void showSafe(std::string_view text, bool keepLineFeed, Write write);

  Console& console_;
  char scratch_[1024];
};

}  // namespace mebra
