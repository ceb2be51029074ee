#include "output/kept_board_files.h"

#include <cstring>
#include <utility>

namespace mebra {
namespace {

std::uint32_t hashOf(const KeptBoardFiles::Key& key) {
  std::uint32_t h = 2166136261u;
  for (char c : key) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return h;
}

}  // namespace

void KeptBoardFiles::setLimit(std::size_t limit) {
  limit_ = limit < kMaxFiles ? limit : kMaxFiles;
}

bool KeptBoardFiles::putBack(TextWriter& listStream) {
  const int lent = lent_;
  lent_ = kNone;
  if (!listStream.isOpen()) {
    // Closed by its owner meanwhile: nothing is left to keep.
    if (lent >= 0) slots_[lent] = Slot{};
    return true;
  }
  if (lent == kNone) return listStream.close();
  if (!listStream.flush()) {
    if (lent >= 0) slots_[lent] = Slot{};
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
  const std::uint32_t hash = hashOf(key);
  for (std::size_t k = 0; k < limit_; ++k) {
    if (hashes_[k] != hash) continue;
    Slot& slot = slots_[k];
    if (slot.taken && slot.file != nullptr &&
        std::memcmp(slot.key, key, kKeySize) == 0) {
      slot.lastUse = ++clock_;
      listStream.open(std::move(slot.file));
      lent_ = static_cast<int>(k);
      return true;
    }
  }
  return false;
}

bool KeptBoardFiles::makeRoom() {
  if (limit_ == 0) return true;
  Slot* oldest = nullptr;
  for (std::size_t k = 0; k < limit_; ++k) {
    Slot& slot = slots_[k];
    if (!slot.taken) return true;
    if (slot.file == nullptr) continue;  // lent out
    if (oldest == nullptr || slot.lastUse < oldest->lastUse) oldest = &slot;
  }
  if (oldest == nullptr) return true;
  std::unique_ptr<OutputFile> file = std::move(oldest->file);
  *oldest = Slot{};
  return file->close();
}

void KeptBoardFiles::keep(const Key& key) {
  for (std::size_t k = 0; k < limit_; ++k) {
    Slot& slot = slots_[k];
    if (slot.taken) continue;
    std::memcpy(slot.key, key, kKeySize);
    hashes_[k] = hashOf(key);
    slot.taken = true;
    slot.lastUse = ++clock_;
    lent_ = static_cast<int>(k);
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
    if (slot.file != nullptr) ok = slot.file->close() && ok;
    slot = Slot{};
  }
  if (scratch_ != nullptr) ok = scratch_->close() && ok;
  scratch_.reset();
  lent_ = kNone;
  return ok;
}

}  // namespace mebra
