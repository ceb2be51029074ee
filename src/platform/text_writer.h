// An MS-DOS text file being appended to: every LF written is stored as CR LF,
// on every host. The writer owns a fixed buffer, so writing allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/host.h"

namespace mebra {

class TextWriter {
 public:
  static constexpr std::size_t kBufferSize = 32 * 1024;

  TextWriter() = default;
  // Closes an open file, dropping the result; close() first to see it.
  ~TextWriter();
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  bool isOpen() const { return file_ != nullptr; }

  // Starts writing to `file` with a clean error state. When the file tells
  // its size (and does not align its writes itself), a full buffer goes out
  // only up to the file's last page boundary within it (the rest stays for
  // the next write): a write that ends inside a page costs the system about
  // twice as much.
  // REQUIRES: the writer is closed.
  void open(std::unique_ptr<OutputFile> file);

  // Appends `text`, each LF as CR LF. False when a write to the file failed,
  // in this call or in an earlier one (the failure is kept until close), and
  // when the writer is closed.
  [[nodiscard]] bool write(std::string_view text);

  // Appends `text` and a line end (CR LF): write() of the text and "\n",
  // for a text known to hold no LF, which spares the search for one.
  // REQUIRES: `text` holds no LF.
  [[nodiscard]] bool writeLine(std::string_view text) {
    // The usual case, inline: the text and its line end fit the buffer.
    if (text.size() + 2 <= limit_ - used_) {
      std::memcpy(buffer_ + used_, text.data(), text.size());
      used_ += text.size();
      buffer_[used_++] = '\r';
      buffer_[used_++] = '\n';
      return true;
    }
    return writeLineSlowly(text);
  }

  // For a writer that formats a line in place: where a line of at most
  // `most` bytes can be formatted straight in the buffer, or nullptr when
  // it must go through writeLine() (the buffer has too little room left, or
  // the writer cannot write). endLine() then appends what was formatted.
  char* lineRoom(std::size_t most) {
    return most + 2 <= limit_ - used_ ? buffer_ + used_ : nullptr;
  }
  // Appends the `size` bytes formatted at lineRoom() and a line end, as
  // writeLine() of them would.
  // REQUIRES: lineRoom(most) gave the place, with nothing written since,
  // size <= most, and no LF among the bytes.
  void endLine(std::size_t size) {
    used_ += size;
    buffer_[used_++] = '\r';
    buffer_[used_++] = '\n';
  }

  // Appends `text` as it is, for a text known to hold no LF.
  // REQUIRES: `text` holds no LF.
  [[nodiscard]] bool writeWithoutLineFeed(std::string_view text) {
    // Strictly less, so that an empty text on a writer that cannot write
    // fails as write() does.
    if (text.size() < limit_ - used_) {
      std::memcpy(buffer_ + used_, text.data(), text.size());
      used_ += text.size();
      return true;
    }
    return writeWithoutLineFeedSlowly(text);
  }

  // Appends `bytes` as they are, without turning LF into CR LF; false as
  // for write().
  [[nodiscard]] bool writeBytes(std::string_view bytes);

  // Writes out the buffer; false as for write(). True on a closed writer.
  [[nodiscard]] bool flush();

  // Flushes and closes the file. False when any write, the flush or the
  // close failed since open(); the writer is closed afterwards in any case.
  // Closing a closed writer returns true.
  [[nodiscard]] bool close();

  // Hands the file back unclosed and leaves the writer closed, for a file
  // that stays open while the writer serves another. Bytes still buffered
  // are dropped: flush() first. nullptr on a closed writer.
  [[nodiscard]] std::unique_ptr<OutputFile> release();

 private:
  // writeLine() and writeWithoutLineFeed() when the text does not fit the
  // buffer or the writer cannot write.
  [[nodiscard]] bool writeLineSlowly(std::string_view text);
  [[nodiscard]] bool writeWithoutLineFeedSlowly(std::string_view text);
  // Copies into the buffer, writing it out whenever it is full.
  [[nodiscard]] bool append(const char* data, std::size_t size);
  // Hands the buffered bytes to the file, all of them or, for a full
  // buffer, up to a page boundary of the file; keeps a failure for good.
  [[nodiscard]] bool writeBuffer(bool all = true);

  static constexpr std::uint64_t kPageSize = 4096;

  std::unique_ptr<OutputFile> file_;
  std::size_t used_ = 0;
  // kBufferSize while the writer can write (open, no failure), else 0, with
  // used_ 0: the inline ways test the room against it alone.
  std::size_t limit_ = 0;
  bool failed_ = false;
  // Whether writes are ended at page boundaries, and the file offset that
  // the buffer's first byte goes to.
  bool aligned_ = false;
  std::uint64_t fileEnd_ = 0;
  char buffer_[kBufferSize];
};

}  // namespace mebra
