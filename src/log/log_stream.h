// The log being read: a binary stream over an InputFile with exact byte
// positions, an end-of-file state as a C stream has it, and a fixed buffer,
// so that reading and putting back lines costs no allocation and, for the
// short put-backs the log interpretation does, no system call.
//
// A log in UTF-8, EUC-JP or ISO-2022-JP is converted to code page 932 as it
// is read (log/log_decoder.h): the stream delivers, and counts its positions
// in, the bytes the Shift-JIS log would have given, so nothing above it
// knows the difference.
//
// Unless the encoding is forced, it follows the log: the stream looks at
// each line of the log before it delivers it, and where a line shows the
// prompt marker in another encoding (or, while nothing has decided the
// encoding, bytes that only another encoding explains; or, in a log read in
// another encoding, Shift-JIS text), the log is read in that encoding from
// the start of that line on (as far as it was not delivered yet: a line cut
// at the most a read takes). A Shift-JIS log whose encoding its marker
// decided is looked at only in its lines with an "=", as they are taken,
// which costs its reading nothing measurable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "log/line_scan.h"
#include "log/log_decoder.h"
#include "log/log_encoding.h"
#include "platform/host.h"

namespace mebra {

// Told where a log changes its encoding.
class EncodingChanges {
 public:
  virtual ~EncodingChanges() = default;
  // The log is read in `encoding` from its line `line` on (counted from 1;
  // 0 when the line's number cannot be known: a log that cannot be read
  // again from its start).
  virtual void encodingChanged(LogEncoding encoding, std::uint64_t line) = 0;
};

class LogStream {
 public:
  static constexpr std::size_t kBufferSize = 128 * 1024;
  // How much of what was read stays in the buffer when it is refilled.
  static constexpr std::size_t kKeptBytes = 32 * 1024;

  LogStream() = default;
  LogStream(const LogStream&) = delete;
  LogStream& operator=(const LogStream&) = delete;

  // How much of a log's beginning its encoding is decided from, at most.
  static constexpr std::size_t kSourceSize = 256 * 1024;

  // Starts reading `file` from its first byte with a clean state, in
  // `encoding`; kAuto decides it from the first bytes of the log (which
  // reads them now: a read error or a break there shows at the first read)
  // and lets it follow the log. `changes`, when not null, is told of every
  // change and must outlive the reading of the log.
  void open(std::unique_ptr<InputFile> file,
            LogEncoding encoding = LogEncoding::kShiftJis,
            EncodingChanges* changes = nullptr);
  void close();
  bool isOpen() const { return file_ != nullptr; }
  // The encoding the log is read in from its start (never kAuto once open).
  LogEncoding encoding() const { return encoding_; }
  // How many characters (or bytes that are no character) decoding has made
  // "〓" of so far, each counted once however often it is read.
  std::uint64_t getaMarks() const { return getaMarks_; }

  // Stores bytes into `dst` until a LF has been stored, `maxBytes` bytes
  // have been stored, or the file ends; returns the number stored. Reaching
  // the end (or a read error, or a break) sets the end-of-file state.
  std::size_t readRaw(char* dst, std::size_t maxBytes);
  // The next line when it lies in the buffer whole: up to and including a
  // LF, or `maxBytes` bytes without one. Consumes it, stores its text at
  // `text` as copyLine() does (log/line_scan.h), sets *scan and returns where
  // the line starts (valid until the next call on the stream); nullptr
  // without consuming anything when the line would need a read of the file
  // (readRaw() then takes it) or the stream is at its end.
  // REQUIRES: `text` has room for maxBytes bytes.
  [[gnu::always_inline]] const char* takeBufferedLine(std::size_t maxBytes,
                                                      char* text,
                                                      LineScan* scan) {
    if (atEnd_) return nullptr;
    const std::size_t available = length_ - index_;
    const std::size_t take = available < maxBytes ? available : maxBytes;
    const char* from = buffer_ + index_;
    if (!copyLine(from, take, maxBytes, text, scan)) return nullptr;
    if (scan->equals && bufferStart_ + index_ >= watchFrom_) [[unlikely]] {
      // Through a copy, so that `scan` itself can stay in registers.
      LineScan watched = *scan;
      const char* line = takeWatchedLine(maxBytes, text, &watched);
      *scan = watched;
      return line;
    }
    index_ += scan->size;
    return from;
  }
  // Makes the next line (up to `maxBytes` bytes) lie in the buffer whole
  // where it can, reading the file on behind what is there, so that it is
  // looked at before it is delivered; only a Shift-JIS log whose encoding
  // follows the log needs it. False when nothing was read for it.
  bool topUp(std::size_t maxBytes);
  // Consumes the next byte when it is `byte`. Looking at the end of the file
  // sets the end-of-file state.
  void skipIf(char byte);

