/*
 * Implements a file system over one ordered map of entries, with DOS names first resolved to keys
 * through a directory view of that same map. Open inputs and outputs keep a key rather than an
 * entry and look it up at each read or write, so removals and changes show at once. Fault lists
 * are matched against the same keys, and the open-file count, the remaining disk space and the
 * table of held locks are shared between handles. The console part collects text by stream.
 */
#include "testing/memory_host.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/break_flag.h"

namespace mebra {
namespace {

// The map key of a host path: without trailing "/" (but "/" itself).
std::string keyOf(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return std::string(path);
}

// The root is its own parent, and a bare name such as "a.log" has the parent "", the current
// directory.
std::string parentOf(const std::string& key) {
  const std::size_t slash = key.rfind('/');
  if (slash == std::string::npos) return "";
  if (slash == 0) return "/";
  return key.substr(0, slash);
}

std::string baseNameOf(const std::string& key) {
  const std::size_t slash = key.rfind('/');
  return slash == std::string::npos ? key : key.substr(slash + 1);
}

// Only the spelling is changed, with no lookup in the map, so a fault can be set for a file that
// does not exist yet.
std::string faultName(std::string_view name) {
  std::string path(name);
  std::replace(path.begin(), path.end(), '\\', '/');
  return keyOf(path);
}

bool listed(const std::vector<std::string>& names, const std::string& key) {
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) {
    return equalsIgnoringAsciiCase(n, key);
  });
}

}  // namespace

class MemoryFileSystem::Input final : public InputFile {
 public:
  Input(MemoryFileSystem& files, std::string key)
      : files_(files), key_(std::move(key)) {
    ++files_.openFiles_;
  }
  ~Input() override { --files_.openFiles_; }
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  ReadStatus read(char* buffer, std::size_t capacity,
                  std::size_t* count) override {
    *count = 0;
    const Entry* entry = files_.file(key_);
    if (entry == nullptr) return ReadStatus::kError;  // removed meanwhile
    std::uint64_t stop = entry->bytes.size();
    if (const ReadFault* fault = files_.readFault(key_)) {
      // With ten bytes stored, a fault at 6 and a buffer of 4, the reads give 4 bytes, then 2,
      // then the fault. This test comes before the one for the end, so a fault at exactly the
      // file's size is reported instead of kEnd.
      if (position_ >= fault->offset) {
        if (!fault->isBreak) return ReadStatus::kError;
        requestBreak();
        return ReadStatus::kInterrupted;
      }
      stop = std::min(stop, fault->offset);
    }
    if (position_ >= stop) return ReadStatus::kEnd;
    const std::size_t n = static_cast<std::size_t>(
        std::min<std::uint64_t>(capacity, stop - position_));
    if (n == 0) return ReadStatus::kEnd;
    std::memcpy(buffer, entry->bytes.data() + position_, n);
    position_ += n;
    *count = n;
    return ReadStatus::kOk;
  }

  // Takes any position; one past the stored bytes shows at the next read, as kEnd unless a fault
  // applies there.
  bool seek(std::uint64_t position) override {
    position_ = position;
    return true;
  }

 private:
  MemoryFileSystem& files_;
  std::string key_;
  std::uint64_t position_ = 0;
};

class MemoryFileSystem::Output final : public OutputFile {
 public:
  // `readable`: the file's end can be read back, as it stood now.
  Output(MemoryFileSystem& files, std::string key, bool readable)
      : files_(files), key_(std::move(key)), readable_(readable) {
    ++files_.openFiles_;
    // openOutput() has made the entry by now, so a new file starts with size 0.
    if (const Entry* entry = files_.file(key_))
      sizeAtOpen_ = entry->bytes.size();
  }
  ~Output() override {
    if (!closed_) --files_.openFiles_;
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  bool write(const char* data, std::size_t size) override {
    if (closed_ || listed(files_.failWrite_, key_)) return false;
    std::size_t take = size;
    // The space is shared by all outputs: with 5 bytes left, writing 3 leaves 2, and a write of 4
    // then stores 2 and fails.
    if (files_.diskLeft_) {
      take = std::min(size, *files_.diskLeft_);
      *files_.diskLeft_ -= take;
    }
    // A file removed while open takes the bytes nowhere, as on POSIX.
    if (Entry* entry = files_.file(key_)) entry->bytes.append(data, take);
    return take == size;
  }

  bool close() override {
    // A repeated close changes nothing, so the count drops once for each output. The first close
    // lowers it even when it then reports a failure.
    if (closed_) return true;
    closed_ = true;
    --files_.openFiles_;
    return !listed(files_.failClose_, key_);
  }

  bool sizeAtOpen(std::uint64_t* size) const override {
    *size = static_cast<std::uint64_t>(sizeAtOpen_);
    return readable_;
  }

  // Reads backwards from the size at opening: with 10 bytes then, a skip of 2 and a capacity of 4
  // give bytes 4 to 7. Bytes appended since are left out. A break fault counts here as a plain
  // error and requests no break.
  ReadStatus readBack(std::uint64_t skip, char* buffer, std::size_t capacity,
                      std::size_t* count) override {
    *count = 0;
    const Entry* entry = files_.file(key_);
    if (!readable_ || closed_ || entry == nullptr) return ReadStatus::kError;
    if (skip >= sizeAtOpen_) return ReadStatus::kEnd;
    const std::uint64_t end = sizeAtOpen_ - skip;
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(capacity, end));
    if (const ReadFault* fault = files_.readFault(key_)) {
      if (end > fault->offset) return ReadStatus::kError;
    }
    std::memcpy(buffer, entry->bytes.data() + (end - n), n);
    *count = n;
    return n > 0 ? ReadStatus::kOk : ReadStatus::kError;
  }

