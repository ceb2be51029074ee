#include "log/log_encoding.h"

#include <cstring>
#include <string_view>

#include "log/line_reader.h"
#include "log/line_scan.h"
#include "log/log_decoder.h"
#include "sjis/sjis_string.h"
#include "sjis/utf8.h"

namespace mebra {
namespace {

// "番号またはコマンド" in each encoding's bytes; for ISO-2022-JP the part
// between the escape sequences, which may be either of two.
constexpr std::string_view kUtf8Marker =
    "\xe7\x95\xaa\xe5\x8f\xb7\xe3\x81\xbe\xe3\x81\x9f\xe3\x81\xaf\xe3\x82\xb3"
    "\xe3\x83\x9e\xe3\x83\xb3\xe3\x83\x89";
constexpr std::string_view kEucJpMarker =
    "\xc8\xd6\xb9\xe6\xa4\xde\xa4\xbf\xa4\xcf\xa5\xb3\xa5\xde\xa5\xf3\xa5\xc9";
constexpr std::string_view kJisMarker = "HV9f$^$?$O%3%^%s%I";
constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";

struct Marker {
  std::string_view bytes;
  LogEncoding encoding;
};

// Shift-JIS first: where two are found at the same place, it wins. The
// ISO-2022-JP form is looked for on its own (jisMarkerAt), as its bytes are
// ASCII and count only inside a two-byte run.
constexpr Marker kMarkers[] = {
    {kPromptMarker, LogEncoding::kShiftJis},
    {kUtf8Marker, LogEncoding::kUtf8},
    {kEucJpMarker, LogEncoding::kEucJp},
};

bool startsWithByteOrderMark(std::string_view text) {
  return text.substr(0, kByteOrderMark.size()) == kByteOrderMark;
}

// What a walk over the bytes as one encoding found.
struct Scan {
  std::size_t characters = 0;  // characters of more than one byte
  std::size_t faults = 0;      // bytes or sequences that are no character
  // EUC-JP: symbols, kana (half-width too) and full-width letters.
  std::size_t kana = 0;
};

// A character cut by the end of what was looked at is no fault unless that
// is the end of the log.
Scan scanUtf8(const unsigned char* p, const unsigned char* end, bool whole) {
  Scan scan;
  while (p < end) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    const Utf8Sequence sequence = readUtf8Sequence(p, end);
    const std::size_t length = sequence.expected;
    const std::size_t k = sequence.valid;
    if (length != 0 && k == length) {
      ++scan.characters;
    } else if (length == 0 || p + k < end || whole) {
      ++scan.faults;
    }
    p += k;
  }
  return scan;
}

bool isEucByte(unsigned char b) { return b >= 0xA1 && b <= 0xFE; }

Scan scanEucJp(const unsigned char* p, const unsigned char* end, bool whole) {
  Scan scan;
  while (p < end) {
    const unsigned char b = *p;
    if (b < 0x80) {
      ++p;
      continue;
    }
    std::size_t length = 0;
    if (b == 0x8E) {
      length = p + 1 < end && p[1] >= 0xA1 && p[1] <= 0xDF ? 2 : 0;
      if (length != 0) ++scan.kana;
    } else if (b == 0x8F) {
      length = p + 2 < end && isEucByte(p[1]) && isEucByte(p[2]) ? 3 : 0;
    } else if (isEucByte(b)) {
      length = p + 1 < end && isEucByte(p[1]) ? 2 : 0;
      if (length != 0 && b <= 0xA5) ++scan.kana;
    }
    if (length != 0) {
      ++scan.characters;
      p += length;
    } else {
      const bool cut = b >= 0x8E && p + 3 > end;
      if (!cut || whole) ++scan.faults;
      ++p;
    }
  }
  return scan;
}

Scan scanShiftJis(const unsigned char* p, const unsigned char* end,
                  bool whole) {
  Scan scan;
  while (p < end) {
    const unsigned char b = *p;
    if (isLeadByte(b)) {
      if (p + 1 == end) {
        if (whole) ++scan.faults;
        break;
      }
      const unsigned char t = p[1];
      if (t >= 0x40 && t <= 0xFC && t != 0x7F) {
        ++scan.characters;
        p += 2;
        continue;
      }
      ++scan.faults;
    } else if (b == 0x80 || b == 0xA0 || b >= 0xFD) {
      ++scan.faults;
    }
    ++p;
  }
  return scan;
}

// What an escape sequence at the start of `text` designates, as far as
// finding the prompt marker and two-byte runs goes.
enum class Designation { kNone, kTwoByte, kOther };

struct EscapeForm {
  std::string_view bytes;
  Designation designation;
};

// The two-byte sets that hold the marker's characters at their JIS X 0208
// cells (the 1978 and 1983 sets, JIS X 0213 plane 1), then every other
// designation a log may use.
constexpr EscapeForm kEscapeForms[] = {
    {"\x1b$B", Designation::kTwoByte},  {"\x1b$@", Designation::kTwoByte},
    {"\x1b$(B", Designation::kTwoByte}, {"\x1b$(@", Designation::kTwoByte},
    {"\x1b$(O", Designation::kTwoByte}, {"\x1b$(Q", Designation::kTwoByte},
    {"\x1b$(D", Designation::kOther},   {"\x1b$(P", Designation::kOther},
    {"\x1b$A", Designation::kOther},    {"\x1b$(A", Designation::kOther},
    {"\x1b$(C", Designation::kOther},   {"\x1b(B", Designation::kOther},
    {"\x1b(J", Designation::kOther},    {"\x1b(I", Designation::kOther},
};

Designation designationAt(std::string_view text, std::size_t* length) {
  for (const EscapeForm& form : kEscapeForms) {
    if (text.substr(0, form.bytes.size()) == form.bytes) {
      *length = form.bytes.size();
      return form.designation;
    }
  }
  *length = 1;
  return Designation::kNone;
}

bool isJisByte(unsigned char b) { return b >= 0x21 && b <= 0x7E; }

// A first byte of a JIS X 0208 character: the symbols, letters and kana of
// rows 1-8, the NEC row 13 and the kanji of rows 16-84.
bool isJisFirstByte(unsigned char b) {
  return (b >= 0x21 && b <= 0x28) || b == 0x2D || (b >= 0x30 && b <= 0x74);
}

// Walks the two-byte runs of `text` that an escape sequence opened: calls
// `run(from, size, closed)` for each, `closed` when an escape sequence ended
// it (rather than a byte that no two-byte run holds, or the end of `text`).
// Stops early when `run` returns true, and returns that.
template <typename Run>
bool forEachTwoByteRun(std::string_view text, Run run) {
  std::size_t at = text.find('\x1b');
  while (at != std::string_view::npos) {
    std::size_t length = 1;
    if (designationAt(text.substr(at), &length) != Designation::kTwoByte) {
      at = text.find('\x1b', at + 1);
      continue;
    }
    const std::size_t from = at + length;
    std::size_t end = from;
    while (end < text.size() &&
           isJisByte(static_cast<unsigned char>(text[end]))) {
      ++end;
    }
    const bool closed = end < text.size() && text[end] == '\x1b';
    if (run(text.substr(from, end - from), closed)) return true;
    at = text.find('\x1b', end);
  }
  return false;
}

// Where the ISO-2022-JP form of the marker begins in `text`: inside a
// two-byte run that an escape sequence opened, at a character's start;
// npos when there is none. The same ASCII bytes anywhere else are text.
std::size_t jisMarkerAt(std::string_view text) {
  std::size_t found = std::string_view::npos;
  forEachTwoByteRun(text, [&](std::string_view run, bool) {
    for (std::size_t at = run.find(kJisMarker); at != std::string_view::npos;
         at = run.find(kJisMarker, at + 1)) {
      if (at % 2 == 0) {
        found = static_cast<std::size_t>(run.data() - text.data()) + at;
        return true;
      }
    }
    return false;
  });
  return found;
}

// A two-byte run of JIS X 0208 characters that an escape sequence opened
// and another closed: text that only ISO-2022-JP explains. A lone escape
// sequence (a terminal's reset, a stray byte) is no such run.
bool hasClosedJisRun(std::string_view text) {
  return forEachTwoByteRun(text, [](std::string_view run, bool closed) {
    if (!closed || run.size() < 2 || run.size() % 2 != 0) return false;
    for (std::size_t k = 0; k < run.size(); k += 2) {
      if (!isJisFirstByte(static_cast<unsigned char>(run[k]))) return false;
    }
    return true;
  });
}

// Every byte of `line` from 0x80 up in well-formed UTF-8 sequences, and at
// least one of them a kana, kanji or full-width form: Shift-JIS text
// almost never is such a line.
bool lineShowsUtf8(const unsigned char* p, const unsigned char* end) {
  bool japanese = false;
  while (p < end) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    const Utf8Sequence sequence = readUtf8Sequence(p, end);
    if (sequence.expected == 0 || sequence.valid != sequence.expected) {
      return false;
    }
    if (sequence.expected == 3) {
      const char32_t c = utf8CodePoint(p, 3);
      japanese = japanese || (c >= 0x3000 && c <= 0x30FF) ||
                 (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xFF00 && c <= 0xFFEF);
    }
    p += sequence.valid;
  }
  return japanese;
}

