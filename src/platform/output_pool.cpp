#include "platform/output_pool.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace mebra {
namespace {

// A hash of `path` with ASCII letters in one case, so that paths that
// differ are told apart without comparing them.
std::uint64_t foldedHash(std::string_view path) {
  std::uint64_t h = 0xcbf29ce484222325u;  // FNV-1a
  for (char c : path) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
  }
  return h;
}

// Equal but for the letter case of ASCII letters: the same file on a host
// that ignores it, and at worst a needless write on one that does not.
bool sameAsciiLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    char x = a[k], y = b[k];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

OutputPool::OutputPool() : memory_(new char[kPages * kPageSize]) {
  for (std::size_t p = 0; p < kPages; ++p) give(static_cast<Page>(p));
}

bool OutputPool::writeAll() {
  bool ok = true;
  for (PooledFile* file = files_; file != nullptr; file = file->next_) {
    if (file->held_ > 0) ok = file->writeOut() && ok;
  }
  return ok;
}

OutputPool::Page OutputPool::take(PooledFile& asking) {
  while (free_ == kNoPage) {
    PooledFile* fullest = nullptr;
    std::uint64_t most = 0;
    for (PooledFile* file = files_; file != nullptr; file = file->next_) {
      const std::uint64_t weight = file->weight(clock_);
      if (fullest == nullptr || weight > most) {
        fullest = file;
        most = weight;
      }
    }
    // Every page is held by a file, and there are more pages than files
    // can keep in part-filled ones, so the fullest has whole pages; should
    // it have none, it is written whole.
    if (fullest == nullptr || fullest->held_ == 0) return kNoPage;
    const std::size_t before = freeCount_;
    bool ok = fullest->writeOut(true);
    if (ok && freeCount_ == before) ok = fullest->writeOut();
    if (!ok && fullest == &asking) return kNoPage;
  }
  const Page p = free_;
  free_ = next_[p];
  next_[p] = kNoPage;
  --freeCount_;
  return p;
}

void OutputPool::give(Page p) {
  next_[p] = free_;
  free_ = p;
  ++freeCount_;
}

void OutputPool::join(PooledFile& file) {
  file.next_ = files_;
  file.previous_ = nullptr;
  if (files_ != nullptr) files_->previous_ = &file;
  files_ = &file;
  PooledFile*& bucket = buckets_[file.pathHash_ & (kBuckets - 1)];
  file.nextAlike_ = bucket;
  file.previousAlike_ = nullptr;
  if (bucket != nullptr) bucket->previousAlike_ = &file;
  bucket = &file;
}

void OutputPool::leave(PooledFile& file) {
  if (file.previous_ != nullptr) {
    file.previous_->next_ = file.next_;
  } else {
    files_ = file.next_;
  }
  if (file.next_ != nullptr) file.next_->previous_ = file.previous_;
  file.next_ = file.previous_ = nullptr;
  if (file.previousAlike_ != nullptr) {
    file.previousAlike_->nextAlike_ = file.nextAlike_;
  } else {
    buckets_[file.pathHash_ & (kBuckets - 1)] = file.nextAlike_;
  }
  if (file.nextAlike_ != nullptr) {
    file.nextAlike_->previousAlike_ = file.previousAlike_;
  }
  file.nextAlike_ = file.previousAlike_ = nullptr;
}

PooledFile::PooledFile(OutputPool& pool, std::unique_ptr<OutputFile> file,
                       std::string hostPath, std::uint64_t pathHash)
    : pool_(pool),
      file_(std::move(file)),
      hostPath_(std::move(hostPath)),
      pathHash_(pathHash) {
  aligned_ = file_->sizeAtOpen(&fileEnd_);
  pool_.join(*this);
}

PooledFile::~PooledFile() {
  if (!closed_) (void)writeOut();
  dropHeld();
  pool_.leave(*this);
}

