#include "platform/console_buffer.h"

#include <algorithm>
#include <cstring>

#include "sjis/cp932.h"
#include "sjis/utf8.h"

namespace mebra {

void ConsoleBuffer::writeSjis(ConsoleStream stream, std::string_view text) {
  Stream& target = begin(stream);
  if (target.converts) {
    convert(target, text);
  } else {
    append(target, text.data(), text.size());
  }
  end(target);
}

void ConsoleBuffer::writeBytes(ConsoleStream stream, std::string_view bytes) {
  Stream& target = begin(stream);
  append(target, bytes.data(), bytes.size());
  end(target);
}

void ConsoleBuffer::flush() {
  writeOut(out_);
  writeOut(err_);
}

ConsoleBuffer::Stream& ConsoleBuffer::begin(ConsoleStream stream) {
  if (stream == ConsoleStream::kOut) return out_;
  writeOut(out_);  // what went to standard output before comes first
  return err_;
}

void ConsoleBuffer::end(Stream& stream) {
  if (&stream == &err_) writeOut(err_);
}

void ConsoleBuffer::append(Stream& stream, const char* data, std::size_t size) {
  while (size > 0) {
    if (stream.used == kBufferSize) writeOut(stream);
    const std::size_t take = std::min(size, kBufferSize - stream.used);
    std::memcpy(stream.bytes + stream.used, data, take);
    stream.used += take;
    data += take;
    size -= take;
  }
}

// Character by character, so that nothing of this write pairs with the
// next one; a pair that is no character gives U+FFFD for its first byte,
// and its second byte is read as a character's start.
void ConsoleBuffer::convert(Stream& stream, std::string_view text) {
  // Code page 932 maps only into the Basic Multilingual Plane: 3 bytes at
  // the most, and U+FFFD takes 3.
  constexpr std::size_t kLongest = 3;
  while (!text.empty()) {
    if (kBufferSize - stream.used < kLongest) writeOut(stream);
    const Cp932Char c = decodeCp932(text);
    stream.used += encodeUtf8(c.codePoint, stream.bytes + stream.used);
    text.remove_prefix(c.size);
  }
}

void ConsoleBuffer::writeOut(Stream& stream) {
  if (stream.used == 0) return;
  const std::size_t used = stream.used;
  stream.used = 0;
  sink_.write(stream.id, stream.bytes, used);
}

}  // namespace mebra
