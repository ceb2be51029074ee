#!/usr/bin/env python3
"""The character tables of code page 932 and of the other sets a log may
come in, and the file of them that cp932.cpp and japanese_tables.cpp
compile.

  make_cp932_tables.py > cp932_tables.inc   writes the tables

The tables are what the GNU C library's iconv gives (called through
ctypes), so that every host reads a log as a Linux host does:

- code page 932 (iconv's CP932): the code point of every pair;
- the code points that map to code page 932 one way only: where iconv's
  CP932 writes a code point as other bytes than the inverse of the pairs
  gives (the inverse takes, of the pairs that give one code point, JIS X
  0208 before the NEC row 13, that before the IBM extensions, those before
  the NEC-selected IBM extensions);
- JIS X 0208 and JIS X 0212 as EUC-JP-MS reads them, JIS X 0213 planes 1
  and 2 (EUC-JISX0213), GB 2312 (EUC-CN), KS C 5601 (EUC-KR) and the upper
  half of ISO 8859-7: the code point of every cell whose character code
  page 932 holds (what it lacks becomes the geta mark, so it is left out);
  JIS X 0213 plane 1 without the cells that JIS X 0208 fills, which are
  read as JIS X 0208 is.

Python's codecs agree with iconv on code page 932's pairs; this script
stops if they ever do not.
"""
import ctypes
import ctypes.util
import sys
import textwrap
import unicodedata

GETA_MARK = 0x81AC  # "〓", what a character without a code page 932 form becomes
GETA_MARK_CODE_POINT = 0x3013
CELLS = 94 * 94


class Iconv:
    """One iconv converter; a call converts one whole text (with the flush
    that gives what a converter holds back) or gives None."""

    libc = None

    def __init__(self, to, source):
        if Iconv.libc is None:
            libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
            libc.iconv_open.restype = ctypes.c_void_p
            libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
            libc.iconv.restype = ctypes.c_size_t
            libc.iconv.argtypes = [ctypes.c_void_p] + [
                ctypes.POINTER(ctypes.c_char_p),
                ctypes.POINTER(ctypes.c_size_t)] * 2
            Iconv.libc = libc
        self.cd = Iconv.libc.iconv_open(to.encode(), source.encode())
        if self.cd == ctypes.c_void_p(-1).value:
            sys.exit("make_cp932_tables.py: iconv has no %s to %s"
                     % (source, to))

    def __call__(self, data):
        failed = ctypes.c_size_t(-1).value
        source = ctypes.create_string_buffer(data, len(data))
        target = ctypes.create_string_buffer(16)
        in_ptr = ctypes.c_char_p(ctypes.addressof(source))
        out_ptr = ctypes.c_char_p(ctypes.addressof(target))
        in_left = ctypes.c_size_t(len(data))
        out_left = ctypes.c_size_t(16)
        iconv = Iconv.libc.iconv
        iconv(self.cd, None, None, None, None)
        if iconv(self.cd, ctypes.byref(in_ptr), ctypes.byref(in_left),
                 ctypes.byref(out_ptr), ctypes.byref(out_left)) == failed \
                or in_left.value != 0 \
                or iconv(self.cd, None, None, ctypes.byref(out_ptr),
                         ctypes.byref(out_left)) == failed:
            return None
        return target.raw[:16 - out_left.value]


def code_point_of(converter, data):
    """The one code point of the Basic Multilingual Plane that `data` is, or
    None (no character, two of them, or one beyond the plane)."""
    out = converter(data)
    if out is None or len(out) != 4:
        return None
    c = int.from_bytes(out, "big")
    return c if c < 0x10000 else None


def is_lead(b):
    return 0x81 <= b <= 0x9F or 0xE0 <= b <= 0xFC


def pair_code_points():
    """{code: code point} for every pair of code page 932."""
    to_unicode = Iconv("UTF-32BE", "CP932")
    pairs = {}
    for lead in range(0x81, 0xFD):
        if not is_lead(lead):
            continue
        for trail in range(0x40, 0xFD):
            raw = bytes([lead, trail])
            c = code_point_of(to_unicode, raw)
            try:
                python = ord(raw.decode("cp932"))
            except UnicodeDecodeError:
                python = None
            if python != c:
                sys.exit("make_cp932_tables.py: iconv reads %s as %s, "
                         "Python as %s" % (raw.hex(), c, python))
            if c is not None:
                pairs[lead << 8 | trail] = c
    return pairs