bool PooledFile::write(const char* data, std::size_t size) {
  if (failed_ || closed_) return false;
  while (size > 0) {
    if (last_ == OutputPool::kNoPage || end_ == OutputPool::kPageSize) {
      // Taking a page may write this file out and empty its chain.
      const OutputPool::Page p = pool_.take(*this);
      if (p == OutputPool::kNoPage) return false;
      if (last_ == OutputPool::kNoPage) {
        first_ = p;
        // The chain's pages match the file's pages where its size is known.
        start_ = end_ = aligned_ ? fileEnd_ % OutputPool::kPageSize : 0;
      } else {
        pool_.next_[last_] = p;
        end_ = 0;
      }
      last_ = p;
    }
    if (held_ == 0) heldSince_ = pool_.clock_;
    const std::size_t take = std::min(size, OutputPool::kPageSize - end_);
    std::memcpy(pool_.page(last_) + end_, data, take);
    end_ += take;
    held_ += take;
    pool_.clock_ += take;
    data += take;
    size -= take;
  }
  return !shared_ || writeOut();
}

bool PooledFile::close() {
  if (closed_) return true;
  const bool written = !failed_ && writeOut();
  closed_ = true;
  const bool ok = file_->close();
  return written && ok;
}

bool PooledFile::writeOut(bool wholePagesOnly) {
  if (failed_) return false;
  if (held_ == 0) return true;
  OutputFile::Piece pieces[OutputPool::kPages];
  std::size_t count = 0;
  std::size_t bytes = 0;
  // The last page stays when it is part-filled and only whole ones go.
  const bool keepLast = wholePagesOnly && end_ < OutputPool::kPageSize;
  for (OutputPool::Page p = first_; p != OutputPool::kNoPage;
       p = pool_.next_[p]) {
    if (p == last_ && keepLast) break;
    const std::size_t from = p == first_ ? start_ : 0;
    const std::size_t to = p == last_ ? end_ : OutputPool::kPageSize;
    pieces[count++] = {pool_.page(p) + from, to - from};
    bytes += to - from;
  }
  if (count == 0) return true;
  if (!file_->writePieces(pieces, count)) {
    // What failed to go out is dropped: the failure itself is what counts.
    failed_ = true;
    dropHeld();
    return false;
  }
  fileEnd_ += bytes;
  held_ -= bytes;
  if (!keepLast) {
    dropHeld();
    return true;
  }
  while (first_ != last_) {
    const OutputPool::Page p = first_;
    first_ = pool_.next_[p];
    pool_.give(p);
  }
  start_ = 0;
  heldSince_ = pool_.clock_;
  return true;
}

void PooledFile::dropHeld() {
  OutputPool::Page p = first_;
  while (p != OutputPool::kNoPage) {
    const OutputPool::Page next = pool_.next_[p];
    pool_.give(p);
    p = next;
  }
  first_ = last_ = OutputPool::kNoPage;
  start_ = end_ = 0;
  held_ = 0;
}

std::unique_ptr<OutputFile> PooledFileSystem::pooled(
    const DosName& name, std::unique_ptr<OutputFile> file) {
  if (file == nullptr) return nullptr;
  std::string path;
  if (!files_.resolveHostPath(name, path) || path.empty()) {
    // The name as the program built it stands for the file.
    path.append(name.host).append(name.sjis).append(name.tail);
    for (char& c : path) {
      if (c == '/') c = '\\';
    }
  }
  const std::uint64_t hash = foldedHash(path);
  bool shared = false;
  for (PooledFile* other = pool_.buckets_[hash & (OutputPool::kBuckets - 1)];
       other != nullptr; other = other->nextAlike_) {
    if (other->pathHash_ == hash && !other->closed_ &&
        sameAsciiLetters(other->hostPath_, path)) {
      if (other->held_ > 0) (void)other->writeOut();
      other->shared_ = true;
      shared = true;
    }
  }
  auto made = std::make_unique<PooledFile>(pool_, std::move(file),
                                           std::move(path), hash);
  made->shared_ = shared;
  return made;
}

}  // namespace mebra
