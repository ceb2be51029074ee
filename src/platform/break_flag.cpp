#include "platform/break_flag.h"

#include <csignal>

namespace mebra {
namespace {
volatile std::sig_atomic_t gBreakFlag = 0;
}  // namespace

bool breakRequested() { return gBreakFlag != 0; }
void requestBreak() { gBreakFlag = 1; }
void clearBreak() { gBreakFlag = 0; }

}  // namespace mebra
