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

}  // namespace

bool readLogLine(char* buffer, std::size_t capacity, LogStream& stream) {
  return readLogLine(buffer, capacity, stream, nullptr);
}

bool readLogLine(char* buffer, std::size_t capacity, LogStream& stream,
                 std::size_t* length) {
  if (breakRequested()) stream.interrupt();
  if (stream.atEnd() || capacity < 2) return false;
  constexpr std::size_t kMostBytes = kLineBufferSize + 127;
  const std::size_t maxBytes =
      capacity - 1 < kMostBytes ? capacity - 1 : kMostBytes;
  std::size_t stored = 0;
  if (const char* whole = stream.takeBufferedLine(maxBytes, &stored)) {
    // The usual case: the line needs no read of the file, so nothing can
    // fail half-way, and it goes straight into the buffer.
    std::memcpy(buffer, whole, stored);
  } else {
    // A read may fail (or a break come) in the middle of the line: the
    // buffer keeps the last line unless this one arrives whole.
    char line[kMostBytes];
    stored = stream.readRaw(line, maxBytes);
    if (stored == 0)
      return false;  // nothing more: the buffer keeps the last line
    // Bytes that arrived before a read error (or a break) are no line.
    if (stream.stopped()) return false;
    std::memcpy(buffer, line, stored);
  }
  buffer[stored] = '\0';
  // A CR stored as the last byte of a full read is that line's end: the LF
  // right behind it belongs to it and must not come as an empty line.
  if (stored == maxBytes && buffer[stored - 1] == '\r') stream.skipIf('\n');
  if (static_cast<unsigned char>(buffer[0]) == 0x1A) return false;
  char* cr = std::strchr(buffer, '\r');
  if (cr != nullptr) {
    cr[0] = '\n';
    cr[1] = '\0';
    if (length != nullptr) *length = static_cast<std::size_t>(cr + 1 - buffer);
  } else if (length != nullptr) {
    *length = std::strlen(buffer);
  }
  return true;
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