  // The position of the next byte to be read.
  std::uint64_t tell() const { return bufferStart_ + index_; }
  // Sets the position of the next read and clears the end-of-file state,
  // unless the stream has stopped (a read error or a break): a stopped
  // stream stays at its end, so that no loop over it can go on.
  void seek(std::uint64_t position);

  bool atEnd() const { return atEnd_; }
  // A read error occurred; the stream has stopped.
  bool failed() const { return failed_; }
  // A keyboard break arrived; the stream has stopped.
  bool interrupted() const { return interrupted_; }
  bool stopped() const { return failed_ || interrupted_; }
  // Stops the stream because of a keyboard break.
  void interrupt();

 private:
  // Where decoding can start again: a character boundary, with the delivered
  // position, the file position and the shift state there.
  struct Checkpoint {
    std::uint64_t delivered;
    std::uint64_t source;
    std::uint8_t state;
  };
  static constexpr std::size_t kCheckpoints = 64;
  // A stretch of the log in one encoding, from a line's start (delivered and
  // file position) to the next segment's. kShiftJis is read as it is.
  struct Segment {
    std::uint64_t delivered;
    std::uint64_t source;
    LogEncoding encoding;
  };
  // More changes than this are not followed: the log is read on in the
  // encoding of its last segment.
  static constexpr std::size_t kSegments = 32;
  // How much of a line without a line end is looked at as one line.
  static constexpr std::size_t kLongestLine = 4096;
  // What one read of the file for source_ asks for at most: the bytes looked
  // at for the encoding come in such steps, and a decoded log's are read so,
  // which keeps the part of source_ in use small.
  static constexpr std::size_t kSourceStep = 64 * 1024;

  // Refills the buffer at the current position; false at the end or when the
  // stream stops.
  bool refill();
  // Reads at most `most` bytes of the file into source_ behind what is
  // there (moving that to the front first); the end sets sourceEnded_.
  ReadStatus readSource(std::size_t most);
  // Reads the first bytes of the log and decides its encoding.
  void detectEncoding();
  // Delivers from source_: as it is (a Shift-JIS log's first bytes) or
  // decoded. Returns the bytes stored at buffer_ + from.
  std::size_t fillFromSource(std::size_t from);
  // Decodes into `out` (room >= 2), reading the file as needed; 0 at the
  // end or when the stream stops.
  std::size_t decodeInto(char* out, std::size_t room);
  // Sets the file (or source_) up to deliver from bufferStart_, after a seek
  // outside the buffer; a decoded log may get the buffer filled from there.
  // False when the stream stops.
  bool reposition();
  void noteCheckpoint(std::uint64_t delivered);
  // Stops the stream for a read error or a break; returns false.
  bool stop(ReadStatus status);

