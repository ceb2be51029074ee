#include "platform/output_pool.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/byte_vector.h"

namespace mebra {
namespace {

// One more word of a path's hash.
std::uint64_t mixWord(std::uint64_t h, std::uint64_t word) {
  h = (h ^ word) * 0xFF51AFD7ED558CCDu;
  return h ^ (h >> 32);
}

// `word` with its bytes 'a' to 'z' made upper case, all eight at once: a
// byte's high bit says, after its low seven bits are added to, whether
// they reach 'a' and whether they pass 'z' (no sum carries into the next
// byte); bytes from 0x80 on are no letters.
std::uint64_t upperCaseWord(std::uint64_t word) {
  constexpr std::uint64_t kLow7 = ~bytes::kHighBits;
  const std::uint64_t low = word & kLow7;
  const std::uint64_t fromA = low + bytes::kEveryByte * (0x80 - 'a');
  const std::uint64_t pastZ = low + bytes::kEveryByte * (0x7F - 'z');
  const std::uint64_t lower = fromA & ~pastZ & ~word & bytes::kHighBits;
  return word - (lower >> 2);  // 0x20 from each lower-case letter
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

std::uint64_t foldedPathHash(std::string_view path) {
  std::uint64_t h = path.size() * 0x9E3779B97F4A7C15u;
  std::size_t k = 0;
  for (; k + 8 <= path.size(); k += 8)
    h = mixWord(h, upperCaseWord(bytes::load<std::uint64_t>(path.data() + k)));
  if (k < path.size()) {
    std::uint64_t last = 0;  // the rest, filled up with zeros
    std::memcpy(&last, path.data() + k, path.size() - k);
    h = mixWord(h, upperCaseWord(last));
  }
  return h;
}

std::uint64_t foldedPathHashPlain(std::string_view path) {
  std::uint64_t h = path.size() * 0x9E3779B97F4A7C15u;
  for (std::size_t k = 0; k < path.size(); k += 8) {
    // The word's bytes in memory order, the lowest first.
    std::uint64_t word = 0;
    for (std::size_t b = 0; b < 8 && k + b < path.size(); ++b) {
      char c = path[k + b];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      word |= std::uint64_t{static_cast<unsigned char>(c)} << (8 * b);
    }
    h = mixWord(h, word);
  }
  return h;
}

OutputPool::OutputPool(FileSystem* files)
    : host_(files), memory_(new char[kPages * kPageSize]) {
  for (std::size_t p = 0; p < kPages; ++p) give(static_cast<Page>(p));
}

OutputPool::~OutputPool() {
  while (!closedFiles_.empty()) writeClosed(*closedFiles_.back());
  ::operator delete(spareMemory_);
}

void* OutputPool::takeSpareMemory() {
  void* memory = spareMemory_;
  spareMemory_ = nullptr;
  return memory != nullptr ? memory : ::operator new(sizeof(PooledFile));
}

void OutputPool::keepSpareMemory(void* memory) {
  if (spareMemory_ == nullptr) {
    spareMemory_ = memory;
  } else {
    ::operator delete(memory);
  }
}

bool OutputPool::writeAll() {
  bool ok = true;
  for (PooledFile* file = files_; file != nullptr;) {
    PooledFile* const next = file->next_;
    if (file->ownedByPool_) {
      writeClosed(*file);
      ok = !closedFailed_ && ok;
    } else if (file->held_ > 0) {
      ok = file->writeOut() && ok;
    }
    file = next;
  }
  return ok;
}

void OutputPool::keepClosed(std::unique_ptr<PooledFile> file) {
  if (closedFiles_.size() == kMostClosedFiles) {
    // The one that has held the most the longest makes room.
    PooledFile* heaviest = closedFiles_.front().get();
    for (const auto& other : closedFiles_) {
      if (other->weight(clock_) > heaviest->weight(clock_))
        heaviest = other.get();
    }
    writeClosed(*heaviest);
  }
  file->closedIndex_ = closedFiles_.size();
  closedFiles_.push_back(std::move(file));
}

void OutputPool::forget(PooledFile& file) {
  const std::size_t k = file.closedIndex_;
  closedFiles_[k].swap(closedFiles_.back());
  closedFiles_[k]->closedIndex_ = k;
  closedFiles_.pop_back();
}

void OutputPool::writeClosed(PooledFile& file) {
  (void)file.writeOut();
  forget(file);
  if (closedScore_ > -kScoreBound) --closedScore_;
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
    // keep after their last file page boundary, so the fullest has bytes
    // before one; should it have none, it is written whole.
    if (fullest == nullptr || fullest->held_ == 0) return kNoPage;
    if (fullest->ownedByPool_) {
      writeClosed(*fullest);
      continue;
    }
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
                       std::string hostPath, std::uint64_t pathHash,
                       const DosName* name)
    : pool_(pool),
      file_(std::move(file)),
      hostPath_(std::move(hostPath)),
      pathHash_(pathHash) {
  aligned_ = file_->sizeAtOpen(&fileEnd_);
  if (name != nullptr && pool_.host_ != nullptr) {
    name_.swap(pool_.spareName_);  // its buffer, when it has one
    hostLength_ = name->host.size();
    sjisLength_ = name->sjis.size();
    name_.resize(hostLength_ + sjisLength_ + name->tail.size());
    char* joined =
        std::copy(name->host.begin(), name->host.end(), name_.data());
    joined = std::copy(name->sjis.begin(), name->sjis.end(), joined);
    std::copy(name->tail.begin(), name->tail.end(), joined);
  }
  pool_.join(*this);
}

PooledFile::~PooledFile() {
  if (!closed_) (void)writeOut();
  dropHeld();
  pool_.leave(*this);
  if (name_.capacity() > pool_.spareName_.capacity())
    pool_.spareName_.swap(name_);
}

void PooledFile::operator delete(PooledFile* file, std::destroying_delete_t) {
  OutputPool& pool = file->pool_;
  file->~PooledFile();
  pool.keepSpareMemory(file);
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

bool PooledFile::closeHandle() {
  // A file without a name cannot be opened again, and one that shares its
  // path or failed holds nothing worth keeping.
  if (closed_ || name_.empty() || shared_ || failed_ || held_ == 0 ||
      !pool_.worthKeepingClosed())
    return close();
  closed_ = true;
  const bool ok = file_->close();
  file_.reset();
  // The bytes move to a closed twin that the pool owns; this object goes
  // with its owner.
  auto twin = std::unique_ptr<PooledFile>(new (pool_.takeSpareMemory())
                                              PooledFile(pool_));
  twin->hostPath_ = std::move(hostPath_);
  twin->pathHash_ = pathHash_;
  twin->name_ = std::move(name_);
  twin->hostLength_ = hostLength_;
  twin->sjisLength_ = sjisLength_;
  twin->closed_ = true;
  twin->adopt(*this);
  twin->aligned_ = aligned_;
  twin->fileEnd_ = fileEnd_;
  pool_.join(*twin);
  pool_.keepClosed(std::move(twin));
  return ok;
}

void PooledFile::adopt(PooledFile& from) {
  first_ = from.first_;
  last_ = from.last_;
  start_ = from.start_;
  end_ = from.end_;
  held_ = from.held_;
  heldSince_ = from.heldSince_;
  from.first_ = from.last_ = OutputPool::kNoPage;
  from.start_ = from.end_ = from.held_ = 0;
}

std::size_t PooledFile::gather(OutputFile::Piece* pieces, std::size_t bytes) {
  std::size_t count = 0;
  for (OutputPool::Page p = first_; bytes > 0; p = pool_.next_[p]) {
    const std::size_t from = p == first_ ? start_ : 0;
    const std::size_t to = p == last_ ? end_ : OutputPool::kPageSize;
    const std::size_t size = std::min(to - from, bytes);
    const char* data = pool_.page(p) + from;
    if (count > 0 && pieces[count - 1].data + pieces[count - 1].size == data) {
      pieces[count - 1].size += size;
    } else {
      pieces[count++] = {data, size};
    }
    bytes -= size;
  }
  return count;
}

bool PooledFile::writeOut(bool wholePagesOnly) {
  if (failed_) return false;
  if (held_ == 0) return true;
  OutputFile::Piece pieces[OutputPool::kPages];
  if (file_ == nullptr) {
    // Its handle was closed: one open, one write of everything, one close.
    const std::size_t count = gather(pieces, held_);
    const std::string_view name(name_);
    std::unique_ptr<OutputFile> file = pool_.host_->openAppend(DosName{
        name.substr(0, hostLength_), name.substr(hostLength_, sjisLength_),
        name.substr(hostLength_ + sjisLength_)});
    bool ok = file != nullptr && file->writePieces(pieces, count);
    if (file != nullptr) ok = file->close() && ok;
    dropHeld();
    failed_ = !ok;
    if (!ok) pool_.closedFailed_ = true;
    return ok;
  }
  // What stays when only whole pages go: the bytes after the file's last
  // page boundary, or the pool's last part-filled page.
  std::size_t keep = 0;
  if (wholePagesOnly && aligned_) {
    keep = static_cast<std::size_t>((fileEnd_ + held_) %
                                    OutputPool::kFilePageSize);
  } else if (wholePagesOnly && end_ < OutputPool::kPageSize) {
    keep = first_ == last_ ? held_ : end_;
  }
  if (keep >= held_) return true;
  const std::size_t bytes = held_ - keep;
  const std::size_t count = gather(pieces, bytes);
  if (!file_->writePieces(pieces, count)) {
    // What failed to go out is dropped: the failure itself is what counts.
    failed_ = true;
    dropHeld();
    return false;
  }
  fileEnd_ += bytes;
  dropFront(bytes);
  heldSince_ = pool_.clock_;
  return true;
}

void PooledFile::dropFront(std::size_t bytes) {
  if (bytes == held_) {
    dropHeld();
    return;
  }
  held_ -= bytes;
  while (true) {
    const std::size_t to = first_ == last_ ? end_ : OutputPool::kPageSize;
    if (bytes < to - start_) {
      start_ += bytes;
      return;
    }
    // Some bytes are held after this page, so it is not the last.
    bytes -= to - start_;
    const OutputPool::Page p = first_;
    first_ = pool_.next_[p];
    pool_.give(p);
    start_ = 0;
  }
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

std::uint64_t PooledFileSystem::keyOf(const DosName& name, std::string& path) {
  if (!files_.resolveHostPath(name, path) || path.empty()) {
    // The name as the program built it stands for the file.
    path.append(name.host).append(name.sjis).append(name.tail);
    for (char& c : path) {
      if (c == '/') c = '\\';
    }
  }
  return foldedPathHash(path);
}

std::unique_ptr<OutputFile> PooledFileSystem::pooled(
    const DosName& name, std::unique_ptr<OutputFile> file) {
  if (file == nullptr) return nullptr;
  // The host tells the path it opened: no second lookup.
  std::string path = file->takeHostPath();
  const std::uint64_t hash =
      path.empty() ? keyOf(name, path) : foldedPathHash(path);
  bool shared = false;
  PooledFile* closed = nullptr;
  for (PooledFile* other = pool_.buckets_[hash & (OutputPool::kBuckets - 1)];
       other != nullptr; other = other->nextAlike_) {
    if (other->pathHash_ != hash || !sameAsciiLetters(other->hostPath_, path))
      continue;
    if (other->ownedByPool_) {
      closed = other;  // no open file shares its path: it would hold it
    } else if (!other->closed_) {
      if (other->held_ > 0) (void)other->writeOut();
      other->shared_ = true;
      shared = true;
    }
  }
  auto made =
      std::unique_ptr<PooledFile>(new (pool_.takeSpareMemory()) PooledFile(
          pool_, std::move(file), std::move(path), hash, &name));
  if (closed != nullptr) {
    // Its bytes follow what the file holds now; where that is not the size
    // they were laid out for, the pages no longer match the file's.
    made->adopt(*closed);
    if (pool_.closedScore_ < OutputPool::kScoreBound) ++pool_.closedScore_;
    made->aligned_ = made->aligned_ && closed->aligned_ &&
                     made->fileEnd_ == closed->fileEnd_;
    pool_.forget(*closed);
  }
  made->shared_ = shared;
  if (shared) (void)made->writeOut();
  return made;
}

void PooledFileSystem::writeClosed(const DosName& name) {
  if (pool_.closedFiles_.empty()) return;
  std::string path;
  const std::uint64_t hash = keyOf(name, path);
  for (PooledFile* other = pool_.buckets_[hash & (OutputPool::kBuckets - 1)];
       other != nullptr; other = other->nextAlike_) {
    if (other->ownedByPool_ && other->pathHash_ == hash &&
        sameAsciiLetters(other->hostPath_, path)) {
      pool_.writeClosed(*other);
      return;
    }
  }
}

}  // namespace mebra
