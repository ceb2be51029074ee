#include "log/line_reader.h"

#include <cstring>

#include "platform/break_flag.h"
#include "sjis/sjis_string.h"

namespace mebra {

namespace {

// The command typed after the "=" at `equals`: bytes 0x20-0x7F kept, BS
// removing the last one, all others dropped, up to the line's end.
char* commandAfterEquals(const char* equals, char* command) {
  std::size_t length = 0;
  for (const char* p = equals + 1; *p != '\0' && *p != '\n'; ++p) {
    const unsigned char b = static_cast<unsigned char>(*p);
    if (b == 0x08) {
      if (length > 0) --length;
    } else if (b >= 0x20 && b <= 0x7F && length < kCommandSize - 1) {
      command[length++] = static_cast<char>(b);
    }
  }
  command[length] = '\0';
  return command;
}

constexpr std::size_t kMostBytes = kLineBufferSize + 127;

// A line that begins with 0x1A: it is kept raw and whole, and is no line.
[[gnu::noinline]] bool keepMarked(char* buffer, const char* raw,
                                  std::size_t size, bool crLast,
                                  LogStream& stream) {
  std::memcpy(buffer, raw, size);
  buffer[size] = '\0';
  if (crLast) stream.skipIf('\n');
  return false;
}

// Consumes the LF behind a CR that was the last byte of a full read; true.
[[gnu::noinline]] bool takeLfBehind(LogStream& stream) {
  stream.skipIf('\n');
  return true;
}

// Hands over the line whose `scan.size` bytes are at `raw` (valid until the
// next call on the stream) and whose text is in `buffer`, the text ended at
// a CR, which becomes its LF. The calls are kept apart, which the compiler
// rewards with less work on the way without them.
bool deliver(char* buffer, const char* raw, std::size_t maxBytes, LineScan scan,
             LogStream& stream, ReadLine* line) {
  // A CR stored as the last byte of a full read is that line's end: the LF
  // right behind it belongs to it and must not come as an empty line.
  const bool crLast = scan.size == maxBytes && raw[scan.size - 1] == '\r';
  if (static_cast<unsigned char>(raw[0]) == 0x1A)
    return keepMarked(buffer, raw, scan.size, crLast, stream);
  std::size_t length = scan.end;
  if (scan.endsAtCr) buffer[length++] = '\n';
  buffer[length] = '\0';
  if (line != nullptr) *line = ReadLine{length, scan.equals};
  return crLast ? takeLfBehind(stream) : true;
}

}  // namespace

// A read of the file may fail (or a break come) in the middle of the line:
// the buffer keeps the last line unless this one arrives whole.
bool LogLineReading::readAcrossRefill(char* buffer, std::size_t maxBytes,
                                      LogStream& stream, ReadLine* line) {
  // Where the encoding follows the log, a line is looked at before it is
  // delivered: it is made to lie in the stream's buffer whole first.
  if (stream.topUp(maxBytes)) {
    LineScan scan;
    const char* raw = stream.takeBufferedLine(maxBytes, buffer, &scan);
    if (raw != nullptr)
      return deliver(buffer, raw, maxBytes, scan, stream, line);
  }
  char bytes[kMostBytes];
  const std::size_t stored = stream.readRaw(bytes, maxBytes);
  if (stored == 0)
    return false;  // nothing more: the buffer keeps the last line
  // Bytes that arrived before a read error (or a break) are no line.
  if (stream.stopped()) return false;
  std::memcpy(buffer, bytes, stored);
  // All of it is the line (it holds a LF only as its last byte).
  LineScan scan;
  (void)scanLineBytewise(bytes, stored, stored, &scan);
  return deliver(buffer, bytes, maxBytes, scan, stream, line);
}

bool LogLineReading::deliverTaken(char* buffer, const char* raw, LineScan scan,
                                  LogStream& stream, ReadLine* line) {
  return deliver(buffer, raw, kFullTake, scan, stream, line);
}

bool LogLineReading::readOtherwise(char* buffer, std::size_t capacity,
                                   LogStream& stream, ReadLine* line) {
  if (breakRequested()) stream.interrupt();
  if (stream.atEnd() || capacity < 2) return false;
  const std::size_t maxBytes =
      capacity - 1 < kMostBytes ? capacity - 1 : kMostBytes;
  LineScan scan;
  // A line that lies in the stream's buffer needs no read of the file, so
  // nothing can fail half-way, and its text goes straight into the buffer.
  const char* raw = stream.takeBufferedLine(maxBytes, buffer, &scan);
  if (raw == nullptr) return readAcrossRefill(buffer, maxBytes, stream, line);
  return deliver(buffer, raw, maxBytes, scan, stream, line);
}

bool isPromptLine(const char* line) {
  return sjisFindText(line, kPromptMarker) != nullptr;
}

char* extractTypedCommand(const char* line, char* command) {
  // The "=" is looked for first: it is much rarer than the marker's first
  // byte, so most lines are done with one byte search, made directly.
  if (std::strchr(line, '=') == nullptr) {
    command[0] = '\0';
    return command;
  }
  const char* equals = sjisFindText(line, "=");
  if (equals == nullptr || !isPromptLine(line)) {
    command[0] = '\0';
    return command;
  }
  return commandAfterEquals(equals, command);
}

char* extractPromptCommand(const char* line, char* command) {
  const char* equals = sjisFindText(line, "=");
  if (equals == nullptr) {
    command[0] = '\0';
    return command;
  }
  return commandAfterEquals(equals, command);
}

char* removeBlanks(char* text) {
  char* out = text;
  for (const char* in = text; *in != '\0';) {
    if (isLeadByte(static_cast<unsigned char>(*in))) {
      *out++ = *in++;
      if (*in != '\0') *out++ = *in++;
    } else if (*in == ' ') {
      ++in;
    } else {
      *out++ = *in++;
    }
  }
  *out = '\0';
  return text;
}

}  // namespace mebra
