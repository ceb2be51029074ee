#!/usr/bin/env python3
"""The search fold of Shift-JIS (code page 932) text, and the table of it
that search_fold.cpp compiles.

The fold: Unicode NFKC, then hiragana to katakana (U+3041-3096 to
U+30A1-30F6, U+309D-309E to U+30FD-30FE), then lower case.

  make_search_fold_table.py > search_fold_table.inc   writes the table
  make_search_fold_table.py --fold < lines            folds each line of hex
                                                      Shift-JIS bytes and
                                                      writes the UTF-8 fold
                                                      as hex, "-" for bytes
                                                      that are no text (a
                                                      test's reference)
"""
import sys
import unicodedata

HALF_WIDTH_MARKS = (0xDE, 0xDF)  # the voiced and the semi-voiced mark


def kana_to_katakana(text):
    out = []
    for c in text:
        p = ord(c)
        if 0x3041 <= p <= 0x3096 or p in (0x309D, 0x309E):
            p += 0x60
        out.append(chr(p))
    return "".join(out)


def fold(text):
    return kana_to_katakana(unicodedata.normalize("NFKC", text)).lower()


def is_lead(b):
    return 0x81 <= b <= 0x9F or 0xE0 <= b <= 0xFC


def characters():
    """Every character of code page 932: (code, bytes, text)."""
    for b in range(0x100):
        if b < 0x80 or 0xA1 <= b <= 0xDF:
            yield b, bytes([b]), bytes([b]).decode("cp932")
    for lead in range(0x81, 0xFD):
        if not is_lead(lead):
            continue
        for trail in range(0x40, 0xFD):
            if trail == 0x7F:
                continue
            raw = bytes([lead, trail])
            try:
                text = raw.decode("cp932")
            except UnicodeDecodeError:
                continue
            yield lead << 8 | trail, raw, text


def pair_index(lead, trail):
    group = lead - 0x81 if lead <= 0x9F else lead - 0xE0 + 31
    return group * 189 + (trail - 0x40)


def c_string(data):
    """The bytes as a C string literal's body, UTF-8 text kept readable."""
    out = []
    text = data.decode("utf-8")
    for c in text:
        p = ord(c)
        if c in '"\\?':
            out.append("\\" + c)
        elif p < 0x20 or p == 0x7F or (0x80 <= p < 0xA0) or \
                0xE000 <= p <= 0xF8FF or p in (0x2028, 0x2029, 0xFEFF) or \
                unicodedata.category(c) in ("Mn", "Cf", "Zl", "Zp"):
            for b in c.encode("utf-8"):
                out.append("\\%03o" % b)
        else:
            out.append(c)
    return "".join(out)


def write_table(out):
    pool = bytearray()
    single = [0] * 257
    pairs = [0] * (60 * 189 + 1)
    texts = {}
    marked = []
    for code, raw, text in characters():
        texts[code] = text
    for b in range(256):
        single[b] = len(pool)
        if b in texts:
            pool += fold(texts[b]).encode("utf-8")
    single[256] = len(pool)
    for lead in range(0x81, 0xFD):
        if not is_lead(lead):
            continue
        for trail in range(0x40, 0xFD):
            pairs[pair_index(lead, trail)] = len(pool)
            code = lead << 8 | trail
            if code in texts:
                pool += fold(texts[code]).encode("utf-8")
    pairs[-1] = len(pool)
    # A character followed by a half-width mark whose fold is not the two
    # folds side by side: the mark composes with it (or is ordered before a
    # mark that it ends in).
    for code in sorted(texts):
        for mark in HALF_WIDTH_MARKS:
            both = fold(texts[code] + texts[mark])
            if both != fold(texts[code]) + fold(texts[mark]):
                start = len(pool)
                pool += both.encode("utf-8")
                marked.append((code, mark, start, len(pool)))
    assert len(pool) < 1 << 16

    w = out.write
    w("// The search fold of every character of code page 932, as UTF-8.\n")
    w("// Written by make_search_fold_table.py from Python's unicodedata\n")
    w("// (Unicode %s); run it again rather than edit this file.\n"
      % unicodedata.unidata_version)
    w("// clang-format off\n")
    w("namespace mebra::fold_table {\n\n")
    w("// The folded texts end to end.\n")
    w("inline constexpr char kPool[] =\n")
    chunk = 48
    data = bytes(pool)
    k = 0
    while k < len(data):
        end = min(k + chunk, len(data))
        while end < len(data) and (data[end] & 0xC0) == 0x80:
            end += 1
        w('    "%s"\n' % c_string(data[k:end]))
        k = end
    w("    ;\n\n")
    w("// Where the fold of one-byte character b begins in kPool; it ends\n")
    w("// where b + 1's begins. An empty text: no character.\n")
    w("inline constexpr unsigned short kSingle[257] = {\n")
    write_numbers(w, single)
    w("};\n\n")
    w("// The same for two-byte characters, by (lead group, trail - 0x40):\n")
    w("// lead bytes 0x81-0x9F are groups 0-30, 0xE0-0xFC groups 31-59.\n")
    w("inline constexpr unsigned short kPair[60 * 189 + 1] = {\n")
    write_numbers(w, pairs)
    w("};\n\n")
    w("// A character and the half-width mark after it, folded together.\n")
    w("struct Marked {\n  unsigned short code;\n  unsigned char mark;\n"
      "  unsigned short start, end;\n};\n")
    w("inline constexpr Marked kMarked[] = {\n")
    for code, mark, start, end in marked:
        w("    {0x%04X, 0x%02X, %d, %d},\n" % (code, mark, start, end))
    w("};\n\n}  // namespace mebra::fold_table\n// clang-format on\n")


def write_numbers(w, numbers):
    for k in range(0, len(numbers), 12):
        w("    " + ", ".join(str(n) for n in numbers[k:k + 12]) + ",\n")


def fold_lines(source, out):
    for line in source:
        raw = bytes.fromhex(line.strip())
        try:
            text = raw.decode("cp932")
        except UnicodeDecodeError:
            out.write("-\n")  # no character of the code page
            continue
        out.write(fold(text).encode("utf-8").hex() + "\n")


if __name__ == "__main__":
    if sys.argv[1:] == ["--fold"]:
        fold_lines(sys.stdin, sys.stdout)
    else:
        write_table(sys.stdout)
