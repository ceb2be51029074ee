// Board files kept open between lists, so that a board visited again needs
// no new open and close: a fixed number of slots, the least recently used
// file closed to make room. The file the list stream writes to is lent out
// of its slot for the list and put back, flushed, when the next list starts
// or the scratch file takes its place; the scratch file is kept here while
// a board file stands in for it. Every write has reached its file when it is
// put back, so a kept file only waits to be closed: a failure that shows
// only at the close is reported when it is evicted or at the end of the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/host.h"
#include "platform/text_writer.h"

namespace mebra {

class KeptBoardFiles {
 public:
  static constexpr std::size_t kMaxFiles = 256;
  // A board's key: its SIG-name part and its tail (which with the run's
  // list directory make its name), each padded with NULs to its full size.
  static constexpr std::size_t kKeySize = 24;
  using Key = char[kKeySize];

  KeptBoardFiles() = default;
  KeptBoardFiles(const KeptBoardFiles&) = delete;
  KeptBoardFiles& operator=(const KeptBoardFiles&) = delete;

  // How many board files may stay open, at most kMaxFiles; 0 keeps none,
  // so that every board file is closed when the next list starts.
  void setLimit(std::size_t limit);

  // Takes the file out of `listStream`, flushed: a lent board file goes back
  // to its slot, the scratch file is kept, any other file is closed. False
  // when the flush or that close showed a write failure (the file is closed
  // then). True when `listStream` was closed.
  [[nodiscard]] bool putBack(TextWriter& listStream);

  // Opens `listStream` on the kept file of the board `key`; false when that
  // board has no file kept.
  // REQUIRES: `listStream` is closed.
  bool lend(const Key& key, TextWriter& listStream);
  // Leaves room for one more file, closing the least recently used one when
  // every slot is taken. False when that close showed a write failure.
  [[nodiscard]] bool makeRoom();
  // The file just opened into `listStream` for `key` is kept from now on,
  // when there is room (after makeRoom()); otherwise putBack() closes it.
  void keep(const Key& key);

  // The file in `listStream` is the scratch file.
  void holdScratch();
  // Opens `listStream` on the kept scratch file; false when none is kept.
  // REQUIRES: `listStream` is closed.
  bool lendScratch(TextWriter& listStream);

  // Closes every kept file (not the one in the list stream). False when a
  // close showed a write failure.
  [[nodiscard]] bool closeAll();

 private:
  static constexpr int kNone = -1;
  static constexpr int kScratch = -2;

  struct Slot {
    Key key = {};
    bool taken = false;
    std::uint64_t lastUse = 0;
    std::unique_ptr<OutputFile> file;  // empty while lent out
  };

  std::size_t limit_ = 0;
  std::uint64_t clock_ = 0;
  int lent_ = kNone;  // the slot whose file `listStream` holds, or kScratch
  std::unique_ptr<OutputFile> scratch_;
  // Each slot's key hashed, apart from the slots, so that a lookup scans
  // little memory.
  std::uint32_t hashes_[kMaxFiles] = {};
  Slot slots_[kMaxFiles];
};

}  // namespace mebra
