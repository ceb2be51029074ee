#include "log/log_stream.h"

#include <cstring>
#include <utility>

#include "platform/byte_vector.h"

namespace mebra {

namespace {

constexpr std::uint64_t kNone = ~std::uint64_t{0};

// Where the line that `at` stands in begins, looking back no further than
// `first`.
std::size_t lineStartBefore(const char* bytes, std::size_t first,
                            std::size_t at) {
  while (at > first && bytes[at - 1] != '\n') --at;
  return at;
}

// The end of the line that begins at `at`: behind its LF, or `end` when it
// has none there (nor in its first kLongestLine bytes: then behind those).
std::size_t lineEndFrom(const unsigned char* bytes, std::size_t at,
                        std::size_t end, std::size_t longest) {
  const std::size_t most = end - at < longest ? end - at : longest;
  const void* lf = std::memchr(bytes + at, '\n', most);
  if (lf == nullptr) return at + most;
  return static_cast<std::size_t>(static_cast<const unsigned char*>(lf) -
                                  bytes) +
         1;
}

}  // namespace

void LogStream::open(std::unique_ptr<InputFile> file, LogEncoding encoding,
                     EncodingChanges* changes) {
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
  following_ = encoding == LogEncoding::kAuto;
  decided_ = false;
  watchFrom_ = kNone;
  watchedTo_ = 0;
  pendingSource_ = kNone;
  decodedTo_ = 0;
  freshSource_ = 0;
  getaMarks_ = 0;
  countedSource_ = 0;
  countedLines_ = 0;
  changes_ = changes;
  segmentCount_ = 1;
  segment_ = 0;
  segments_[0] = Segment{0, 0, LogEncoding::kShiftJis};
  encoding_ = encoding;
  if (encoding == LogEncoding::kShiftJis || file_ == nullptr) {
    encoding_ = LogEncoding::kShiftJis;
    following_ = false;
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
  sourceStart_ = length_;
  LogEncoding found =
      decide ? encodingByMarker(buffer_, length_) : LogEncoding::kAuto;
  if (found == LogEncoding::kShiftJis) {
    encoding_ = found;
    decided_ = true;
    watchTaken(true);
    return;
  }
  // Otherwise the bytes go to source_, to be looked at further or decoded.
  std::memcpy(source_, buffer_, length_);
  sourceStart_ = 0;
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
    EncodingGuess guess{found, true};
    if (found == LogEncoding::kAuto) {
      guess = guessLogEncoding(reinterpret_cast<const char*>(source_),
                               sourceLength_, sourceEnded_);
    }
    encoding_ = guess.encoding;
    decided_ = guess.decided;
  }
  segments_[0].encoding = encoding_;
  // A Shift-JIS log gets the bytes looked at as they are, then the file's.
  if (encoding_ == LogEncoding::kShiftJis) {
    watchTaken(following_ && decided_);
    return;
  }
  if (encoding_ == LogEncoding::kUtf8 && sourceLength_ >= 3 &&
      std::memcmp(source_, "\xef\xbb\xbf", 3) == 0) {
    sourceIndex_ = 3;  // the byte-order mark is no text
    segments_[0].source = 3;
    countedSource_ = 3;
  }
  enterSegment(0);
}

void LogStream::watchTaken(bool on) {
  watchFrom_ = kNone;
  if (!on) return;
  // Where the lines not yet looked at begin: the segment's lines behind
  // watchedTo_ (none, where that lies behind the segment's end).
  const Segment& s = segments_[segment_];
  watchFrom_ =
      s.delivered + (watchedTo_ > s.source ? watchedTo_ - s.source : 0);
}

std::uint64_t LogStream::nextSegmentSource() const {
  return segment_ + 1 < segmentCount_ ? segments_[segment_ + 1].source : kNone;
}

void LogStream::enterSegment(std::size_t k) {
  segment_ = k;
  const Segment& s = segments_[k];
  decoding_ = s.encoding != LogEncoding::kShiftJis;
  watchTaken(following_ && decided_ && !decoding_);
  if (!decoding_) return;
  decoder_.start(s.encoding);
  decodedTo_ = s.delivered;
  // The checkpoints of earlier segments stay: seeks back go to them.
  if (checkpointCount_ == 0 ||
      checkpoints_[checkpointCount_ - 1].delivered < s.delivered) {
    if (checkpointCount_ == kCheckpoints) {
      checkpoints_[checkpointCount_ - 1] = Checkpoint{s.delivered, s.source, 0};
    } else {
      checkpoints_[checkpointCount_++] = Checkpoint{s.delivered, s.source, 0};
    }
  }
}

bool LogStream::addSegment(std::uint64_t delivered, std::uint64_t source,
                           LogEncoding encoding) {
  if (segmentCount_ == kSegments) {
    following_ = false;
    watchTaken(false);
    return false;
  }
  decided_ = true;
  segments_[segmentCount_] = Segment{delivered, source, encoding};
  enterSegment(segmentCount_++);
  if (changes_ != nullptr)
    changes_->encodingChanged(encoding, lineNumberAt(source));
  return true;
}

std::uint64_t LogStream::lineNumberAt(std::uint64_t source) {
  if (source < countedSource_) return 0;
  if (source > countedSource_) {
    // The stretch since the last count is read again: changes are rare, and
    // a Shift-JIS log is not counted as it is read.
    const std::uint64_t resume = sourceStart_ + sourceLength_;
    if (!file_->seek(countedSource_)) return 0;
    char bytes[16 * 1024];
    while (countedSource_ < source) {
      const std::uint64_t left = source - countedSource_;
      std::size_t count = 0;
      if (file_->read(bytes, left < sizeof bytes ? left : sizeof bytes,
                      &count) != ReadStatus::kOk) {
        break;
      }
      for (std::size_t k = 0; k < count; ++k) countedLines_ += bytes[k] == '\n';
      countedSource_ += count;
    }
    if (!file_->seek(resume)) stop(ReadStatus::kError);
    if (countedSource_ != source) return 0;
  }
  return countedLines_ + 1;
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
    std::size_t n = sourceLength_ - sourceIndex_;
    if (n > room) n = room;
    const std::uint64_t next = nextSegmentSource();
    const std::uint64_t at = sourceStart_ + sourceIndex_;
    if (next != kNone && next - at < n) n = static_cast<std::size_t>(next - at);
    std::memcpy(buffer_ + from, source_ + sourceIndex_, n);
    sourceIndex_ += n;
    return n;
  }
  noteCheckpoint(bufferStart_ + from);
  return decodeInto(buffer_ + from, room);
}

