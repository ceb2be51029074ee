#include "log/log_stream.h"

#include <cstring>
#include <utility>

namespace mebra {

void LogStream::open(std::unique_ptr<InputFile> file) {
  file_ = std::move(file);
  bufferStart_ = 0;
  index_ = 0;
  length_ = 0;
  atEnd_ = false;
  failed_ = false;
  interrupted_ = false;
  needSeek_ = false;
}

void LogStream::close() { file_.reset(); }

void LogStream::interrupt() {
  interrupted_ = true;
  atEnd_ = true;
}

bool LogStream::refill() {
  if (stopped() || file_ == nullptr) {
    atEnd_ = true;
    return false;
  }
  // Keep the last stretch read, so that putting the log back a few lines
  // (the start of a prompt line, a menu) needs no seek: it works on a pipe
  // too, and costs no system call on a file.
  std::size_t kept = 0;
  if (!needSeek_ && length_ > 0) {
    kept = length_ < kKeptBytes ? length_ : kKeptBytes;
    std::memmove(buffer_, buffer_ + length_ - kept, kept);
  }
  bufferStart_ += index_ - kept;
  index_ = kept;
  length_ = kept;
  if (needSeek_) {
    if (!file_->seek(bufferStart_)) {
      failed_ = true;
      atEnd_ = true;
      return false;
    }
    needSeek_ = false;
  }
  std::size_t count = 0;
  switch (file_->read(buffer_ + kept, kBufferSize - kept, &count)) {
    case ReadStatus::kOk:
      length_ = kept + count;
      return true;
    case ReadStatus::kEnd:
      atEnd_ = true;
      return false;
    case ReadStatus::kError:
      failed_ = true;
      atEnd_ = true;
      return false;
    case ReadStatus::kInterrupted:
      interrupted_ = true;
      atEnd_ = true;
      return false;
  }
  return false;
}

std::size_t LogStream::readRaw(char* dst, std::size_t maxBytes) {
  std::size_t stored = 0;
  if (atEnd_) return 0;  // the end stays until the position is set again
  while (stored < maxBytes) {
    if (index_ == length_ && !refill()) break;
    std::size_t take = length_ - index_;
    if (take > maxBytes - stored) take = maxBytes - stored;
    const char* from = buffer_ + index_;
    const void* lf = std::memchr(from, '\n', take);
    if (lf != nullptr) take = static_cast<const char*>(lf) - from + 1;
    std::memcpy(dst + stored, from, take);
    stored += take;
    index_ += take;
    if (lf != nullptr) break;
  }
  return stored;
}

const char* LogStream::takeBufferedLine(std::size_t maxBytes,
                                        std::size_t* size) {
  if (atEnd_) return nullptr;
  const std::size_t available = length_ - index_;
  const std::size_t take = available < maxBytes ? available : maxBytes;
  const char* from = buffer_ + index_;
  const void* lf = std::memchr(from, '\n', take);
  if (lf != nullptr) {
    *size = static_cast<std::size_t>(static_cast<const char*>(lf) - from) + 1;
  } else if (take == maxBytes && take > 0) {
    *size = take;
  } else {
    return nullptr;
  }
  index_ += *size;
  return from;
}

void LogStream::skipIf(char byte) {
  if (atEnd_) return;
  if (index_ == length_ && !refill()) return;
  if (buffer_[index_] == byte) ++index_;
}

void LogStream::seek(std::uint64_t position) {
  if (stopped()) return;
  atEnd_ = false;
  if (position >= bufferStart_ && position <= bufferStart_ + length_) {
    index_ = static_cast<std::size_t>(position - bufferStart_);
    return;
  }
  bufferStart_ = position;
  index_ = 0;
  length_ = 0;
  needSeek_ = true;
}

}  // namespace mebra
