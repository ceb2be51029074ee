// The log being read: a binary stream over an InputFile with exact byte
// positions, an end-of-file state as a C stream has it, and a fixed buffer,
// so that reading and putting back lines costs no allocation and, for the
// short put-backs the log interpretation does, no system call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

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

  // Starts reading `file` from its first byte with a clean state.
  void open(std::unique_ptr<InputFile> file);
  void close();
  bool isOpen() const { return file_ != nullptr; }

  // Stores bytes into `dst` until a LF has been stored, `maxBytes` bytes
  // have been stored, or the file ends; returns the number stored. Reaching
  // the end (or a read error, or a break) sets the end-of-file state.
  std::size_t readRaw(char* dst, std::size_t maxBytes);
  // The next line when it lies in the buffer whole: up to and including a
  // LF, or `maxBytes` bytes without one. Consumes it, sets *size and returns
  // where it starts (valid until the next call on the stream); nullptr
  // without consuming anything when the line would need a read of the file
  // (readRaw() then takes it) or the stream is at its end.
  const char* takeBufferedLine(std::size_t maxBytes, std::size_t* size);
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
  // Refills the buffer at the current position; false at the end or when the
  // stream stops.
  bool refill();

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
};

}  // namespace mebra
