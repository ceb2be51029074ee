/*
 * Folds Shift-JIS text for comparison by copying ready-made UTF-8 pieces out of one generated
 * pool. Each character, single byte or pair, is turned into a range of that pool, which a
 * half-width voiced mark behind it may replace before the bytes are copied. The validity check
 * reads the same offsets and takes an empty range as no character.
 */
#include "sjis/search_fold.h"

#include <algorithm>
#include <cstring>

#include "sjis/sjis_string.h"

// mebra::fold_table, generated.
#include "sjis/search_fold_table.inc"

namespace mebra {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

bool isMark(unsigned char b) { return b == 0xDE || b == 0xDF; }

// Where the fold of the character at `code` stands in the pool; an empty
// range for no character.
struct Range {
  // Offsets into kPool, the end exclusive; 16 bits limit them to 65535.
  unsigned short start, end;
};

Range rangeOf(unsigned lead, unsigned trail) {
  // Closes the gap between the lead ranges: 0x9F is group 30 and 0xE0 group 31. Each entry's end
  // is the next one's start, so the table needs one entry beyond the last pair.
  const unsigned group = lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31;
  const unsigned k = group * 189 + (trail - 0x40);
  return {fold_table::kPair[k], fold_table::kPair[k + 1]};
}

// The fold of `code` followed by the half-width `mark` when the two fold
// together into something else than their folds side by side.
const fold_table::Marked* markedFold(unsigned code, unsigned char mark) {
  const auto* first = std::begin(fold_table::kMarked);
  const auto* last = std::end(fold_table::kMarked);
  // The binary search needs kMarked sorted by this key, the code above the mark: 0x834A with 0xDE
  // is 0x834ADE.
  const auto* at = std::lower_bound(
      first, last, code << 8 | mark,
      [](const fold_table::Marked& m, unsigned key) {
        return (static_cast<unsigned>(m.code) << 8 | m.mark) < key;
      });
  if (at == last || at->code != code || at->mark != mark) return nullptr;
  return at;
}

std::size_t put(Range range, char* out) {
  const std::size_t n = range.end - range.start;
  if (n == 0) {
    std::memcpy(out, kReplacement, 3);
    return 3;
  }
  std::memcpy(out, fold_table::kPool + range.start, n);
  return n;
}

}  // namespace

bool isCodePage932Text(std::string_view text) {
  const std::size_t size = text.size();
  for (std::size_t k = 0; k < size;) {
    const unsigned char b = static_cast<unsigned char>(text[k]);
    if (isLeadByte(b)) {
      // A lead byte that ends the text gets 0, which is no trail byte, so the text is refused.
      const unsigned char t =
          k + 1 < size ? static_cast<unsigned char>(text[k + 1]) : 0;
      if (!isTrailByte(t)) return false;
      const Range range = rangeOf(b, t);
      if (range.end == range.start) return false;
      k += 2;
    } else {
      if (fold_table::kSingle[b] == fold_table::kSingle[b + 1]) return false;
      ++k;
    }
  }
  return true;
}

std::size_t foldForSearch(std::string_view text, char* out) {
  std::size_t n = 0;
  const std::size_t size = text.size();
  for (std::size_t k = 0; k < size;) {
    const unsigned char b = static_cast<unsigned char>(text[k]);
    unsigned code = b;
    Range range{fold_table::kSingle[b], fold_table::kSingle[b + 1]};
    std::size_t length = 1;
    if (isLeadByte(b)) {
      const unsigned char t =
          k + 1 < size ? static_cast<unsigned char>(text[k + 1]) : 0;
      if (isTrailByte(t)) {
        code = b << 8 | t;
        range = rangeOf(b, t);
        length = 2;
      }
    }
    k += length;
    // A mark that combines is consumed here, so 0xCA 0xDF gives one "パ"; otherwise it stays and
    // the next turn folds it as a character.
    if (k < size && range.end > range.start &&
        isMark(static_cast<unsigned char>(text[k]))) {
      if (const auto* m =
              markedFold(code, static_cast<unsigned char>(text[k]))) {
        range = {m->start, m->end};
        ++k;
      }
    }
    n += put(range, out + n);
  }
  return n;
}

}  // namespace mebra
