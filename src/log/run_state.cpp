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
  if (!boardFiles.putBack(listStream)) return diskFull();
  if (boardFiles.lendScratch(listStream)) return Step::kGoOn;
  if (auto file = files.openAppend(DosName{"", "", kScratchName})) {
    listStream.open(std::move(file));
    boardFiles.holdScratch();
  }
  return Step::kGoOn;
}

}  // namespace mebra