// Every byte from 0x80 up in EUC-JP characters, at least two of them, and
// kana among them or a fault as Shift-JIS.
bool lineShowsEucJp(const unsigned char* p, const unsigned char* end) {
  const Scan euc = scanEucJp(p, end, true);
  if (euc.faults > 0 || euc.characters < 2) return false;
  return euc.kana >= 2 || scanShiftJis(p, end, true).faults > 0;
}

// Shift-JIS kana and kanji: the characters of Japanese text.
bool isShiftJisJapanese(unsigned char lead, unsigned char trail) {
  const unsigned code = lead << 8 | trail;
  return (code >= 0x829F && code <= 0x82F1) ||              // hiragana
         (code >= 0x8340 && code <= 0x8396) ||              // katakana
         (lead >= 0x88 && lead <= 0x9F && code >= 0x889F);  // kanji
}

}  // namespace

bool lineShowsShiftJis(const char* line, std::size_t size,
                       LogEncoding current) {
  const auto* p = reinterpret_cast<const unsigned char*>(line);
  const auto* end = p + size;
  // Most lines are told by their first byte from 0x80 up: text of the
  // encoding in use begins a character of it there, Shift-JIS kana and
  // kanji (0x81-0x9F) begin none.
  const unsigned char* first = p;
  while (first < end && *first < 0x80) ++first;
  if (first == end) return false;
  if (current == LogEncoding::kUtf8) {
    const Utf8Sequence sequence = readUtf8Sequence(first, end);
    if (sequence.expected != 0 && sequence.valid == sequence.expected) {
      return false;
    }
  } else if (current == LogEncoding::kEucJp && first + 1 < end &&
             ((isEucByte(*first) && isEucByte(first[1])) ||
              (*first == 0x8E && first[1] >= 0xA1 && first[1] <= 0xDF))) {
    return false;
  }
  std::size_t japanese = 0;
  for (const unsigned char* q = p; q < end;) {
    const unsigned char b = *q;
    if (!isLeadByte(b)) {
      if (b == 0x80 || b == 0xA0 || b >= 0xFD) return false;
      ++q;
      continue;
    }
    if (q + 1 == end || q[1] < 0x40 || q[1] > 0xFC || q[1] == 0x7F) {
      return false;
    }
    japanese += isShiftJisJapanese(b, q[1]);
    q += 2;
  }
  // Several characters, and as many faults in the encoding in use: a line
  // of that encoding that is merely damaged (a character cut at its end) is
  // no such line.
  constexpr std::size_t kEnough = 3;
  if (japanese < kEnough) return false;
  std::size_t faults = 0;
  switch (current) {
    case LogEncoding::kUtf8:
      faults = scanUtf8(p, end, true).faults;
      break;
    case LogEncoding::kEucJp:
      faults = scanEucJp(p, end, true).faults;
      break;
    case LogEncoding::kIso2022Jp:
      for (const unsigned char* q = p; q < end; ++q) faults += *q >= 0x80;
      break;
    default:
      return false;
  }
  return faults >= kEnough;
}

