// Unicode to code page 932 as the database texts and the logs in UTF-8 take
// it, against the converters a Japanese user meets: iconv, Python's cp932
// codec and the converters that follow the JIS tables; and the generated
// tables against their script.
#include "sjis/cp932.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "testing/hex_text.h"
#include "testing/temp_dir.h"

#ifndef _WIN32
#include <iconv.h>
#endif

namespace mebra {
namespace {

std::string sjisOf(std::string_view utf8, bool* unmapped) {
  char out[64];
  *unmapped = false;
  return std::string(out, utf8ToSjis(utf8, out, sizeof out, unmapped));
}

// The code points that converters following the JIS tables (iconv's
// EUC-JP and SHIFT_JIS, nkf for EUC-JP and JIS input) write for symbols
// that code page 932 holds under other code points, and the characters
// that code page 932 holds twice or three times.
struct MapCase {
  const char* name;
  const char* utf8;
  std::string_view sjis;
};
const MapCase kJisForms[] = {
    {"wave dash", "\u301C", "\x81\x60"},             // ～
    {"double vertical line", "\u2016", "\x81\x61"},  // ∥
    {"minus sign", "\u2212", "\x81\x7C"},            // －
    {"cent sign", "\u00A2", "\x81\x91"},             // ￠
    {"pound sign", "\u00A3", "\x81\x92"},            // ￡
    {"not sign", "\u00AC", "\x81\xCA"},              // ￢
    {"em dash", "\u2014", "\x81\x5C"},               // ―
    {"yen sign of JIS X 0201", "\u00A5", "\\"},
    {"overline of JIS X 0201", "\u203E", "~"},
};
const MapCase kCodePage932Forms[] = {
    {"fullwidth tilde", "\uFF5E", "\x81\x60"},
    {"parallel to", "\u2225", "\x81\x61"},
    {"fullwidth hyphen-minus", "\uFF0D", "\x81\x7C"},
    {"fullwidth not sign, JIS row 2 first", "\uFFE2", "\x81\xCA"},
    {"because, JIS row 2 first", "\u2235", "\x81\xE6"},
    {"roman numeral one, NEC row 13 first", "\u2160", "\x87\x54"},
    {"numero sign, NEC row 13 first", "\u2116", "\x87\x82"},
    {"small roman numeral one, IBM form", "\u2170", "\xFA\x40"},
    {"fullwidth broken bar, IBM form", "\uFFE4", "\xFA\x55"},
    {"kanji of the IBM extensions", "\u7E8A", "\xFA\x5C"},  // 纊
    {"private use, user-defined rows", "\uE000", "\xF0\x40"},
    {"half-width katakana", "\uFF71", "\xB1"},
    {"geta mark itself", "\u3013", "\x81\xAC"},
};

TEST(Cp932Text, EveryFormOfASymbolComesBackAsItsCodePage932Bytes) {
  for (const std::span<const MapCase> table :
       {std::span<const MapCase>(kJisForms),
        std::span<const MapCase>(kCodePage932Forms)}) {
    for (const MapCase& c : table) {
      SCOPED_TRACE(c.name);
      bool unmapped = true;
      EXPECT_EQ(sjisOf(c.utf8, &unmapped), c.sjis);
      EXPECT_FALSE(unmapped);
    }
  }
  // What code page 932 lacks in every form is "?".
  for (const char* lacking : {"\u00A6", "\u00B5", "\U0001F600"}) {
    bool unmapped = false;
    EXPECT_EQ(sjisOf(lacking, &unmapped), "?");
    EXPECT_TRUE(unmapped);
  }
}

#ifndef _WIN32
// `in` converted by iconv from `from` to `to`; empty when it does not
// convert whole.
std::string iconvOf(const char* to, const char* from, std::string_view in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return "";
  char out[16];
  char* inPtr = const_cast<char*>(in.data());
  std::size_t inLeft = in.size();
  char* outPtr = out;
  std::size_t outLeft = sizeof out;
  const bool ok = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) !=
                      static_cast<std::size_t>(-1) &&
                  inLeft == 0;
  iconv_close(cd);
  return ok ? std::string(out, sizeof out - outLeft) : "";
}

// Every character of code page 932: single bytes, then every pair.
std::vector<std::string> codePage932Characters() {
  std::vector<std::string> characters;
  for (int b = 0x20; b < 0xE0; ++b) {
    if (b < 0x7F || b >= 0xA1) {
      characters.push_back(std::string(1, static_cast<char>(b)));
    }
  }
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (lead > 0x9F && lead < 0xE0) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
      if (!iconvOf("UTF-8", "CP932", pair).empty()) characters.push_back(pair);
    }
  }
  return characters;
}

// Where code page 932 holds a character both as an IBM extension and as an
// NEC-selected IBM extension, Windows (and iconv) write the IBM form and
// Python's codec the NEC-selected one.
bool isNecSelectedOf(std::string_view python, std::string_view ours) {
  const auto lead = [](std::string_view s) {
    return s.size() == 2 ? static_cast<unsigned char>(s[0]) : 0;
  };
  return (lead(python) == 0xED || lead(python) == 0xEE) && lead(ours) >= 0xFA &&
         iconvOf("UTF-8", "CP932", python) == iconvOf("UTF-8", "CP932", ours);
}