def rank(code):
    """The order in which the pairs that give one code point are taken."""
    lead = code >> 8
    if lead == 0x87:
        return 1  # the NEC row 13
    if lead >= 0xFA:
        return 2  # the IBM extensions
    if lead in (0xED, 0xEE):
        return 3  # the NEC-selected IBM extensions
    return 0


def inverse(pairs):
    """Code point to code page 932 as the pairs give it, as cp932.cpp
    builds it."""
    table = [GETA_MARK] * 0x10000
    for c in range(0x80):
        table[c] = c
    for b in range(0xA1, 0xE0):
        table[0xFF61 + b - 0xA1] = b
    taken = {}
    for code in sorted(pairs):
        c = pairs[code]
        if c not in taken or rank(code) < rank(taken[c]):
            taken[c] = code
    for c, code in taken.items():
        table[c] = code
    return table


def iconv_table():
    """Code point to code page 932 as iconv's CP932 writes it: a single byte
    outside ASCII and the half-width kana (iconv gives a few) is no
    character of a Shift-JIS log."""
    to_cp932 = Iconv("CP932", "UTF-32BE")
    table = [GETA_MARK] * 0x10000
    for c in range(0x10000):
        if c < 0x80:
            table[c] = c
            continue
        if 0xD800 <= c <= 0xDFFF:
            continue
        out = to_cp932(c.to_bytes(4, "big"))
        if out is None:
            continue
        if len(out) == 1 and (out[0] < 0x80 or 0xA1 <= out[0] <= 0xDF):
            table[c] = out[0]
        elif len(out) == 2:
            table[c] = out[0] << 8 | out[1]
    return table


def set_cells(charset, cell_bytes, unicode_table, skip=lambda cell: False):
    """{cell: code point} of the cells of a 94 x 94 set whose character
    code page 932 holds."""
    converter = Iconv("UTF-32BE", charset)
    cells = {}
    for cell in range(CELLS):
        if skip(cell):
            continue
        c = code_point_of(converter, cell_bytes(cell))
        if c is None:
            continue
        if unicode_table[c] != GETA_MARK or c == GETA_MARK_CODE_POINT:
            cells[cell] = c
    return cells


