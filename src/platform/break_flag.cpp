#include "platform/break_flag.h"

#include <atomic>

namespace mebra {
namespace {
// Set by a signal handler on POSIX hosts and by the console control
// handler's own thread on Windows: a lock-free atomic is safe for both.
std::atomic<bool> gBreakFlag{false};
static_assert(std::atomic<bool>::is_always_lock_free);
}  // namespace

bool breakRequested() { return gBreakFlag.load(std::memory_order_relaxed); }
void requestBreak() { gBreakFlag.store(true, std::memory_order_relaxed); }
void clearBreak() { gBreakFlag.store(false, std::memory_order_relaxed); }

}  // namespace mebra