TEST(Cp932Text, EqualsIconvAndPythonOverCodePage932) {
  const std::vector<std::string> characters = codePage932Characters();
  ASSERT_GT(characters.size(), 7900u);
  std::vector<std::string> utf8;
  for (const std::string& c : characters) {
    utf8.push_back(iconvOf("UTF-8", "CP932", c));
  }
  for (const MapCase& c : kJisForms) utf8.push_back(c.utf8);

  // iconv writes every character, JIS forms included, as the table does.
  int differences = 0;
  for (const std::string& u : utf8) {
    bool unmapped = true;
    const std::string got = sjisOf(u, &unmapped);
    const std::string want = iconvOf("CP932", "UTF-8", u);
    if ((got != want || unmapped) && ++differences <= 20) {
      ADD_FAILURE() << hexOf(u) << ": " << hexOf(got) << ", iconv "
                    << hexOf(want);
    }
  }
  EXPECT_EQ(differences, 0);

  // Python's cp932 codec the same, but for the IBM extensions' choice.
  if (std::system("python3 -c 'import codecs' >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "python3 is not installed";
  }
  TempDir dir;
  std::string lines;
  for (const std::string& u : utf8) lines += hexOf(u) + "\n";
  ASSERT_TRUE(dir.writeFile("in.txt", lines));
  const std::string command =
      "python3 -c 'import sys\n"
      "for line in sys.stdin:\n"
      "  try: print(bytes.fromhex(line).decode().encode(\"cp932\").hex())\n"
      "  except UnicodeError: print(\"-\")' < '" +
      dir.pathOf("in.txt") + "' > '" + dir.pathOf("out.txt") + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string out = dir.readFile("out.txt").value_or("");
  std::size_t at = 0;
  int necSelected = 0;
  differences = 0;
  for (const std::string& u : utf8) {
    const std::size_t end = out.find('\n', at);
    ASSERT_NE(end, std::string::npos) << "Python gave fewer lines";
    const std::string python = out.substr(at, end - at);
    at = end + 1;
    bool unmapped = false;
    const std::string got = sjisOf(u, &unmapped);
    if (python == hexOf(got)) continue;
    // Python's codec lacks the forms of JIS X 0201 and the em dash.
    if (python == "-" && (u == "\u00A5" || u == "\u203E" || u == "\u2014")) {
      continue;
    }
    std::string pythonBytes;
    for (std::size_t k = 0; k + 1 < python.size(); k += 2) {
      pythonBytes +=
          static_cast<char>(std::stoi(python.substr(k, 2), nullptr, 16));
    }
    if (isNecSelectedOf(pythonBytes, got)) {
      ++necSelected;
      continue;
    }
    if (++differences <= 20) {
      ADD_FAILURE() << hexOf(u) << ": " << hexOf(got) << ", Python " << python;
    }
  }
  EXPECT_EQ(differences, 0);
  // The 373 characters of 0xED40-0xEEFC, each met from both its codes.
  EXPECT_EQ(necSelected, 2 * 373);
}

// A Shift-JIS log converted to UTF-8 by a converter that follows the JIS
// tables comes back byte for byte: every JIS X 0208 character of code page
// 932 but 0x815F, which that converter makes the ASCII backslash.
TEST(Cp932Text, LogsConvertedAlongTheJisTablesComeBack) {
  int characters = 0;
  for (const std::string& c : codePage932Characters()) {
    const std::string u = iconvOf("UTF-8", "SHIFT_JIS", c);
    if (u.empty() || c == "\x81\x5F") continue;
    ++characters;
    bool unmapped = true;
    EXPECT_EQ(hexOf(sjisOf(u, &unmapped)), hexOf(c)) << hexOf(u);
    EXPECT_FALSE(unmapped);
  }
  EXPECT_GT(characters, 7000);
}

// The generated tables are what their script writes today: a table edited
// by hand, or a script changed without running it again, fails here.
TEST(Cp932Tables, GeneratedFileIsCurrent) {
#ifndef __GLIBC__
  GTEST_SKIP()
      << "the tables are glibc iconv's reading; the script reads the host's";
#endif
  if (std::system("python3 -c 'import ctypes' >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "python3 is not installed";
  }
  TempDir dir;
  const std::string sjis = std::string(MEBRA_SOURCE_DIR) + "/src/sjis/";
  const std::string made = dir.pathOf("tables.inc");
  const std::string make =
      "python3 '" + sjis + "make_cp932_tables.py' > '" + made + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  const std::string compare =
      "cmp -s '" + made + "' '" + sjis + "cp932_tables.inc'";
  EXPECT_EQ(std::system(compare.c_str()), 0)
      << "run src/sjis/make_cp932_tables.py > src/sjis/cp932_tables.inc";
}
#endif

}  // namespace
}  // namespace mebra