bool LogStream::watchSource() {
  // From the first line not yet looked at, as far as the buffer's worth
  // ahead of the decoder.
  const std::uint64_t decoder = sourceStart_ + sourceIndex_;
  std::uint64_t at = watchedTo_ > decoder ? watchedTo_ : decoder;
  bool looked = false;
  for (;;) {
    const std::size_t from = static_cast<std::size_t>(at - sourceStart_);
    const std::size_t end =
        lineEndFrom(source_, from, sourceLength_, kLongestLine);
    const bool whole = (end > from && source_[end - 1] == '\n') ||
                       end - from == kLongestLine || sourceEnded_;
    if (!whole) {
      if (looked) break;
      // The line goes on behind what was read: read on for it.
      const ReadStatus status = readSource(kSourceStep);
      if (status == ReadStatus::kError || status == ReadStatus::kInterrupted) {
        return stop(status);
      }
      continue;
    }
    if (end == from) break;  // the end of the log
    const char* line = reinterpret_cast<const char*>(source_) + from;
    const LogEncoding current = segments_[segment_].encoding;
    LogEncoding shown = encodingOfLine(line, end - from, false);
    // Shift-JIS text where a log in another encoding goes on without a
    // prompt (the other part of two joined logs before its first one, a
    // terminal switched back in the middle of a list).
    if (shown == LogEncoding::kAuto &&
        lineShowsShiftJis(line, end - from, current)) {
      shown = LogEncoding::kShiftJis;
    }
    if (shown != LogEncoding::kAuto && shown != current) {
      pendingSource_ = at;
      pendingEncoding_ = shown;
      watchedTo_ = at;
      return true;
    }
    looked = true;
    const std::uint64_t lineEnd = sourceStart_ + end;
    if (countedSource_ == at) {
      countedLines_ += source_[end - 1] == '\n';
      countedSource_ = lineEnd;
    }
    at = lineEnd;
    watchedTo_ = at;
    if (at - decoder >= kBufferSize) break;
  }
  return true;
}

