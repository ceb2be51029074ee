// The command line: options into RunOptions, the usage text, the banner and
// the message of a keyboard break.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "log/run_options.h"
#include "output/screen.h"

namespace mebra {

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
