// The command line: options into RunOptions, the usage text, the banner and
// the message of a keyboard break.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output/board_list_files.h"
#include "output/screen.h"

namespace mebra {

// Directory values hold at most this many bytes, the final "\" included.
inline constexpr std::size_t kDirectorySize = kMaxDirectoryBytes + 1;

// Flags are 0 when off and -1 when on.
struct RunOptions {
  char listDir[kDirectorySize] = {};  // "" or ending in "\"
  char csvDir[kDirectorySize] = {};
  std::int16_t csvEnabled = 0;
  std::int16_t relationalCsv = 0;
  std::int16_t screenEcho = 0;
  std::int16_t oneLineMode = 0;  // 0: no one-line list
};

enum class ParseResult {
  kGoOn,
  kRejected,     // the caller writes the usage text; exit code 1
  kNameTooLong,  // a directory value the host cannot take (message written)
};

// Fills `options` from the argument list; option arguments are upper-cased
// in place. Writes its messages itself (the /V error, a name too long).
[[nodiscard]] ParseResult parseOptions(std::vector<std::string>& arguments,
                                       RunOptions& options, Screen& screen);

void printBanner(Screen& screen);
void printUsage(Screen& screen);

// What a keyboard break shows; returns 0, the exit code.
int onBreak(Screen& screen);

}  // namespace mebra
