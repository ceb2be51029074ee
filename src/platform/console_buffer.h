// The console's buffering and conversion, the same on every host: standard
// output is held in a fixed buffer, the error stream is written at once
// after standard output has been flushed, so that the two arrive in the
// order written; Shift-JIS text goes out as it is or, on a stream that
// converts, as UTF-8, each write converted on its own (a byte that starts
// no character, or a first byte without its second, becoming U+FFFD). The
// host only writes the bytes out (console_buffer's Sink).
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/host.h"

namespace mebra {

class ConsoleBuffer {
 public:
  // Where a host writes a stream's bytes: always whole characters.
  class Sink {
   public:
    virtual ~Sink() = default;
    virtual void write(ConsoleStream stream, const char* data,
                       std::size_t size) = 0;
  };

  // Bytes held for standard output, and for one write to the error stream
  // (a longer one goes out in pieces).
  static constexpr std::size_t kBufferSize = 8 * 1024;

  // `sink` must outlive the buffer; nothing converts until setConverts().
  explicit ConsoleBuffer(Sink& sink) : sink_(sink) {}
  ConsoleBuffer(const ConsoleBuffer&) = delete;
  ConsoleBuffer& operator=(const ConsoleBuffer&) = delete;

  void setConverts(ConsoleStream stream, bool converts) {
    streamOf(stream).converts = converts;
  }
  [[nodiscard]] bool converts(ConsoleStream stream) const {
    return stream == ConsoleStream::kOut ? out_.converts : err_.converts;
  }

  // Shift-JIS text: as it is, or converted where the stream converts.
  void writeSjis(ConsoleStream stream, std::string_view text);
  // Bytes that go out as they are on every stream.
  void writeBytes(ConsoleStream stream, std::string_view bytes);
  // Writes out what is held, standard output first.
  void flush();

 private:
  struct Stream {
    explicit Stream(ConsoleStream which) : id(which) {}
    ConsoleStream id;
    bool converts = false;
    std::size_t used = 0;
    char bytes[kBufferSize];
  };

  Stream& streamOf(ConsoleStream stream) {
    return stream == ConsoleStream::kOut ? out_ : err_;
  }
  Stream& begin(ConsoleStream stream);
  void end(Stream& stream);
  void append(Stream& stream, const char* data, std::size_t size);
  void convert(Stream& stream, std::string_view text);
  void writeOut(Stream& stream);

  Sink& sink_;
  Stream out_{ConsoleStream::kOut};
  Stream err_{ConsoleStream::kErr};
};

}  // namespace mebra
