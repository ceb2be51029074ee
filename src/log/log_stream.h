// The log being read: a binary stream over an InputFile with exact byte
// positions, an end-of-file state as a C stream has it, and a fixed buffer,
// so that reading and putting back lines costs no allocation and, for the
// short put-backs the log interpretation does, no system call.
//
// A log in UTF-8, EUC-JP or ISO-2022-JP is converted to code page 932 as it
// is read (log/log_decoder.h): the stream delivers, and counts its positions
// in, the bytes the Shift-JIS log would have given, so nothing above it
// knows the difference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "log/line_scan.h"
#include "log/log_decoder.h"
#include "log/log_encoding.h"
#include "platform/host.h"

namespace mebra {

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
  // reads them now: a read error or a break there shows at the first read).
  void open(std::unique_ptr<InputFile> file,
            LogEncoding encoding = LogEncoding::kShiftJis);
  void close();
  bool isOpen() const { return file_ != nullptr; }
  // The encoding the log is read in (never kAuto once open).
  LogEncoding encoding() const { return encoding_; }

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
  const char* takeBufferedLine(std::size_t maxBytes, char* text,
                               LineScan* scan) {
    if (atEnd_) return nullptr;
    const std::size_t available = length_ - index_;
    const std::size_t take = available < maxBytes ? available : maxBytes;
    const char* from = buffer_ + index_;
    if (!copyLine(from, take, maxBytes, text, scan)) return nullptr;
    index_ += scan->size;
    return from;
  }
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
  unsigned char source_[kSourceSize];
};

}  // namespace mebra
