#include "platform/posix_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <limits>

#include "platform/break_flag.h"

namespace mebra {
namespace {

constexpr std::size_t kMaxTransfer = SSIZE_MAX;

int openRetrying(const std::string& path, int flags, mode_t mode = 0) {
  while (true) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

class PosixInputFile final : public InputFile {
 public:
  explicit PosixInputFile(int fd) : fd_(fd) {}
  ~PosixInputFile() override { ::close(fd_); }
  PosixInputFile(const PosixInputFile&) = delete;
  PosixInputFile& operator=(const PosixInputFile&) = delete;

  ReadStatus read(char* buffer, std::size_t capacity,
                  std::size_t* count) override {
    *count = 0;
    while (true) {
      const ssize_t n = ::read(fd_, buffer, std::min(capacity, kMaxTransfer));
      if (n > 0) {
        *count = static_cast<std::size_t>(n);
        return ReadStatus::kOk;
      }
      if (n == 0) return ReadStatus::kEnd;
      if (errno != EINTR) return ReadStatus::kError;
      // A signal interrupted the wait: a break ends it, any other retries.
      if (breakRequested()) return ReadStatus::kInterrupted;
    }
  }

  bool seek(std::uint64_t position) override {
    if (position >
        static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
      return false;
    }
    return ::lseek(fd_, static_cast<off_t>(position), SEEK_SET) != -1;
  }

 private:
  int fd_;
};

class PosixOutputFile final : public OutputFile {
 public:
  // `path`: the host path it was opened by.
  PosixOutputFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  // A file `sizeAtOpen` bytes long when it was opened; with `readable`,
  // opened for reading too, so that its end can be read back.
  PosixOutputFile(int fd, std::string path, off_t sizeAtOpen,
                  bool readable = true)
      : fd_(fd),
        knowsSize_(true),
        readable_(readable),
        sizeAtOpen_(sizeAtOpen),
        path_(std::move(path)) {}
  ~PosixOutputFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PosixOutputFile(const PosixOutputFile&) = delete;
  PosixOutputFile& operator=(const PosixOutputFile&) = delete;

  bool write(const char* data, std::size_t size) override {
    if (fd_ < 0) return false;
    while (size > 0) {
      const ssize_t n = ::write(fd_, data, std::min(size, kMaxTransfer));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  bool writePieces(const Piece* pieces, std::size_t count) override {
    if (fd_ < 0) return false;
    // One writev() takes them all (up to IOV_MAX, 1024 on Linux), unless
    // it comes back short.
    constexpr std::size_t kMostPieces = 1024;
    iovec vectors[kMostPieces];
    while (count > 0) {
      const std::size_t n = std::min(count, kMostPieces);
      std::size_t left = 0;
      for (std::size_t k = 0; k < n; ++k) {
        if (pieces[k].size == 0) continue;
        vectors[left].iov_base = const_cast<char*>(pieces[k].data);
        vectors[left++].iov_len = pieces[k].size;
      }
      iovec* v = vectors;
      while (left > 0) {
        const ssize_t w = ::writev(fd_, v, static_cast<int>(left));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        auto done = static_cast<std::size_t>(w);
        while (left > 0 && done >= v->iov_len) {
          done -= v->iov_len;
          ++v;
          --left;
        }
        if (left > 0) {
          v->iov_base = static_cast<char*>(v->iov_base) + done;
          v->iov_len -= done;
        }
      }
      pieces += n;
      count -= n;
    }
    return true;
  }

  bool close() override {
    if (fd_ < 0) return true;
    const int fd = fd_;
    fd_ = -1;
    // After EINTR the descriptor is gone all the same (Linux, and POSIX
    // allows it); it must not be closed again, and nothing failed.
    return ::close(fd) == 0 || errno == EINTR;
  }

  bool sizeAtOpen(std::uint64_t* size) const override {
    *size = static_cast<std::uint64_t>(sizeAtOpen_);
    return knowsSize_;
  }

  ReadStatus readBack(std::uint64_t skip, char* buffer, std::size_t capacity,
                      std::size_t* count) override {
    *count = 0;
    if (fd_ < 0 || !readable_) return ReadStatus::kError;
    const auto size = static_cast<std::uint64_t>(sizeAtOpen_);
    if (skip >= size) return ReadStatus::kEnd;
    const std::uint64_t end = size - skip;
    const std::size_t n = static_cast<std::size_t>(
        std::min<std::uint64_t>({capacity, end, kMaxTransfer}));
    std::size_t got = 0;
    while (got < n) {
      const ssize_t r = ::pread(fd_, buffer + got, n - got,
                                static_cast<off_t>(end - n + got));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return ReadStatus::kError;  // gone short meanwhile
      got += static_cast<std::size_t>(r);
    }
    *count = n;
    return ReadStatus::kOk;
  }

  std::string takeHostPath() override { return std::move(path_); }

 private:
  int fd_;
  bool knowsSize_ = false;
  bool readable_ = false;
  off_t sizeAtOpen_ = 0;
  std::string path_;
};

// Opens `path` for reading unless it is a directory; -1 otherwise.
int openReadableFile(const std::string& path, int flags = 0) {
  const int fd = openRetrying(path, O_RDONLY | flags);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

const char* directoryOrCurrent(const std::string& path) {
  return path.empty() ? "." : path.c_str();
}

bool isDotOrDotDot(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// Calls `visit(dir, entry)` for each entry but "." and ".."; false when the
// directory cannot be opened or read.
template <typename Visit>
bool forEachEntry(const char* path, Visit visit) {
  DIR* dir = ::opendir(path);
  if (dir == nullptr) return false;
  bool ok = true;
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      ok = errno == 0;
      break;
    }
    if (!isDotOrDotDot(entry->d_name)) visit(dir, entry->d_name);
  }
  ::closedir(dir);
  return ok;
}

void writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, std::min(size, kMaxTransfer));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to report a console that fails
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// "<device>:<inode>" of what `st` describes, after `kind` ("d" or "f").
std::string identityOf(const char* kind, const struct stat& st) {
  char text[48];
  std::snprintf(text, sizeof text, "%s%016llx:%016llx", kind,
                static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  return text;
}

// flock(2) without waiting, on `fd`.
LockStatus flockNow(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? LockStatus::kBusy : LockStatus::kUnavailable;
  }
  return LockStatus::kTaken;
}

// A catalogue's lock: flock(2) on the directory itself, or on the file,
// through a descriptor of its own (flock locks belong to the open, so a
// second lock in the same process is refused too). A file is looked up and
// opened only when its lock is first tried, after the run took the locks of
// the directories: so its lookup reads no directory that another run is
// still writing, and a missing file is created only when its turn comes.
class PosixCatalogueLock final : public CatalogueLock {
 public:
  // Opens the file for the lock, creating it when missing, and tells its
  // host path and whether it was created; -1 when it cannot be opened.
  using FileOpener = std::function<int(std::string& path, bool& created)>;

  PosixCatalogueLock(std::string identity, int directoryFd)
      : identity_(std::move(identity)), fd_(directoryFd) {}
  PosixCatalogueLock(std::string identity, FileOpener openFile)
      : identity_(std::move(identity)), openFile_(std::move(openFile)) {}
  // A file that the lock created and that is still empty (the run ended
  // before it wrote the file) is removed again, under the lock: the lock
  // leaves nothing that was not there.
  ~PosixCatalogueLock() override {
    if (fd_ < 0) return;
    if (created_ && taken_ && namesHeldFile()) {
      struct stat st;
      if (::fstat(fd_, &st) == 0 && st.st_size == 0) ::unlink(path_.c_str());
    }
    ::close(fd_);
  }
  PosixCatalogueLock(const PosixCatalogueLock&) = delete;
  PosixCatalogueLock& operator=(const PosixCatalogueLock&) = delete;

  const std::string& identity() const override { return identity_; }

  LockStatus tryTake() override {
    if (!openFile_) return flockNow(fd_);
    if (fd_ < 0) {
      fd_ = openFile_(path_, created_);
      if (fd_ < 0) return LockStatus::kUnavailable;
    }
    const LockStatus status = flockNow(fd_);
    if (status != LockStatus::kTaken) return status;
    // The name may have been given to another file while this one was
    // waited for (removed, or replaced): the lock must be on the file the
    // name stands for now, so the next try opens it afresh.
    if (namesHeldFile()) {
      taken_ = true;
      return LockStatus::kTaken;
    }
    ::close(fd_);
    fd_ = -1;
    created_ = false;
    return LockStatus::kBusy;
  }

 private:
  bool namesHeldFile() const {
    struct stat held;
    struct stat named;
    return ::fstat(fd_, &held) == 0 && ::stat(path_.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
  }

  std::string identity_;
  FileOpener openFile_;  // a file's; empty for a directory
  std::string path_;
  int fd_ = -1;
  bool created_ = false;
  bool taken_ = false;
};

void onBreakSignal(int) { requestBreak(); }

}  // namespace

bool PosixDirectoryNames::exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool PosixDirectoryNames::listNames(const std::string& path, NameVisitor visit,
                                    void* context) {
  return forEachEntry(directoryOrCurrent(path),
                      [&](DIR*, const char* name) { visit(name, context); });
}

std::string PosixFileSystem::hostPath(const DosName& name) {
  spellHostPath(name, spelling_);
  // A board's file is tested for and then opened: one lookup serves both.
  if (spelling_ == lastSpelled_) return lastHostPath_;
  lastDirectory_ = nullptr;
  lastMissing_ = false;
  lookUp(spelling_, lastHostPath_);
  lastSpelled_.swap(spelling_);
  return lastHostPath_;
}

void PosixFileSystem::lookUp(const std::string& spelled, std::string& path) {
  const std::size_t slash = spelled.rfind('/');
  const std::size_t leafStart = slash == std::string::npos ? 0 : slash + 1;
  const std::string_view leaf = std::string_view(spelled).substr(leafStart);
  if (leaf.empty() || leaf == "." || leaf == "..") {
    path = lookUpHostPath(spelled, directories_);
    return;
  }
  Directory* directory =
      directoryOf(std::string_view(spelled).substr(0, leafStart));
  if (directory == nullptr) {
    path = lookUpHostPath(spelled, directories_);
    return;
  }
  lastDirectory_ = directory;
  // Made in the buffer of the last path found: no allocation as a rule.
  path.assign(directory->hostPath).append(leaf);
  if (directories_.exists(path)) return;  // the exact spelling wins
  DirectoryIndex* index = indexOf(*directory, true);
  if (index == nullptr) {
    path = lookUpHostPath(path, directories_);
    return;
  }
  std::string spelling;
  switch (index->otherSpelling(leaf, &spelling)) {
    case DirectoryIndex::Match::kNone:
      lastMissing_ = true;
      return;  // created so, when it is created
    case DirectoryIndex::Match::kSpelling: {
      std::string other = directory->hostPath + spelling;
      if (directories_.exists(other)) {
        path.swap(other);
        return;
      }
      break;  // gone meanwhile, or a hash alike: the directory decides
    }
    case DirectoryIndex::Match::kUnknown:
      break;
  }
  path = lookUpHostPath(path, directories_);  // reads the directory again
}

PosixFileSystem::Directory* PosixFileSystem::directoryOf(
    std::string_view spelled) {
  // The board files of a run are all in one directory.
  if (lastLookedUp_ != nullptr && spelled == lastLookedUp_->first)
    return &lastLookedUp_->second;
  if (const auto it = spelledDirectories_.find(std::string(spelled));
      it != spelledDirectories_.end()) {
    lastLookedUp_ = &*it;
    return &it->second;
  }
  // The current directory and the root exist; any other is looked up (a
  // listing per component whose case differs) and kept while it exists.
  std::string found(spelled);
  if (spelled.size() > 1) {
    found = lookUpHostPath(spelled.substr(0, spelled.size() - 1), directories_);
    if (!directories_.exists(found)) return nullptr;
    found += '/';
  }
  Directory& directory = spelledDirectories_[std::string(spelled)];
  directory.hostPath = std::move(found);
  return &directory;
}

DirectoryIndex* PosixFileSystem::indexOf(Directory& directory, bool read) {
  if (directory.index != nullptr) return directory.index;
  const char* path = directoryOrCurrent(directory.hostPath);
  struct stat st;
  if (::stat(path, &st) != 0) return nullptr;
  const std::pair<dev_t, ino_t> key(st.st_dev, st.st_ino);
  if (const auto it = indexes_.find(key); it != indexes_.end()) {
    directory.index = &it->second;
    return directory.index;
  }
  if (!read) return nullptr;
  DirectoryIndex index;
  const bool listed =
      forEachEntry(path, [&](DIR*, const char* name) { index.add(name); });
  if (!listed) return nullptr;  // tried again at the next name missed
  directory.index = &indexes_.emplace(key, std::move(index)).first->second;
  return directory.index;
}

void PosixFileSystem::noteOpened() {
  lastMissing_ = false;
  if (lastDirectory_ == nullptr || lastDirectory_->index == nullptr) return;
  lastDirectory_->index->add(
      std::string_view(lastHostPath_).substr(lastDirectory_->hostPath.size()));
}

void PosixFileSystem::noteRemoved() {
  if (lastDirectory_ == nullptr) return;
  // A name found in its exact spelling leaves its directory unread; the
  // directory's index may still be known under another spelling.
  DirectoryIndex* index =
      indexes_.empty() ? nullptr : indexOf(*lastDirectory_, false);
  if (index == nullptr) return;
  index->remove(
      std::string_view(lastHostPath_).substr(lastDirectory_->hostPath.size()));
}

std::unique_ptr<InputFile> PosixFileSystem::openRead(const DosName& name) {
  const int fd = openReadableFile(hostPath(name));
  if (fd < 0) return nullptr;
  return std::make_unique<PosixInputFile>(fd);
}

bool PosixFileSystem::canRead(const DosName& name) {
  // Non-blocking, so that a FIFO of that name is not waited on.
  const int fd = openReadableFile(hostPath(name), O_NONBLOCK);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

std::unique_ptr<OutputFile> PosixFileSystem::openAppend(const DosName& name) {
  std::string path = hostPath(name);
  const int fd = openRetrying(path, O_WRONLY | O_APPEND | O_CREAT, 0666);
  if (fd < 0) return nullptr;
  noteOpened();
  return std::make_unique<PosixOutputFile>(fd, std::move(path));
}

std::unique_ptr<OutputFile> PosixFileSystem::openAppendReadingBack(
    const DosName& name) {
  // One open serves the read of the end and the appending. Anything but an
  // ordinary file that opens so (no read access, a FIFO, a device) is
  // opened as any output is.
  std::string path = hostPath(name);
  const int fd = openRetrying(path, O_RDWR | O_APPEND | O_CREAT, 0666);
  if (fd >= 0) {
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      noteOpened();
      return std::make_unique<PosixOutputFile>(fd, std::move(path), st.st_size);
    }
    ::close(fd);
  }
  return openAppend(name);
}

std::unique_ptr<OutputFile> PosixFileSystem::openAppendAndTest(
    const DosName& name, bool* couldRead) {
  std::string path = hostPath(name);
  // A name the lookup found missing in every spelling is created straight
  // away: a board's first list in a new file needs no failing open first.
  // An ordinary file that opens for reading and writing could be read: the
  // one open is the test and the append. Anything else (missing, a
  // directory, no read access, a FIFO) takes the two steps.
  // (Opening a FIFO for both never waits, and it is then closed again.)
  // A file this open creates is empty, and one that existed tells its size
  // in the look at it, so the writes can end on its page boundaries.
  const bool missing = lastMissing_;
  int fd = missing ? -1 : openRetrying(path, O_RDWR | O_APPEND);
  if (fd >= 0) {
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      *couldRead = true;
      noteOpened();
      return std::make_unique<PosixOutputFile>(fd, std::move(path), st.st_size);
    }
    ::close(fd);
  } else if (missing || errno == ENOENT) {
    fd = openRetrying(path, O_WRONLY | O_APPEND | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
      *couldRead = false;
      noteOpened();
      return std::make_unique<PosixOutputFile>(fd, std::move(path), 0, false);
    }
    if (errno != EEXIST) return nullptr;
    // Made by another program meanwhile: the two steps decide.
  }
  return FileSystem::openAppendAndTest(name, couldRead);  // the two steps
}

std::size_t PosixFileSystem::filesToKeepOpen() {
  // The run's own outputs, its log and the host's descriptors need some 16;
  // the rest is left to whatever else the process opens.
  constexpr rlim_t kReserved = 64;
  constexpr rlim_t kMost = 256;
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur == RLIM_INFINITY) return kMost;
  if (limit.rlim_cur <= kReserved) return 0;
  return static_cast<std::size_t>(
      std::min(kMost, (limit.rlim_cur - kReserved) / 2));
}

bool PosixFileSystem::remove(const DosName& name) {
  const bool removed = ::unlink(hostPath(name).c_str()) == 0;
  if (removed) noteRemoved();
  lastSpelled_.clear();
  return removed;
}

bool PosixFileSystem::makeDirectory(const DosName& name) {
  const std::string path = hostPath(name);
  lastSpelled_.clear();
  if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return false;
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PosixFileSystem::replaceFile(const DosName& from, const DosName& to) {
  const std::string source = hostPath(from);
  // Forgotten before the rename: a name the index lacks is still found in
  // its exact spelling.
  noteRemoved();
  const std::string target = hostPath(to);
  const bool renamed = ::rename(source.c_str(), target.c_str()) == 0;
  if (renamed) noteOpened();
  lastSpelled_.clear();
  return renamed;
}

std::unique_ptr<CatalogueLock> PosixFileSystem::catalogueLock(
    const DosName& name, CatalogueKind kind) {
  std::string spelled = spellHostPath(name);
  const std::size_t slash = spelled.rfind('/');
  const std::size_t leafStart = slash == std::string::npos ? 0 : slash + 1;
  if (kind == CatalogueKind::kFile && leafStart == spelled.size())
    return nullptr;
  // Found as every component of a path is (a listing per component whose
  // case differs), without the index of the directory's names.
  const std::string directory = lookUpHostPath(
      kind == CatalogueKind::kFile ? spelled.substr(0, leafStart) : spelled,
      directories_);
  const int fd =
      openRetrying(directoryOrCurrent(directory), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return nullptr;
  struct stat st;
  const bool known = ::fstat(fd, &st) == 0;
  if (kind == CatalogueKind::kDirectory) {
    if (known)
      return std::make_unique<PosixCatalogueLock>(identityOf("d", st), fd);
    ::close(fd);
    return nullptr;
  }
  ::close(fd);
  if (!known) return nullptr;
  // A file is known by its directory and its name, letter case ignored as
  // its lookup ignores it: the same before and after it is created.
  std::string identity = identityOf("f", st);
  identity += '/';
  for (std::size_t k = leafStart; k < spelled.size(); ++k) {
    const char c = spelled[k];
    identity += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  auto openFile = [this, spelled](std::string& path, bool& created) {
    path = hostPath(DosName{spelled, {}, {}});
    int file = -1;
    created = false;
    // Whether the open created the file: an existing one is opened as it
    // is, a missing one only by this open (the other run may create it).
    for (int attempt = 0; attempt < 8 && file < 0; ++attempt) {
      // Non-blocking, so that a FIFO of that name is not waited on.
      file = openRetrying(path, O_RDONLY | O_NOCTTY | O_NONBLOCK);
      if (file >= 0 || errno != ENOENT) break;
      file = openRetrying(
          path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CREAT | O_EXCL, 0644);
      created = file >= 0;
      if (file < 0 && errno != EEXIST) break;
    }
    struct stat opened;
    if (file >= 0 &&
        (::fstat(file, &opened) != 0 || !S_ISREG(opened.st_mode))) {
      ::close(file);
      return -1;
    }
    if (file >= 0) noteOpened();
    return file;
  };
  return std::make_unique<PosixCatalogueLock>(std::move(identity),
                                              std::move(openFile));
}

void PosixFileSystem::pauseBeforeRetry() {
  // A signal (the break) ends the sleep early; the caller looks at the flag.
  const timespec pause{0, 100 * 1000 * 1000};
  (void)::nanosleep(&pause, nullptr);
}

bool PosixFileSystem::listDirectory(const DosName& directory,
                                    EntryVisitor visit, void* context) {
  const std::string path = hostPath(directory);
  return forEachEntry(
      directoryOrCurrent(path), [&](DIR* dir, const char* name) {
        struct stat st;
        const bool ordinary =
            ::fstatat(::dirfd(dir), name, &st, 0) == 0 && S_ISREG(st.st_mode);
        visit(name, ordinary, context);
      });
}

PosixConsole::PosixConsole(bool convert, int outFd, int errFd)
    : outFd_(outFd), errFd_(errFd) {
  buffer_.setConverts(ConsoleStream::kOut, convert);
  buffer_.setConverts(ConsoleStream::kErr, convert);
}

PosixConsole::~PosixConsole() { flush(); }

void PosixConsole::write(ConsoleStream stream, const char* data,
                         std::size_t size) {
  writeAll(stream == ConsoleStream::kOut ? outFd_ : errFd_, data, size);
}

bool localeUsesUtf8() {
  if (std::setlocale(LC_CTYPE, "") == nullptr) return false;
  const char* codeset = ::nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

bool installBreakHandler() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = onBreakSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a waiting read returns EINTR
  return ::sigaction(SIGINT, &action, nullptr) == 0 &&
         ::sigaction(SIGTERM, &action, nullptr) == 0;
}

}  // namespace mebra