  // Whether lines with an "=" are looked at as they are taken (from
  // watchedTo_ on), in the current segment.
  void watchTaken(bool on);
  // takeBufferedLine for a line with an "=" of a Shift-JIS log whose
  // encoding follows the log, not yet looked at.
  [[gnu::noinline]] const char* takeWatchedLine(std::size_t maxBytes,
                                                char* text, LineScan* scan);
  // The file position of the delivered position `delivered`, which lies in
  // the current segment, read as it is.
  std::uint64_t rawSource(std::uint64_t delivered) const {
    const Segment& s = segments_[segment_];
    return delivered - s.delivered + s.source;
  }
  // The file position where the next known segment begins; none: ~0.
  std::uint64_t nextSegmentSource() const;
  // Makes segment k the current one, to be read from its start or, for
  // one read as it is, from anywhere in it.
  void enterSegment(std::size_t k);
  // Starts a new segment in `encoding` at the delivered position
  // `delivered` and file position `source`, and tells of it; false when no
  // more segments are kept.
  bool addSegment(std::uint64_t delivered, std::uint64_t source,
                  LogEncoding encoding);
  // Looks at the lines of the `size` bytes read as they are at
  // buffer_ + from (a Shift-JIS log whose encoding is not decided). Where a
  // line shows another encoding, the buffer ends before it and the log is
  // read in that encoding from there.
  void watchRaw(std::size_t from, std::size_t size);
  // Reads the bytes at buffer_ + k and behind in `encoding` from there on:
  // they are given back to source_ to be decoded.
  void switchRawAt(std::size_t k, LogEncoding encoding);
  // Looks at the lines of source_ ahead of the decoder (as far as a
  // buffer's worth), up to the first one that shows another encoding (held
  // in pendingSource_). False when a read of the file was needed and failed.
  bool watchSource();
  // The number of the log's line that begins at file position `source`;
  // 0 when it cannot be known. Reads the file again where the lines were
  // not counted as they were looked at.
  std::uint64_t lineNumberAt(std::uint64_t source);

  std::unique_ptr<InputFile> file_;
  std::uint64_t bufferStart_ = 0;  // file position of buffer_[0]
  std::size_t index_ = 0;          // next byte in buffer_
  std::size_t length_ = 0;         // valid bytes in buffer_
  bool atEnd_ = false;
  bool failed_ = false;
  bool interrupted_ = false;
  bool needSeek_ =
      false;  // the file's position differs from bufferStart_ + length_
  char buffer_[kBufferSize];

  LogEncoding encoding_ = LogEncoding::kShiftJis;
  bool decoding_ = false;
  LogDecoder decoder_;
  // Bytes of the file not yet delivered: the first bytes of a log looked at
  // to decide its encoding, and what the decoder has not yet taken. The file
  // stands at sourceStart_ + sourceLength_ unless needSeek_.
  std::uint64_t sourceStart_ = 0;  // file position of source_[0]
  std::size_t sourceIndex_ = 0;
  std::size_t sourceLength_ = 0;
  bool sourceEnded_ = false;  // the file ends behind source_
  Checkpoint checkpoints_[kCheckpoints] = {};
  std::size_t checkpointCount_ = 0;
  std::size_t checkpointStride_ = 1;  // refills between two checkpoints
  std::size_t refillsSinceCheckpoint_ = 0;

  Segment segments_[kSegments] = {};
  std::size_t segmentCount_ = 0;
  std::size_t segment_ = 0;  // the segment being read
  bool following_ = false;   // the encoding follows the log
  bool decided_ = false;     // a marker or the bytes decided the encoding
  // In a decided Shift-JIS segment of a log whose encoding follows it, the
  // delivered position from which lines with an "=" are looked at as they
  // are taken; ~0 otherwise.
  std::uint64_t watchFrom_ = ~std::uint64_t{0};
  // Every line that begins before this file position has been looked at.
  std::uint64_t watchedTo_ = 0;
  // A line ahead of the decoder that showed another encoding: where it
  // begins (~0: none) and the encoding.
  std::uint64_t pendingSource_ = ~std::uint64_t{0};
  LogEncoding pendingEncoding_ = LogEncoding::kShiftJis;
  // The delivered position of what the decoder writes next.
  std::uint64_t decodedTo_ = 0;
  // The file position up to which decoding has been done once; "〓" made
  // behind it is counted.
  std::uint64_t freshSource_ = 0;
  std::uint64_t getaMarks_ = 0;
  // Lines counted: the file position up to which, and how many line ends.
  std::uint64_t countedSource_ = 0;
  std::uint64_t countedLines_ = 0;
  EncodingChanges* changes_ = nullptr;
  unsigned char source_[kSourceSize];
};

}  // namespace mebra
