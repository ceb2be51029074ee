/*
 * Collects text in a fixed buffer, with LF turned into CR LF by write(), and hands it to the file
 * in large pieces. append() copies text in and has writeBuffer() make room when the buffer is
 * full, while flush() and close() send out everything left. A failed write sets failed_, which
 * refuses further writing until close(), release() or open() clears it.
 */
#include "platform/text_writer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace mebra {

TextWriter::~TextWriter() {
  // The owner closes to learn the result; this only keeps the bytes.
  (void)close();
}

void TextWriter::open(std::unique_ptr<OutputFile> file) {
  file_ = std::move(file);
  used_ = 0;
  limit_ = file_ != nullptr ? kBufferSize : 0;
  failed_ = false;
  aligned_ = file_ != nullptr && !file_->alignsWrites() &&
             file_->sizeAtOpen(&fileEnd_);
}

bool TextWriter::write(std::string_view text) {
  if (!file_ || failed_) return false;
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p != end) {
    const auto* lf = static_cast<const char*>(std::memchr(p, '\n', end - p));
    if (lf == nullptr) return append(p, end - p);
    if (!append(p, lf - p)) return false;
    // With a single byte free, append() puts the CR there, writes out and starts the next piece
    // with the LF.
    if (kBufferSize - used_ >= 2) {
      buffer_[used_++] = '\r';
      buffer_[used_++] = '\n';
    } else if (!append("\r\n", 2)) {
      return false;
    }
    p = lf + 1;
  }
  return true;
}

bool TextWriter::writeLineSlowly(std::string_view text) {
  if (!file_ || failed_) return false;
  return append(text.data(), text.size()) && append("\r\n", 2);
}

bool TextWriter::writeBytes(std::string_view bytes) {
  if (!file_ || failed_) return false;
  return append(bytes.data(), bytes.size());
}

bool TextWriter::writeWithoutLineFeedSlowly(std::string_view text) {
  return writeBytes(text);
}

bool TextWriter::flush() {
  if (!file_) return true;
  return writeBuffer();
}

bool TextWriter::close() {
  if (!file_) return true;
  // Also false for a failure from an earlier call; the file is closed either way.
  const bool flushed = writeBuffer();
  const bool closed = file_->close();
  file_.reset();
  used_ = 0;
  limit_ = 0;
  failed_ = false;
  return flushed && closed;
}

std::unique_ptr<OutputFile> TextWriter::release() {
  used_ = 0;
  limit_ = 0;
  failed_ = false;
  return std::move(file_);
}

bool TextWriter::append(const char* data, std::size_t size) {
  while (size > 0) {
    // Tested before copying, so text that exactly fills the buffer stays there until more comes.
    if (used_ == kBufferSize && !writeBuffer(false)) return false;
    const std::size_t take = std::min(size, kBufferSize - used_);
    std::memcpy(buffer_ + used_, data, take);
    used_ += take;
    data += take;
    size -= take;
  }
  return true;
}

bool TextWriter::writeBuffer(bool all) {
  if (failed_) return false;
  if (used_ == 0) return true;
  std::size_t out = used_;
  if (!all && aligned_) {
    // The buffer holds far more than a page, so a boundary lies within it.
    const std::uint64_t boundary = (fileEnd_ + used_) & ~(kPageSize - 1);
    // With fileEnd_ 100 and 32768 bytes buffered, the boundary is 32768: 32668 bytes go out and
    // 100 stay.
    if (boundary > fileEnd_)
      out = static_cast<std::size_t>(boundary - fileEnd_);
  }
  // What failed to go out is dropped: the failure itself is what counts.
  failed_ = !file_->write(buffer_, out);
  if (failed_) {
    // Zeroed along with limit_, since the unsigned limit_ - used_ would otherwise wrap to a huge
    // room.
    used_ = 0;
    limit_ = 0;
    return false;
  }
  fileEnd_ += out;
  used_ -= out;
  if (used_ > 0) std::memmove(buffer_, buffer_ + out, used_);
  return true;
}

}  // namespace mebra
