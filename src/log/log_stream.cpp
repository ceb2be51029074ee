#include "log/log_stream.h"

#include <cstring>
#include <utility>

namespace mebra {

void LogStream::open(std::unique_ptr<InputFile> file, LogEncoding encoding) {
  file_ = std::move(file);
  bufferStart_ = 0;
  index_ = 0;
  length_ = 0;
  atEnd_ = false;
  failed_ = false;
  interrupted_ = false;
  needSeek_ = false;
  sourceStart_ = 0;
  sourceIndex_ = 0;
  sourceLength_ = 0;
  sourceEnded_ = false;
  checkpointCount_ = 0;
  checkpointStride_ = 1;
  refillsSinceCheckpoint_ = 0;
  decoding_ = false;
  encoding_ = encoding;
  if (encoding == LogEncoding::kShiftJis || file_ == nullptr) {
    encoding_ = LogEncoding::kShiftJis;
    return;
  }
  detectEncoding();
}

void LogStream::detectEncoding() {
  const bool decide = encoding_ == LogEncoding::kAuto;
  // The first step lands in the buffer, as a Shift-JIS log's first read
  // does; a marker there decides at once, and a Shift-JIS log goes on as if
  // nothing had been looked at. A read error or a break shows at the first
  // read of a line, after the bytes read before it.
  std::size_t count = 0;
  ReadStatus status = file_->read(buffer_, kSourceStep, &count);
  if (status == ReadStatus::kOk) length_ = count;
  if (status == ReadStatus::kEnd) sourceEnded_ = true;
  LogEncoding found =
      decide ? encodingByMarker(buffer_, length_) : LogEncoding::kAuto;
  if (found == LogEncoding::kShiftJis) {
    encoding_ = found;
    return;
  }
  // Otherwise the bytes go to source_, to be looked at further or decoded.
  std::memcpy(source_, buffer_, length_);
  sourceLength_ = length_;
  length_ = 0;
  while (decide && found == LogEncoding::kAuto && status == ReadStatus::kOk &&
         sourceLength_ < kSourceSize) {
    status = readSource(kSourceStep);
    if (status != ReadStatus::kOk) break;
    found =
        encodingByMarker(reinterpret_cast<const char*>(source_), sourceLength_);
  }
  if (decide) {
    encoding_ = found != LogEncoding::kAuto
                    ? found
                    : detectLogEncoding(reinterpret_cast<const char*>(source_),
                                        sourceLength_, sourceEnded_);
  }
  // A Shift-JIS log gets the bytes looked at as they are, then the file's.
  if (encoding_ == LogEncoding::kShiftJis) return;
  decoding_ = true;
  decoder_.start(encoding_);
  if (encoding_ == LogEncoding::kUtf8 && sourceLength_ >= 3 &&
      std::memcmp(source_, "\xef\xbb\xbf", 3) == 0) {
    sourceIndex_ = 3;  // the byte-order mark is no text
  }
  checkpoints_[0] = Checkpoint{0, sourceIndex_, decoder_.state()};
  checkpointCount_ = 1;
}

ReadStatus LogStream::readSource(std::size_t most) {
  const std::size_t tail = sourceLength_ - sourceIndex_;
  if (sourceIndex_ > 0) {
    std::memmove(source_, source_ + sourceIndex_, tail);
    sourceStart_ += sourceIndex_;
    sourceIndex_ = 0;
    sourceLength_ = tail;
  }
  const std::size_t room = kSourceSize - tail;
  std::size_t count = 0;
  const ReadStatus status = file_->read(reinterpret_cast<char*>(source_) + tail,
                                        most < room ? most : room, &count);
  if (status == ReadStatus::kOk) sourceLength_ += count;
  if (status == ReadStatus::kEnd) sourceEnded_ = true;
  return status;
}

bool LogStream::stop(ReadStatus status) {
  if (status == ReadStatus::kInterrupted) {
    interrupted_ = true;
  } else {
    failed_ = true;
  }
  atEnd_ = true;
  return false;
}

std::size_t LogStream::fillFromSource(std::size_t from) {
  const std::size_t room = kBufferSize - from;
  if (!decoding_) {
    const std::size_t left = sourceLength_ - sourceIndex_;
    const std::size_t n = left < room ? left : room;
    std::memcpy(buffer_ + from, source_ + sourceIndex_, n);
    sourceIndex_ += n;
    return n;
  }
  noteCheckpoint(bufferStart_ + from);
  return decodeInto(buffer_ + from, room);
}

std::size_t LogStream::decodeInto(char* out, std::size_t room) {
  std::size_t written = 0;
  for (;;) {
    std::size_t used = 0;
    written +=
        decoder_.decode(source_ + sourceIndex_, sourceLength_ - sourceIndex_,
                        sourceEnded_, out + written, room - written, &used);
    sourceIndex_ += used;
    // Full, or all decoded; or something to deliver before the next read
    // (which may fail) of the file.
    if (room - written < 2 || sourceEnded_ || written > 0) return written;
    const ReadStatus status = readSource(kSourceStep);
    if (status == ReadStatus::kError || status == ReadStatus::kInterrupted) {
      stop(status);
      return written;
    }
  }
}

void LogStream::noteCheckpoint(std::uint64_t delivered) {
  if (delivered <= checkpoints_[checkpointCount_ - 1].delivered) return;
  if (++refillsSinceCheckpoint_ < checkpointStride_) return;
  refillsSinceCheckpoint_ = 0;
  if (checkpointCount_ == kCheckpoints) {
    // Every second one goes (the start stays): they cover the whole log
    // with twice the spacing.
    for (std::size_t k = 1; 2 * k < kCheckpoints; ++k) {
      checkpoints_[k] = checkpoints_[2 * k];
    }
    checkpointCount_ = kCheckpoints / 2;
    checkpointStride_ *= 2;
  }
  checkpoints_[checkpointCount_++] =
      Checkpoint{delivered, sourceStart_ + sourceIndex_, decoder_.state()};
}

bool LogStream::reposition() {
  const std::uint64_t target = bufferStart_;
  const std::uint64_t sourceEnd = sourceStart_ + sourceLength_;
  if (!decoding_) {
    // The first bytes looked at are still there until the file is read on.
    if (sourceLength_ > 0 && target >= sourceStart_ && target < sourceEnd) {
      sourceIndex_ = static_cast<std::size_t>(target - sourceStart_);
      return true;
    }
    sourceStart_ = target;
    sourceIndex_ = 0;
    sourceLength_ = 0;
    return file_->seek(target) || stop(ReadStatus::kError);
  }
  // Decoding starts again at the last checkpoint before the position, from
  // what is still in source_ where it can, and skips up to it.
  std::size_t k = checkpointCount_ - 1;
  while (k > 0 && checkpoints_[k].delivered > target) --k;
  const Checkpoint& from = checkpoints_[k];
  if (from.source >= sourceStart_ && from.source <= sourceEnd) {
    sourceIndex_ = static_cast<std::size_t>(from.source - sourceStart_);
  } else {
    if (!file_->seek(from.source)) return stop(ReadStatus::kError);
    sourceStart_ = from.source;
    sourceIndex_ = 0;
    sourceLength_ = 0;
    sourceEnded_ = false;
  }
  decoder_.setState(from.state);
  std::uint64_t delivered = from.delivered;
  while (delivered < target) {
    const std::size_t n = decodeInto(buffer_, kBufferSize);
    if (n == 0) return !stopped();  // the position lies behind the end
    if (delivered + n > target) {
      const std::size_t skip = static_cast<std::size_t>(target - delivered);
      std::memmove(buffer_, buffer_ + skip, n - skip);
      length_ = n - skip;
      return true;
    }
    delivered += n;
  }
  return true;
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
    if (!reposition()) return false;
    needSeek_ = false;
    if (length_ > kept) return true;
  }
  if (decoding_ || sourceIndex_ < sourceLength_) {
    const std::size_t n = fillFromSource(kept);
    if (n > 0) {
      length_ = kept + n;
      return true;
    }
    if (decoding_ || stopped()) {
      atEnd_ = true;
      return false;
    }
  }
  // From here on the file is read straight into the buffer.
  sourceStart_ += sourceLength_;
  sourceIndex_ = 0;
  sourceLength_ = 0;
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
