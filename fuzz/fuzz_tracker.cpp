// The navigation tracker over arbitrary log bytes, driven as the run
// driver's main loop drives it (without the list capture loop).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz_input.h"
#include "log/line_reader.h"
#include "log/navigation_tracker.h"
#include "log/run_state.h"
#include "platform/break_flag.h"
#include "testing/memory_host.h"

namespace mebra::fuzz {
namespace {

void checkState(const NavigationState& nav) {
  check(nav.depth >= 0 && nav.depth <= kLastMenuItem, "depth out of range");
  check(nav.menu.slot[0][0] == '\0', "slot 0 of the menu table was written");
  check(nav.path.pathItem[0][0] == '\0', "path item 0 was written");
  check(strnlen(nav.sigName, sizeof nav.sigName) < sizeof nav.sigName,
        "SIG name without terminator");
  check(strnlen(nav.typedCommand, kCommandSize) < kCommandSize,
        "typed command without terminator");
}

}  // namespace
}  // namespace mebra::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace mebra;
  clearBreak();
  MemoryFileSystem files;
  MemoryConsole console;
  Host host{files, console};
  auto state = std::make_unique<RunState>(host);
  RunState& st = *state;
  st.log.open(std::make_unique<fuzz::ByteInput>(data, size, 61));
  bool first = true;
  std::uint64_t previousStart = 0;
  for (;;) {
    st.linePos2 = st.linePos1;
    st.linePos1 = st.linePos0;
    st.linePos0 = st.log.tell();
    // Every line the driver reads lies behind the one it read before: the
    // tracker's read-aheads and put-backs never send it back.
    fuzz::check(first || st.linePos0 > previousStart,
                "the driver reads a line again");
    first = false;
    previousStart = st.linePos0;
    const bool delivered = readLogLine(st.lineBuf, kLineCapacity, st.log);
    if (!delivered && st.log.atEnd()) break;
    fuzz::check(onLine(st) == Step::kGoOn, "a run without faults ended");
    fuzz::checkState(st.nav);
  }
  fuzz::check(!st.log.stopped(), "the log stopped without a fault");
  (void)st.listStream.close();
  st.log.close();
  return 0;
}
