#include "log/log_encoding.h"

#include <cstring>
#include <string_view>

#include "log/line_reader.h"
#include "log/log_decoder.h"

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

// Shift-JIS first: where two are found at the same place, it wins.
constexpr Marker kMarkers[] = {
    {kPromptMarker, LogEncoding::kShiftJis},
    {kUtf8Marker, LogEncoding::kUtf8},
    {kEucJpMarker, LogEncoding::kEucJp},
    {kJisMarker, LogEncoding::kIso2022Jp},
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
    const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    if (lead) {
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

// An escape sequence that designates a two-byte set or the half-width kana.
bool hasJisEscape(std::string_view text) {
  for (std::string_view escape : {"\x1b$B", "\x1b$@", "\x1b$(D", "\x1b(I"}) {
    if (text.find(escape) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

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
  return found;
}

LogEncoding detectLogEncoding(const char* bytes, std::size_t size, bool whole) {
  const LogEncoding byMarker = encodingByMarker(bytes, size);
  if (byMarker != LogEncoding::kAuto) return byMarker;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  const auto* end = p + size;
  bool high = false;
  for (const unsigned char* q = p; q < end && !high; ++q) high = *q >= 0x80;
  if (!high) {
    return hasJisEscape(std::string_view(bytes, size)) ? LogEncoding::kIso2022Jp
                                                       : LogEncoding::kShiftJis;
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
  return LogEncoding::kShiftJis;
}

}  // namespace mebra