std::size_t LogStream::decodeInto(char* out, std::size_t room) {
  std::size_t written = 0;
  // Bytes the decoder may take behind a limit that cuts a character (a
  // long line looked at in parts).
  std::uint64_t nudge = 0;
  for (;;) {
    std::uint64_t at = sourceStart_ + sourceIndex_;
    if (following_ && pendingSource_ == kNone && nextSegmentSource() == kNone &&
        at >= watchedTo_ && !watchSource()) {
      return written;
    }
    at = sourceStart_ + sourceIndex_;
    if (pendingSource_ == at) {
      // A line that showed another encoding starts a segment here.
      pendingSource_ = kNone;
      if (addSegment(decodedTo_, at, pendingEncoding_) && !decoding_) {
        return written;  // read as it is from here
      }
      continue;
    }
    const std::uint64_t next = nextSegmentSource();
    if (next == at) {
      enterSegment(segment_ + 1);
      if (!decoding_) return written;
      continue;
    }
    // As far as the decoder may go: the next segment, the next line not yet
    // looked at, and where decoding done before ends.
    const std::uint64_t sourceEnd = sourceStart_ + sourceLength_;
    std::uint64_t limit = sourceEnd;
    if (next < limit) limit = next;
    if (following_ && next == kNone) {
      const std::uint64_t watched =
          pendingSource_ != kNone ? pendingSource_ : watchedTo_;
      if (watched < limit) limit = watched;
    }
    const bool fresh = at >= freshSource_;
    if (!fresh && freshSource_ < limit) limit = freshSource_;
    if (nudge > 0)
      limit = limit + nudge < sourceEnd ? limit + nudge : sourceEnd;
    const bool inEnds = sourceEnded_ && limit == sourceEnd;
    std::size_t used = 0;
    const std::uint64_t marksBefore = decoder_.getaMarks();
    const std::size_t n = decoder_.decode(
        source_ + sourceIndex_, static_cast<std::size_t>(limit - at), inEnds,
        out + written, room - written, &used);
    written += n;
    decodedTo_ += n;
    sourceIndex_ += used;
    if (fresh) {
      getaMarks_ += decoder_.getaMarks() - marksBefore;
      if (sourceStart_ + sourceIndex_ > freshSource_) {
        freshSource_ = sourceStart_ + sourceIndex_;
      }
    }
    if (room - written < 2) return written;
    const std::uint64_t now = sourceStart_ + sourceIndex_;
    nudge = 0;
    if (limit < sourceEnd) {
      // Stopped by a limit that is no read of the file: go on behind it.
      if (now < limit && used == 0) nudge = 8;
      continue;
    }
    // All decoded; or something to deliver before the next read (which may
    // fail) of the file.
    if (sourceEnded_ || written > 0) return written;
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
    // with twice the spacing. A segment's start needs none: it is kept as
    // the segment.
    for (std::size_t k = 1; 2 * k < kCheckpoints; ++k) {
      checkpoints_[k] = checkpoints_[2 * k];
    }
    checkpointCount_ = kCheckpoints / 2;
    checkpointStride_ *= 2;
  }
  checkpoints_[checkpointCount_++] =
      Checkpoint{decodedTo_, sourceStart_ + sourceIndex_, decoder_.state()};
}

