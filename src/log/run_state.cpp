#include "log/run_state.h"

#include <utility>

#include "output/messages.h"

namespace mebra {

Step RunState::diskFull() {
  screen.out(msg::kDiskFull);
  exitCode = 1;
  return Step::kEnd;
}

Step RunState::reopenScratch() {
  if (!listStream.close()) return diskFull();
  if (auto file = files.openAppend(DosName{"", "", kScratchName}))
    listStream.open(std::move(file));
  return Step::kGoOn;
}

}  // namespace mebra
