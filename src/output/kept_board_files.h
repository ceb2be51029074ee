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

  KeptBoardFiles() { setLimit(0); }
  KeptBoardFiles(const KeptBoardFiles&) = delete;
  KeptBoardFiles& operator=(const KeptBoardFiles&) = delete;

  // How many board files may stay open, at most kMaxFiles; 0 keeps none,
  // so that every board file is closed when the next list starts.
  // REQUIRES: no file is kept.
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
  // every slot is taken (OutputFile::closeHandle(): what it holds back may
  // wait in memory). False when that close showed a write failure.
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
  // Lists of slots linked by index; kEnd ends one.
  using Link = std::int16_t;
  static constexpr Link kEnd = -1;
  static constexpr std::size_t kBuckets = 2 * kMaxFiles;  // a power of two
  static_assert((kBuckets & (kBuckets - 1)) == 0);
  static_assert(kMaxFiles % 64 == 0);

  struct Slot {
    Key key = {};
    std::unique_ptr<OutputFile> file;  // empty while lent out
    std::uint32_t hash = 0;
    Link nextInBucket = kEnd;
    Link older = kEnd;  // the taken slots from the most recently used on
    Link newer = kEnd;
  };

  bool anyFree() const;
  // Takes slot `k` into the tables as the most recently used one.
  void take(Link k, const Key& key, std::uint32_t hash);
  // Makes the slot free again, out of its bucket and the use order.
  void drop(Link k);
  // Moves the taken slot `k` to the most recently used end.
  void touch(Link k);
  void unlinkUse(Link k);
  void linkNewest(Link k);

  std::size_t limit_ = 0;
  int lent_ = kNone;  // the slot whose file `listStream` holds, or kScratch
  std::unique_ptr<OutputFile> scratch_;
  // Each taken slot is found from its key's hash through one bucket, and the
  // one to close is the oldest in the use order, so neither a lookup nor an
  // eviction walks every slot.
  Link buckets_[kBuckets];
  Link newest_ = kEnd;
  Link oldest_ = kEnd;
  // The free slots among the first limit_, a bit each: the lowest is taken
  // first.
  std::uint64_t free_[kMaxFiles / 64];
  Slot slots_[kMaxFiles];
};

}  // namespace mebra