LogEncoding encodingOfLine(const char* line, std::size_t size, bool bytesToo) {
  const LogEncoding byMarker = encodingByMarker(line, size);
  if (byMarker != LogEncoding::kAuto || !bytesToo) return byMarker;
  const auto* p = reinterpret_cast<const unsigned char*>(line);
  const auto* end = p + size;
  bool high = false;
  for (const unsigned char* q = p; q < end && !high; ++q) high = *q >= 0x80;
  if (!high) {
    return hasClosedJisRun(std::string_view(line, size))
               ? LogEncoding::kIso2022Jp
               : LogEncoding::kAuto;
  }
  if (lineShowsUtf8(p, end)) return LogEncoding::kUtf8;
  if (lineShowsEucJp(p, end)) return LogEncoding::kEucJp;
  return LogEncoding::kAuto;
}

bool mayHoldOtherMarker(const char* line, std::size_t size) {
  // The first bytes of the UTF-8 and EUC-JP forms, and the escape that
  // opens the ISO-2022-JP one.
  return hasAnyOfBytes(line, size, '\x1b', kUtf8Marker[0], kEucJpMarker[0]);
}

LogEncoding encodingByMarker(const char* bytes, std::size_t size) {
  const std::string_view text(bytes, size);
  if (startsWithByteOrderMark(text)) return LogEncoding::kUtf8;
  LogEncoding found = LogEncoding::kAuto;
  std::size_t first = text.size();
  for (const Marker& marker : kMarkers) {
    // Only before the earliest find so far: a log that has its marker near
    // the start is looked through no further.
    const std::size_t at =
        text.substr(0, first + marker.bytes.size() - 1).find(marker.bytes);
    if (at < first) {
      first = at;
      found = marker.encoding;
    }
  }
  // Escape sequences are rare in the other encodings' logs; an ISO-2022-JP
  // log's marker stands behind one.
  if (text.substr(0, first).find('\x1b') != std::string_view::npos &&
      jisMarkerAt(text.substr(0, first + kJisMarker.size() - 1)) < first) {
    found = LogEncoding::kIso2022Jp;
  }
  return found;
}