bool LogStream::reposition() {
  const std::uint64_t target = bufferStart_;
  std::size_t s = segmentCount_ - 1;
  while (s > 0 && segments_[s].delivered > target) --s;
  enterSegment(s);
  const Segment& segment = segments_[s];
  const std::uint64_t sourceEnd = sourceStart_ + sourceLength_;
  if (!decoding_) {
    // The bytes of source_ are still there until the file is read on.
    const std::uint64_t position = rawSource(target);
    if (sourceLength_ > 0 && position >= sourceStart_ && position < sourceEnd) {
      sourceIndex_ = static_cast<std::size_t>(position - sourceStart_);
      return true;
    }
    sourceStart_ = position;
    sourceIndex_ = 0;
    sourceLength_ = 0;
    sourceEnded_ = false;
    return file_->seek(position) || stop(ReadStatus::kError);
  }
  // Decoding starts again at the last checkpoint of the segment before the
  // position (or the segment's start), from what is still in source_ where
  // it can, and skips up to it.
  Checkpoint from{segment.delivered, segment.source, 0};
  for (std::size_t k = checkpointCount_; k-- > 0;) {
    const Checkpoint& c = checkpoints_[k];
    if (c.delivered <= target && c.delivered >= segment.delivered &&
        c.source >= segment.source) {
      if (c.delivered > from.delivered) from = c;
      break;
    }
  }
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
  decodedTo_ = from.delivered;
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

void LogStream::watchRaw(std::size_t from, std::size_t size) {
  const std::size_t end = from + size;
  // From the start of the first line not looked at (a line cut by the end
  // of an earlier read is looked at again, whole), but never a line
  // delivered.
  std::size_t at = from;
  const std::uint64_t position = bufferStart_ + from;
  const std::uint64_t watched =
      watchedTo_ - segments_[segment_].source + segments_[segment_].delivered;
  if (watched < position && watched >= bufferStart_ + index_) {
    at = static_cast<std::size_t>(watched - bufferStart_);
  }
  at = lineStartBefore(buffer_, index_, at);
  const auto* bytes = reinterpret_cast<const unsigned char*>(buffer_);
  while (at < end) {
    const std::size_t lineEnd = lineEndFrom(bytes, at, end, kLongestLine);
    const LogEncoding shown =
        encodingOfLine(buffer_ + at, lineEnd - at, !decided_);
    const std::uint64_t lineSource = rawSource(bufferStart_ + at);
    if (shown == LogEncoding::kShiftJis) {
      // A Shift-JIS marker decides; lines with an "=" are looked at from
      // here on as they are taken.
      decided_ = true;
      watchedTo_ = rawSource(bufferStart_ + lineEnd);
      watchTaken(true);
      return;
    }
    if (shown != LogEncoding::kAuto && segmentCount_ < kSegments) {
      if (at < index_) at = index_;
      switchRawAt(at, shown);
      return;
    }
    // A line cut by the end of what was read is counted when it is looked
    // at again, whole.
    const bool lineEnds = buffer_[lineEnd - 1] == '\n';
    if (countedSource_ == lineSource &&
        (lineEnds || lineEnd - at == kLongestLine)) {
      countedLines_ += lineEnds;
      countedSource_ = lineSource + (lineEnd - at);
    }
    at = lineEnd;
  }
  watchedTo_ = rawSource(bufferStart_ + end);
}

void LogStream::switchRawAt(std::size_t k, LogEncoding encoding) {
  const std::uint64_t delivered = bufferStart_ + k;
  const std::uint64_t source = rawSource(delivered);
  // The bytes from k on are the file's just before what source_ has not yet
  // given (or where the file stands): they go back in front of it.
  const std::size_t back = length_ - k;
  const std::size_t tail = sourceLength_ - sourceIndex_;
  std::memmove(source_ + back, source_ + sourceIndex_, tail);
  std::memcpy(source_, buffer_ + k, back);
  sourceStart_ = source;
  sourceIndex_ = 0;
  sourceLength_ = back + tail;
  length_ = k;
  watchedTo_ = source;
  (void)addSegment(delivered, source, encoding);
}

const char* LogStream::takeWatchedLine(std::size_t maxBytes, char* text,
                                       LineScan* scan) {
  const char* from = buffer_ + index_;
  watchFrom_ = bufferStart_ + index_ + scan->size;
  watchedTo_ = rawSource(watchFrom_);
  // The quick look reads whole sixteen-byte steps: near the buffer's end the
  // line is looked at whole.
  const bool room = index_ + scan->size + 16 <= kBufferSize;
  if (!room || mayHoldOtherMarker(from, scan->size)) {
    const LogEncoding shown = encodingOfLine(from, scan->size, false);
    if (shown != LogEncoding::kAuto && shown != LogEncoding::kShiftJis &&
        segmentCount_ < kSegments) {
      switchRawAt(index_, shown);
      if (index_ == length_ && !refill()) return nullptr;
      return takeBufferedLine(maxBytes, text, scan);
    }
  }
  index_ += scan->size;
  return from;
}

bool LogStream::topUp(std::size_t maxBytes) {
  if (!following_ || decoding_ || atEnd_ || index_ == length_) return false;
  const std::size_t left = length_ - index_;
  if (left >= maxBytes ||
      std::memchr(buffer_ + index_, '\n', left) != nullptr) {
    return false;
  }
  const bool read = refill();
  // The end of the file shows at the read after the bytes still there.
  if (!read && !stopped() && index_ < length_) atEnd_ = false;
  return read;
}

bool LogStream::refill() {
  if (stopped() || file_ == nullptr) {
    atEnd_ = true;
    return false;
  }
  // Keep the last stretch read, so that putting the log back a few lines
  // (the start of a prompt line, a menu) needs no seek: it works on a pipe
  // too, and costs no system call on a file. Bytes not yet delivered are
  // always kept.
  std::size_t kept = 0;
  const std::size_t unread = needSeek_ ? 0 : length_ - index_;
  if (!needSeek_ && length_ > 0) {
    kept = length_ < kKeptBytes ? length_ : kKeptBytes;
    if (kept < unread) kept = unread;
    bytes::moveBlocks(buffer_, buffer_ + length_ - kept, kept);
  }
  bufferStart_ += length_ - kept;
  index_ = kept - unread;
  length_ = kept;
  if (needSeek_) {
    if (!reposition()) return false;
    needSeek_ = false;
    if (length_ > kept) return true;
  }
  std::size_t fillStart = length_;
  for (;;) {
    if (!decoding_ &&
        nextSegmentSource() == rawSource(bufferStart_ + length_)) {
      enterSegment(segment_ + 1);
    }
    const bool wasDecoding = decoding_;
    std::size_t n = 0;
    if (decoding_ || sourceIndex_ < sourceLength_) {
      n = fillFromSource(length_);
      if (n == 0) {
        if (stopped() || (wasDecoding && decoding_)) {
          atEnd_ = true;
          return false;
        }
        continue;  // a change of segment: go on in the new one
      }
    } else {
      // From here on the file is read straight into the buffer, up to the
      // next segment's start.
      sourceStart_ += sourceLength_;
      sourceIndex_ = 0;
      sourceLength_ = 0;
      std::size_t most = kBufferSize - length_;
      const std::uint64_t next = nextSegmentSource();
      if (next != kNone && next - sourceStart_ < most) {
        most = static_cast<std::size_t>(next - sourceStart_);
      }
      if (most == 0) continue;
      switch (file_->read(buffer_ + length_, most, &n)) {
        case ReadStatus::kOk:
          sourceStart_ += n;
          break;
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
    }
    length_ += n;
    if (!wasDecoding && following_ && !decided_) watchRaw(length_ - n, n);
    if (length_ > fillStart) return true;
    // A line showed another encoding before the bytes read: they are read
    // again in it.
    fillStart = length_;
  }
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