 private:
  MemoryFileSystem& files_;
  std::string key_;
  bool readable_;
  std::uint64_t sizeAtOpen_ = 0;
  bool closed_ = false;
};

class MemoryFileSystem::Lock final : public CatalogueLock {
 public:
  Lock(MemoryFileSystem& files, std::string identity)
      : files_(files), identity_(std::move(identity)) {}
  ~Lock() override {
    // A lock that was not taken must leave the table alone, or it would free the one another
    // holder took.
    if (held_) files_.heldLocks_.erase(identity_);
  }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

  const std::string& identity() const override { return identity_; }
  // The set insertion is both the test and the taking; asking again while held succeeds without
  // touching the table.
  LockStatus tryTake() override {
    if (held_) return LockStatus::kTaken;
    if (!files_.heldLocks_.insert(identity_).second) return LockStatus::kBusy;
    held_ = true;
    return LockStatus::kTaken;
  }

 private:
  MemoryFileSystem& files_;
  std::string identity_;
  bool held_ = false;
};

bool MemoryFileSystem::Directories::exists(const std::string& path) {
  const std::string key = keyOf(path);
  return files_.isDirectory(key) || files_.entries_.count(key) != 0;
}

bool MemoryFileSystem::Directories::listNames(const std::string& path,
                                              NameVisitor visit,
                                              void* context) {
  const std::string key = keyOf(path);
  if (!files_.isDirectory(key)) return false;
  // Goes through the whole map and keeps direct children, so "out/x/a" is not reported for "out".
  for (const auto& [entryKey, entry] : files_.entries_) {
    if (parentOf(entryKey) == key) visit(baseNameOf(entryKey), context);
  }
  return true;
}

MemoryFileSystem::MemoryFileSystem() : directories_(*this) {}

void MemoryFileSystem::addDirectory(std::string_view hostPath) {
  const std::string key = keyOf(hostPath);
  if (isDirectory(key)) return;
  // The recursion ends at the latest at "" or "/", which isDirectory() accepts without an entry.
  addDirectory(parentOf(key));
  entries_[key] = Entry{true, {}};
}

void MemoryFileSystem::addFile(std::string_view hostPath,
                               std::string_view bytes) {
  const std::string key = keyOf(hostPath);
  addDirectory(parentOf(key));
  entries_[key] = Entry{false, std::string(bytes)};
}

std::optional<std::string> MemoryFileSystem::fileBytes(
    std::string_view dosName) {
  const Entry* entry = file(hostPath(DosName{dosName, {}, {}}));
  if (entry == nullptr) return std::nullopt;
  return entry->bytes;
}

std::vector<std::string> MemoryFileSystem::filePaths() const {
  std::vector<std::string> paths;
  for (const auto& [key, entry] : entries_) {
    if (!entry.directory) paths.push_back(key);
  }
  return paths;
}

std::string MemoryFileSystem::hostPath(const DosName& name) {
  return keyOf(hostPathOf(name, directories_));
}

void MemoryFileSystem::failOpen(std::string_view name) {
  failOpen_.push_back(faultName(name));
}

void MemoryFileSystem::failReadAt(std::string_view name, std::uint64_t offset) {
  readFaults_.push_back({faultName(name), offset, false});
}

void MemoryFileSystem::breakAtRead(std::string_view name,
                                   std::uint64_t offset) {
  readFaults_.push_back({faultName(name), offset, true});
}

void MemoryFileSystem::failWrite(std::string_view name) {
  failWrite_.push_back(faultName(name));
}

void MemoryFileSystem::failClose(std::string_view name) {
  failClose_.push_back(faultName(name));
}

void MemoryFileSystem::diskFullAfter(std::size_t bytes) { diskLeft_ = bytes; }

