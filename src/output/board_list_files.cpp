#include "output/board_list_files.h"

#include <cstring>

#include "output/listing_line.h"
#include "output/messages.h"
#include "platform/dos_path.h"
#include "sjis/sjis_string.h"

namespace mebra {
namespace {

// Codes from 36 on in file names: no separator, no lower-case letter.
constexpr char kHighCodes[] = "!#%&'()-@^`{}~";

// The leading decimal number of a typed menu number, as 16 bits.
std::int16_t menuNumberValue(const char* text) {
  return static_cast<std::int16_t>(parseLong(text));
}

char fileNameCode(const char* number) {
  const std::int16_t n = menuNumberValue(number);
  if (n >= 36 && n <= 49) return kHighCodes[n - 36];
  return itemCode(n, 10);
}

bool isUnsafeNameByte(unsigned char b) {
  switch (b) {
    case '/':
    case '\\':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
    case 0x7F:
      return true;
    default:
      return b < 0x20;
  }
}

bool isDeviceName(std::string_view name) {
  // Every device name has three or four letters.
  if (name.size() != 3 && name.size() != 4) return false;
  static constexpr const char* kDevices[] = {"CON", "PRN", "AUX", "NUL"};
  for (const char* device : kDevices) {
    if (equalsIgnoringAsciiCase(name, device)) return true;
  }
  if (name.size() == 4 && name[3] >= '0' && name[3] <= '9') {
    const std::string_view stem = name.substr(0, 3);
    return equalsIgnoringAsciiCase(stem, "COM") ||
           equalsIgnoringAsciiCase(stem, "LPT");
  }
  return false;
}

// Fills the SIG-name part and the tail of `name` (not its full name);
// returns the tail's length and sets *sigLength.
std::size_t makeNameParts(const char* sigName, const char* firstNumber,
                          const char* secondNumber, const char* thirdNumber,
                          bool aboutSig, BoardListName& name,
                          std::size_t* sigLength) {
  const std::size_t keep = thirdNumber[0] != '\0' ? 5 : 6;
  std::size_t n = 0;
  // Walk as Shift-JIS: a second byte belongs to its character and stays.
  for (std::size_t i = 0; i < keep && sigName[i] != '\0'; ++i) {
    const unsigned char b = static_cast<unsigned char>(sigName[i]);
    name.sigPart[n++] = isUnsafeNameByte(b) ? '_' : static_cast<char>(b);
    if (isLeadByte(b) && i + 1 < keep && sigName[i + 1] != '\0') {
      name.sigPart[n++] = sigName[++i];
    }
  }
  name.sigPart[n] = '\0';
  *sigLength = n;

  // The tail: the codes, "_" after a device name, the extension.
  char* tail = name.tail;
  std::size_t c = 0;
  if (aboutSig) {
    tail[c++] = std::strcmp(firstNumber, "7") == 0 ? '_' : '$';
  } else {
    tail[c++] = fileNameCode(firstNumber);
  }
  tail[c++] = fileNameCode(secondNumber);
  if (thirdNumber[0] != '\0') tail[c++] = fileNameCode(thirdNumber);
  if (n + c <= 4) {
    char base[8];
    std::memcpy(base, name.sigPart, n);
    std::memcpy(base + n, tail, c);
    if (isDeviceName({base, n + c})) tail[c++] = '_';
  }
  std::memcpy(tail + c, ".LST", 5);
  return c + 4;
}

bool writeText(TextWriter& stream, const char* text) {
  return stream.write(text);
}

// Writes the line as TextWriter::write() would, its LF as CR LF, without
// looking for the LF again.
[[gnu::always_inline]] inline bool writeMeasured(TextWriter& stream,
                                                 const ListLine& line) {
  if (line.textLength + 1 == line.length) {
    return stream.writeLine({line.text, line.textLength});
  }
  if (line.textLength == line.length) {
    return stream.writeWithoutLineFeed({line.text, line.length});
  }
  return stream.write({line.text, line.length});
}

// The echo and the progress mark are out of line: the usual written line
// only counts, and the line loop stays free of their calls.
[[gnu::noinline]] void echoWritten(const ListLine& line, Screen& screen) {
  screen.echoLine({line.text, line.length});
}

[[gnu::noinline]] void markProgress(Screen& screen) { screen.out("o"); }

[[gnu::always_inline]] inline void showWritten(const ListLine& line,
                                               BoardWriterState& state,
                                               bool screenEcho,
                                               Screen& screen) {
  if (screenEcho) {
    echoWritten(line, screen);
    return;
  }
  ++state.writtenLineCount;
  if (state.writtenLineCount % 100 == 1) markProgress(screen);
}

}  // namespace

char itemCode(std::int32_t n, std::int32_t base) {
  const std::int32_t code = n < base ? '0' + n : 'A' + (n - base);
  return static_cast<char>(static_cast<unsigned char>(code & 0xFF));
}

void makeBoardListName(const char* listDir, const char* sigName,
                       const char* firstNumber, const char* secondNumber,
                       const char* thirdNumber, bool aboutSig,
                       BoardListName& name) {
  std::size_t sigLength = 0;
  const std::size_t tailLength =
      makeNameParts(sigName, firstNumber, secondNumber, thirdNumber, aboutSig,
                    name, &sigLength);
  const std::size_t dirLength = std::strlen(listDir);
  const std::size_t room =
      sizeof name.full - sizeof name.sigPart - sizeof name.tail;
  std::size_t at = dirLength < room ? dirLength : room;
  std::memcpy(name.full, listDir, at);
  std::memcpy(name.full + at, name.sigPart, sigLength);
  at += sigLength;
  std::memcpy(name.full + at, name.tail, tailLength + 1);
}

BoardOpen openBoardList(FileSystem& files, Screen& screen, const char* listDir,
                        const char* sigName, const char* firstNumber,
                        const char* secondNumber, const char* thirdNumber,
                        const char* boardTitle, TextWriter& listStream,
                        KeptBoardFiles& kept, bool aboutSig) {
  if (!kept.putBack(listStream) || files.closedFilesFailed())
    return BoardOpen::kPreviousFailed;
  // The full name is not needed: the key and the open take the parts.
  BoardListName name;
  std::size_t sigLength = 0;
  const std::size_t tailLength =
      makeNameParts(sigName, firstNumber, secondNumber, thirdNumber, aboutSig,
                    name, &sigLength);
  KeptBoardFiles::Key key = {};
  static_assert(sizeof name.sigPart + sizeof name.tail == sizeof key);
  std::memcpy(key, name.sigPart, sigLength);
  std::memcpy(key + sizeof name.sigPart, name.tail, tailLength);
  // A kept file existed when it was opened, so it gets no header.
  if (kept.lend(key, listStream)) return BoardOpen::kOpened;
  if (!kept.makeRoom()) return BoardOpen::kPreviousFailed;
  const DosName dos = name.dosName(listDir);
  bool exists = false;
  auto file = files.openAppendAndTest(dos, &exists);
  if (file == nullptr) {
    (void)files.writePending();
    screen.flush();
    screen.err("ERROR: ");
    screen.hostName(ConsoleStream::kErr, listDir);
    screen.sjisName(ConsoleStream::kErr, name.sigPart);
    screen.hostName(ConsoleStream::kErr, name.tail);
    screen.err(" ");
    screen.err(msg::kCannotOpen);
    screen.err("\n");
    return BoardOpen::kCannotOpen;
  }
  listStream.open(std::move(file));
  // A new file is kept too: it has its header, so its next list needs
  // neither a new look nor a new open.
  kept.keep(key);
  if (!exists) {
    // A failed header write shows again at the next write or at the close.
    (void)writeText(listStream, boardTitle);
    (void)writeText(listStream, "\n\n");
    (void)writeText(listStream, kColumnHeader);
    (void)writeText(listStream, "\n\n");
  }
  return BoardOpen::kOpened;
}

bool writeBoardLineSlowly(const ListLine& line, TextWriter& listStream,
                          BoardWriterState& state, bool screenEcho,
                          Screen& screen) {
  if (line.match == 0 && !state.afterListing) return true;
  // A listing line, or the line after one: written when it is a listing
  // line or holds a "(".
  if (line.match != 0 || line.open != nullptr) {
    if (!writeMeasured(listStream, line)) return false;
    showWritten(line, state, screenEcho, screen);
  }
  if (line.match != 0) {
    state.afterListing = true;
    return true;
  }
  if (!listStream.writeLine("")) return false;
  if (screenEcho) screen.out("\n");
  state.afterListing = false;
  return true;
}

}  // namespace mebra