EncodingGuess guessLogEncoding(const char* bytes, std::size_t size,
                               bool whole) {
  const LogEncoding byMarker = encodingByMarker(bytes, size);
  if (byMarker != LogEncoding::kAuto) return {byMarker, true};
  const LogEncoding byBytes = encodingByBytes(bytes, size, whole);
  if (byBytes != LogEncoding::kAuto) return {byBytes, true};
  return {LogEncoding::kShiftJis, false};
}

LogEncoding detectLogEncoding(const char* bytes, std::size_t size, bool whole) {
  return guessLogEncoding(bytes, size, whole).encoding;
}

LogEncoding encodingByBytes(const char* bytes, std::size_t size, bool whole) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  const auto* end = p + size;
  bool high = false;
  for (const unsigned char* q = p; q < end && !high; ++q) high = *q >= 0x80;
  if (!high) {
    return hasClosedJisRun(std::string_view(bytes, size))
               ? LogEncoding::kIso2022Jp
               : LogEncoding::kAuto;
  }
  // Shift-JIS text is almost never UTF-8 (its first bytes 0x81-0x9F cannot
  // begin a UTF-8 sequence), while UTF-8 text is often valid Shift-JIS: so
  // UTF-8 is asked first, and a few faults among many characters still
  // decide for it.
  const Scan utf8 = scanUtf8(p, end, whole);
  if (utf8.characters > 0 && utf8.characters >= 4 * utf8.faults) {
    return LogEncoding::kUtf8;
  }
  // EUC-JP text is often valid Shift-JIS too (as half-width kana and second
  // level kanji), Shift-JIS text almost never EUC-JP. Where both fit, the
  // symbols, kana and full-width letters of EUC-JP's first rows, and its
  // half-width kana, decide.
  const Scan euc = scanEucJp(p, end, whole);
  const Scan sjis = scanShiftJis(p, end, whole);
  if (euc.characters > 0 && euc.characters >= 4 * euc.faults &&
      (sjis.faults > 0 || euc.kana > 0)) {
    return LogEncoding::kEucJp;
  }
  return LogEncoding::kAuto;
}

}  // namespace mebra