std::unique_ptr<CatalogueLock> MemoryFileSystem::holdLock(
    std::string_view dosName, CatalogueKind kind) {
  std::unique_ptr<CatalogueLock> lock =
      catalogueLock(DosName{dosName, {}, {}}, kind);
  if (lock == nullptr || lock->tryTake() != LockStatus::kTaken) return nullptr;
  return lock;
}

std::unique_ptr<CatalogueLock> MemoryFileSystem::catalogueLock(
    const DosName& name, CatalogueKind kind) {
  const std::string key = hostPath(name);
  const bool directory = kind == CatalogueKind::kDirectory;
  // A directory's lock needs the directory itself; a file's lock needs just its parent, so the
  // file need not exist.
  if (!isDirectory(directory ? key : parentOf(key))) return nullptr;
  // The first letter keeps a directory lock and a file lock on one path apart: the file
  // "out/A.LST" becomes "fout/a.lst".
  std::string identity = directory ? "d" : "f";
  for (const char c : key) {
    identity += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return std::make_unique<Lock>(*this, std::move(identity));
}

void MemoryFileSystem::pauseBeforeRetry() {
  // Counted first, so the step sees its own pause in pauses().
  ++pauses_;
  if (onPause_) onPause_();
}

std::unique_ptr<InputFile> MemoryFileSystem::openRead(const DosName& name) {
  std::string key = hostPath(name);
  if (!opens(key) || file(key) == nullptr) return nullptr;
  return std::make_unique<Input>(*this, std::move(key));
}

// Makes the same tests as openRead() without creating a handle, so openFiles() does not change.
bool MemoryFileSystem::canRead(const DosName& name) {
  const std::string key = hostPath(name);
  return opens(key) && file(key) != nullptr;
}

std::unique_ptr<OutputFile> MemoryFileSystem::openAppend(const DosName& name) {
  return openOutput(name, false);
}

std::unique_ptr<OutputFile> MemoryFileSystem::openAppendReadingBack(
    const DosName& name) {
  return openOutput(name, true);
}

std::unique_ptr<OutputFile> MemoryFileSystem::openOutput(const DosName& name,
                                                         bool readable) {
  std::string key = hostPath(name);
  if (!opens(key) || isDirectory(key) || !isDirectory(parentOf(key))) {
    return nullptr;
  }
  // Must come before the Output is made, whose constructor measures the entry. The file therefore
  // exists even if nothing is written.
  entries_.try_emplace(key);  // a new, empty file; an old one is kept
  return std::make_unique<Output>(*this, std::move(key), readable);
}

bool MemoryFileSystem::remove(const DosName& name) {
  const std::string key = hostPath(name);
  if (file(key) == nullptr) return false;
  // Handles may still be open on the file: while the entry is gone, an input's read gives kError
  // and an output's bytes are dropped.
  entries_.erase(key);
  return true;
}

bool MemoryFileSystem::listDirectory(const DosName& directory,
                                     EntryVisitor visit, void* context) {
  const std::string key = hostPath(directory);
  if (!isDirectory(key)) return false;
  for (const auto& [entryKey, entry] : entries_) {
    if (parentOf(entryKey) == key) {
      visit(baseNameOf(entryKey), !entry.directory, context);
    }
  }
  return true;
}

bool MemoryFileSystem::isDirectory(const std::string& key) const {
  if (key.empty() || key == "/") return true;
  const auto it = entries_.find(key);
  return it != entries_.end() && it->second.directory;
}

// Null for a directory as well as for a missing key. Map nodes do not move, so the pointer holds
// until that entry is erased.
MemoryFileSystem::Entry* MemoryFileSystem::file(const std::string& key) {
  const auto it = entries_.find(key);
  return it != entries_.end() && !it->second.directory ? &it->second : nullptr;
}

bool MemoryFileSystem::opens(const std::string& key) const {
  return !listed(failOpen_, key);
}

const MemoryFileSystem::ReadFault* MemoryFileSystem::readFault(
    const std::string& key) const {
  // The first fault added for a file wins; later ones for it have no effect.
  for (const ReadFault& fault : readFaults_) {
    if (equalsIgnoringAsciiCase(fault.name, key)) return &fault;
  }
  return nullptr;
}

void MemoryConsole::writeSjis(ConsoleStream stream, std::string_view text) {
  streamText(stream).append(text);
}

void MemoryConsole::writeHost(ConsoleStream stream, std::string_view text) {
  streamText(stream).append(text);
  // The stream alone would not show where one host text ends and the next begins.
  hostTexts_.emplace_back(text);
}

void MemoryConsole::clear() {
  out_.clear();
  err_.clear();
  hostTexts_.clear();
}

}  // namespace mebra
