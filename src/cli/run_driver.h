// The whole program: banner, options, outputs, every log through the log
// interpretation, the closing of the outputs and the exit code.
#pragma once

#include <string>
#include <vector>

#include "platform/arguments.h"
#include "platform/host.h"

namespace mebra {

// Runs the program on the words of the command line after the program's
// name and returns the exit code: 0 a normal end (or a keyboard break), 1 a
// failure, 255 a damaged navigation state.
int run(const std::vector<Argument>& words, Host& host);

}  // namespace mebra
