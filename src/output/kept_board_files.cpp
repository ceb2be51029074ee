/*
 * Moves open output files between a fixed table of slots and the caller's list stream. A taken
 * slot is in one hash bucket chain and in the use order at once, while a free one is in neither
 * and has its bit set in free_. For a board, lend() looks for a kept file; on a miss, makeRoom()
 * frees a slot and keep() claims it once the caller has opened the file. Both leave the slot
 * number in lent_, from which putBack() later knows where the stream's file belongs.
 */
#include "output/kept_board_files.h"

#include <bit>
#include <cstring>
#include <utility>

namespace mebra {
namespace {

// The key's three words mixed by multiplication; the upper half of the
// product, which every byte reaches, is the hash.
std::uint32_t hashOf(const KeptBoardFiles::Key& key) {
  static_assert(KeptBoardFiles::kKeySize == 3 * sizeof(std::uint64_t));
  std::uint64_t words[3];
  std::memcpy(words, key, sizeof words);
  std::uint64_t h = words[0] * 0x9E3779B97F4A7C15u;
  h = (h ^ (h >> 29) ^ words[1]) * 0xBF58476D1CE4E5B9u;
  h = (h ^ (h >> 32) ^ words[2]) * 0x94D049BB133111EBu;
  return static_cast<std::uint32_t>(h >> 32);
}

}  // namespace

void KeptBoardFiles::setLimit(std::size_t limit) {
  limit_ = limit < kMaxFiles ? limit : kMaxFiles;
  for (Link& head : buckets_) head = kEnd;
  for (Slot& slot : slots_) slot = Slot{};
  newest_ = oldest_ = kEnd;
  for (std::uint64_t& bits : free_) bits = 0;
  // A limit of 100 sets all 64 bits of the first word and the low 36 of the second; slots past the
  // limit never get a bit, so keep() cannot pick them.
  for (std::size_t k = 0; k < limit_; ++k)
    free_[k / 64] |= std::uint64_t{1} << (k % 64);
}

bool KeptBoardFiles::anyFree() const {
  for (std::uint64_t bits : free_) {
    if (bits != 0) return true;
  }
  return false;
}

void KeptBoardFiles::unlinkUse(Link k) {
  Slot& slot = slots_[k];
  if (slot.older != kEnd) {
    slots_[slot.older].newer = slot.newer;
  } else {
    oldest_ = slot.newer;
  }
  if (slot.newer != kEnd) {
    slots_[slot.newer].older = slot.older;
  } else {
    newest_ = slot.older;
  }
  slot.older = slot.newer = kEnd;
}

void KeptBoardFiles::linkNewest(Link k) {
  Slot& slot = slots_[k];
  slot.older = newest_;
  slot.newer = kEnd;
  if (newest_ != kEnd) {
    slots_[newest_].newer = k;
  } else {
    oldest_ = k;
  }
  newest_ = k;
}

void KeptBoardFiles::touch(Link k) {
  if (newest_ == k) return;
  unlinkUse(k);
  linkNewest(k);
}

void KeptBoardFiles::take(Link k, const Key& key, std::uint32_t hash) {
  Slot& slot = slots_[k];
  std::memcpy(slot.key, key, kKeySize);
  slot.hash = hash;
  Link& head = buckets_[hash & (kBuckets - 1)];
  slot.nextInBucket = head;
  head = k;
  linkNewest(k);
}

// The slot must be taken: the bucket walk has no end check and relies on finding k. The slot is
// reset last, as its hash and links are needed to take it out of both lists.
void KeptBoardFiles::drop(Link k) {
  Slot& slot = slots_[k];
  Link* at = &buckets_[slot.hash & (kBuckets - 1)];
  while (*at != k) at = &slots_[*at].nextInBucket;
  *at = slot.nextInBucket;
  unlinkUse(k);
  slot = Slot{};
  free_[k / 64] |= std::uint64_t{1} << (k % 64);
}

bool KeptBoardFiles::putBack(TextWriter& listStream) {
  const int lent = lent_;
  // Cleared before any return, so a failed flush cannot leave a stale slot number for the next
  // call.
  lent_ = kNone;
  if (!listStream.isOpen()) {
    // Closed by its owner meanwhile: nothing is left to keep.
    if (lent >= 0) drop(static_cast<Link>(lent));
    return true;
  }
  if (lent == kNone) return listStream.close();
  if (!listStream.flush()) {
    if (lent >= 0) drop(static_cast<Link>(lent));
    (void)listStream.close();  // the failure is known already
    return false;
  }
  if (lent == kScratch) {
    scratch_ = listStream.release();
  } else {
    slots_[lent].file = listStream.release();
  }
  return true;
}

bool KeptBoardFiles::lend(const Key& key, TextWriter& listStream) {
  if (limit_ == 0) return false;
  const std::uint32_t hash = hashOf(key);
  for (Link k = buckets_[hash & (kBuckets - 1)]; k != kEnd;
       k = slots_[k].nextInBucket) {
    Slot& slot = slots_[k];
    // A slot whose file is lent out stays in its bucket with a null file, so it has to be passed
    // over here.
    if (slot.hash == hash && slot.file != nullptr &&
        std::memcmp(slot.key, key, kKeySize) == 0) {
      touch(k);
      listStream.open(std::move(slot.file));
      lent_ = k;
      return true;
    }
  }
  return false;
}

bool KeptBoardFiles::makeRoom() {
  if (limit_ == 0 || anyFree()) return true;
  // The least recently used file that is not lent out.
  Link k = oldest_;
  while (k != kEnd && slots_[k].file == nullptr) k = slots_[k].newer;
  if (k == kEnd) return true;
  // Moved out first, because drop() resets the slot and would destroy the file before it is
  // closed.
  std::unique_ptr<OutputFile> file = std::move(slots_[k].file);
  drop(k);
  // Closed for its handle only: what it holds back may wait for its next
  // list.
  return file->closeHandle();
}

void KeptBoardFiles::keep(const Key& key) {
  for (std::size_t word = 0; word < kMaxFiles / 64; ++word) {
    if (free_[word] == 0) continue;
    const auto k = static_cast<Link>(
        word * 64 + static_cast<std::size_t>(std::countr_zero(free_[word])));
    // Clears the lowest set bit, the one just counted: 1100 gives slot 2 and leaves 1000.
    free_[word] &= free_[word] - 1;
    take(k, key, hashOf(key));
    lent_ = k;
    return;
  }
}

void KeptBoardFiles::holdScratch() { lent_ = kScratch; }

bool KeptBoardFiles::lendScratch(TextWriter& listStream) {
  if (scratch_ == nullptr) return false;
  listStream.open(std::move(scratch_));
  lent_ = kScratch;
  return true;
}

bool KeptBoardFiles::closeAll() {
  bool ok = true;
  for (Slot& slot : slots_) {
    // close() stands before ok, so that an earlier failure does not keep later files from being
    // closed.
    if (slot.file != nullptr) ok = slot.file->close() && ok;
  }
  if (scratch_ != nullptr) ok = scratch_->close() && ok;
  scratch_.reset();
  setLimit(limit_);
  lent_ = kNone;
  return ok;
}

}  // namespace mebra
