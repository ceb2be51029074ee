/*
 * Replaces control bytes in names and captured lines before they reach the console. Names pass
 * through showSafe in pieces small enough for scratch_ even if every byte doubles, while echoLine
 * builds its coloured line there in one go. Both reuse that buffer, so a view of it lasts only
 * until the next piece or call.
 */
#include "output/screen.h"

#include <cstring>

namespace mebra {
namespace {

// The length of the colour sequence ESC "[" {digit | ";"} "m" at `at`, or 0.
std::size_t colourSequenceAt(std::string_view text, std::size_t at) {
  // A sequence without digits counts too: ESC "[m" gives 3, ESC "[33m" gives 5.
  if (at + 2 >= text.size() || text[at] != '\x1b' || text[at + 1] != '[')
    return 0;
  std::size_t i = at + 2;
  while (i < text.size() &&
         ((text[i] >= '0' && text[i] <= '9') || text[i] == ';'))
    ++i;
  if (i < text.size() && text[i] == 'm') return i + 1 - at;
  return 0;
}

}  // namespace

std::size_t Screen::makeSafe(std::string_view text, bool keepLineFeed,
                             char* dest) {
  std::size_t out = 0;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b == 0x1b) {
      const std::size_t n = colourSequenceAt(text, i);
      if (n > 0) {
        std::memcpy(dest + out, text.data() + i, n);
        out += n;
        i += n;
        continue;
      }
    }
    if ((b < 0x20 && b != '\t' && !(b == '\n' && keepLineFeed)) || b == 0x7f) {
      dest[out++] = '^';
      // CR (0x0d) becomes "^M", and an ESC that starts no colour sequence becomes "^[".
      dest[out++] = b == 0x7f ? '?' : static_cast<char>(b + 0x40);
    } else {
      dest[out++] = static_cast<char>(b);
    }
    ++i;
  }
  return out;
}

template <typename Write>
void Screen::showSafe(std::string_view text, bool keepLineFeed, Write write) {
  // Pieces end before a possible colour sequence so that none is split.
  constexpr std::size_t kPiece = sizeof scratch_ / 2 - 16;
  while (!text.empty()) {
    std::size_t take = text.size() <= kPiece ? text.size() : kPiece;
    if (take < text.size()) {
      // With 600 bytes left, take is 496; an ESC at 490 moves the cut to 490, so the next piece
      // starts with it. An ESC at 0 is left alone, as an empty piece would never advance.
      const std::size_t esc = text.substr(0, take).rfind('\x1b');
      if (esc != std::string_view::npos && esc > 0 && take - esc < 16)
        take = esc;
    }
    write(std::string_view(
        scratch_, makeSafe(text.substr(0, take), keepLineFeed, scratch_)));
    text.remove_prefix(take);
  }
}

void Screen::hostName(ConsoleStream stream, std::string_view name) {
  showSafe(name, false,
           [&](std::string_view safe) { console_.writeHost(stream, safe); });
}

void Screen::sjisName(ConsoleStream stream, std::string_view name) {
  showSafe(name, false,
           [&](std::string_view safe) { console_.writeSjis(stream, safe); });
}

void Screen::echoLine(std::string_view line) {
  // A line is at most 80 bytes, so it is shown in one write, colours included.
  constexpr std::size_t kMaxLine = (sizeof scratch_ - 16) / 2;
  // At 504 bytes the line doubles to 1008 at most, which with 9 bytes of colour fits the 1024 of
  // scratch_.
  if (line.size() > kMaxLine) line = line.substr(0, kMaxLine);
  std::memcpy(scratch_, "\x1b[33m", 5);
  std::size_t n = 5 + makeSafe(line, true, scratch_ + 5);
  std::memcpy(scratch_ + n, "\x1b[0m", 4);
  console_.writeSjis(ConsoleStream::kOut, std::string_view(scratch_, n + 4));
}

}  // namespace mebra