def euc(cell):
    return bytes([0xA1 + cell // 94, 0xA1 + cell % 94])


def euc_three(cell):
    return b"\x8f" + euc(cell)


def is_jis_x0208_row(row):
    return row < 8 or row == 12 or 15 <= row < 84


def c_char(c):
    """One code point in a u"" literal, readable where it can be."""
    ch = chr(c)
    if ch in '"\\?':
        return "\\" + ch
    if c < 0x20 or 0x7F <= c < 0xA0 or c >= 0xE000 and c <= 0xF8FF or \
            unicodedata.category(ch) in ("Mn", "Mc", "Me", "Cf", "Zs", "Zl",
                                         "Zp", "Cn", "Co"):
        return "\\u%04X" % c
    return ch


RUN = 16  # consecutive code points from which a run is written as one


def pieces(cells):
    """The cells as pieces: (first, text) of neighbouring cells, or (first,
    count, code point) where RUN or more neighbouring cells hold
    consecutive code points."""
    out = []
    text_first, text = None, []
    keys = sorted(cells)
    k = 0
    while k < len(keys):
        end = k
        while end + 1 < len(keys) and keys[end + 1] == keys[end] + 1 and \
                cells[keys[end + 1]] == cells[keys[end]] + 1:
            end += 1
        if end - k + 1 >= RUN:
            if text:
                out.append((text_first, text))
                text = []
            out.append((keys[k], end - k + 1, cells[keys[k]]))
            k = end + 1
            continue
        if text and keys[k] != text_first + len(text):
            out.append((text_first, text))
            text = []
        if not text:
            text_first = keys[k]
        text.append(cells[keys[k]])
        k += 1
    if text:
        out.append((text_first, text))
    return out


def write_comment(w, text):
    for line in textwrap.wrap(text, 77, break_on_hyphens=False):
        w("// %s\n" % line)


def write_pieces(w, name, comment, cells, first_format):
    w("\n")
    write_comment(w, comment)
    w("inline constexpr Piece %s[] = {\n" % name)
    for piece in pieces(cells):
        if len(piece) == 3:
            first, count, c = piece
            w("    {%s, u\"%s\", %d},  // %s to %s\n"
              % (first_format(first), c_char(c), count,
                 c_char(c), c_char(c + count - 1)))
        else:
            first, text = piece
            # A long text goes on in pieces of its own, one line each.
            for k in range(0, len(text), 32):
                w("    {%s, u\"%s\"},\n"
                  % (first_format(first + k),
                     "".join(c_char(c) for c in text[k:k + 32])))
    w("};\n")


def write_tables(out):
    pairs = pair_code_points()
    table = iconv_table()
    built = inverse(pairs)
    one_way = [(c, table[c]) for c in range(0x10000) if table[c] != built[c]]

    jis_x0208 = set_cells("EUC-JP-MS", euc, table)
    sets = [
        ("kJisX0208", "JIS X 0208 as EUC-JP-MS reads it (with the NEC row "
         "13, the NEC-selected IBM extensions and the user-defined rows)",
         jis_x0208),
        ("kJisX0212", "JIS X 0212 as EUC-JP-MS reads it (with the IBM "
         "extensions and the user-defined rows)",
         set_cells("EUC-JP-MS", euc_three, table)),
        ("kJisX0213Plane1", "JIS X 0213 plane 1 (EUC-JISX0213) beyond the "
         "cells of JIS X 0208",
         set_cells("EUC-JISX0213", euc, table,
                   lambda cell: is_jis_x0208_row(cell // 94) and
                   cell in jis_x0208)),
        ("kJisX0213Plane2", "JIS X 0213 plane 2 (EUC-JISX0213)",
         set_cells("EUC-JISX0213", euc_three, table)),
        ("kGb2312", "GB 2312 (EUC-CN)", set_cells("EUC-CN", euc, table)),
        ("kKsc5601", "KS C 5601 (EUC-KR)", set_cells("EUC-KR", euc, table)),
    ]
    to_greek = Iconv("UTF-32BE", "ISO-8859-7")
    greek = {}
    for k in range(96):
        c = code_point_of(to_greek, bytes([0xA0 + k]))
        if c is not None and (table[c] != GETA_MARK):
            greek[k] = c

    w = out.write
    w("// The code points of code page 932 and of the other sets a log may "
      "come in.\n")
    w("// Written by make_cp932_tables.py from the GNU C library's iconv; "
      "run it\n")
    w("// again rather than edit this file.\n")
    w("// clang-format off\n")
    w("namespace mebra::cp932_data {\n\n")
    w("// Cells from `first` on: the characters of `text` one by one, or, "
      "when\n")
    w("// `run` is not 0, `run` consecutive code points from text[0] on.\n")
    w("struct Piece {\n  unsigned short first;\n  const char16_t* text;\n"
      "  unsigned short run = 0;\n};\n")
    write_pieces(w, "kPairs", "Code page 932: the code point of each pair, "
                 "by first byte * 256 + second byte.", pairs,
                 lambda first: "0x%04X" % first)
    w("\n// The code points that map to code page 932 one way only, and the "
      "bytes\n// they map to.\n")
    w("struct OneWay {\n  char16_t codePoint;\n  unsigned short code;\n};\n")
    w("inline constexpr OneWay kOneWay[] = {\n")
    for c, code in one_way:
        w("    {0x%04X, 0x%04X},  // %s\n" % (c, code, c_char(c)))
    w("};\n")
    for name, comment, cells in sets:
        write_pieces(w, name, comment + ": the code point of each cell that "
                     "code page 932 holds, by row * 94 + cell (both from 0).",
                     cells, lambda first: "%d * 94 + %d" % divmod(first, 94))
    write_pieces(w, "kGreek", "ISO 8859-7: the code point of each byte from "
                 "0xA0 whose character code page 932 holds, by byte - 0xA0.",
                 greek, lambda first: "0x%02X" % first)
    w("\n}  // namespace mebra::cp932_data\n// clang-format on\n")


if __name__ == "__main__":
    write_tables(sys.stdout)
