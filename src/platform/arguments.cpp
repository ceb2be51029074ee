#include "platform/arguments.h"

#include <algorithm>
#include <utility>

#include "sjis/sjis_string.h"
#include "sjis/utf8.h"

namespace mebra {
namespace {

#ifdef _WIN32
constexpr bool kPosixHost = false;
#else
constexpr bool kPosixHost = true;
#endif

bool isBlank(char c) { return c == ' ' || c == '\t'; }

char asciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The length of the character at `text[i]` in the host's encoding of names:
// UTF-8 on POSIX hosts, Shift-JIS on Windows. A malformed or cut sequence
// counts as one byte per character.
std::size_t charLength(std::string_view text, std::size_t i) {
  const auto b = static_cast<unsigned char>(text[i]);
  if (!kPosixHost) return isLeadByte(b) && text.size() - i >= 2 ? 2 : 1;
  if (b < 0x80) return 1;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + i;
  const Utf8Sequence sequence = readUtf8Sequence(p, p + (text.size() - i));
  return sequence.expected != 0 && sequence.valid == sequence.expected
             ? sequence.expected
             : 1;
}

// True when the characters of length `length` at `a` and `b` are the same,
// a one-byte ASCII letter matching either case.
bool sameChar(const char* a, const char* b, std::size_t length) {
  if (length == 1) return asciiLower(*a) == asciiLower(*b);
  return std::equal(a, a + length, b);
}

// The length of the word's directory part: up to and including its last
// separator. Command-line text on POSIX hosts is UTF-8, in which no byte of
// a character is a separator; on Windows it is Shift-JIS, whose second bytes
// can be 0x5C, and a drive letter ends in ":".
std::size_t directoryPartLength(std::string_view word) {
  std::size_t length = 0;
  for (std::size_t i = 0; i < word.size();) {
    const char c = word[i];
    if (c == '/' || c == '\\' || (!kPosixHost && c == ':')) length = i + 1;
    i += kPosixHost ? 1 : charLength(word, i);
  }
  return length;
}

bool hasWildcard(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

struct MatchCollector {
  explicit MatchCollector(std::string_view namePattern)
      : pattern(namePattern) {}
  std::string_view pattern;
  std::vector<std::string> names;
};

void collectMatch(std::string_view entryName, bool isOrdinaryFile,
                  void* context) {
  auto& collector = *static_cast<MatchCollector*>(context);
  if (isOrdinaryFile && matchWildcard(collector.pattern, entryName)) {
    collector.names.emplace_back(entryName);
  }
}

}  // namespace

std::vector<Argument> splitCommandTail(std::string_view tail) {
  std::vector<Argument> words;
  std::size_t i = 0;
  while (true) {
    while (i < tail.size() && isBlank(tail[i])) ++i;
    if (i == tail.size()) break;
    if (tail[i] == '"') {
      const std::size_t close = tail.find('"', i + 1);
      const std::size_t end =
          close == std::string_view::npos ? tail.size() : close;
      words.push_back({std::string(tail.substr(i + 1, end - i - 1)), true});
      i = close == std::string_view::npos ? tail.size() : close + 1;
    } else {
      // An option's value in double quotes right after its first "="
      // (/F="DOS つき", /S="my catalog.db") runs to the next double quote,
      // blanks included, and is taken without them.
      const std::size_t start = i;
      const bool option = tail[start] == '/';
      bool pastEquals = false;
      std::string word;
      while (i < tail.size() && !isBlank(tail[i])) {
        if (option && !pastEquals && tail[i] == '=' && i + 1 < tail.size() &&
            tail[i + 1] == '"') {
          const std::size_t close = tail.find('"', i + 2);
          const std::size_t end =
              close == std::string_view::npos ? tail.size() : close;
          word += '=';
          word.append(tail.substr(i + 2, end - i - 2));
          i = close == std::string_view::npos ? tail.size() : close + 1;
          pastEquals = true;
          continue;
        }
        pastEquals = pastEquals || tail[i] == '=';
        word += tail[i++];
      }
      words.push_back({std::move(word), false});
    }
  }
  return words;
}

bool matchWildcard(std::string_view pattern, std::string_view name) {
  if (!name.empty() && name[0] == '.') return false;
  // Greedy matching that goes back to the last "*" on a mismatch, letting it
  // take one more character of the name.
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t starPattern = std::string_view::npos;
  std::size_t starName = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starPattern = ++p;
      starName = n;
      continue;
    }
    if (p < pattern.size()) {
      const std::size_t nameLength = charLength(name, n);
      if (pattern[p] == '?') {
        ++p;
        n += nameLength;
        continue;
      }
      if (charLength(pattern, p) == nameLength &&
          sameChar(pattern.data() + p, name.data() + n, nameLength)) {
        p += nameLength;
        n += nameLength;
        continue;
      }
    }
    if (starPattern == std::string_view::npos) return false;
    starName += charLength(name, starName);
    n = starName;
    p = starPattern;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<std::string> expandWildcards(const std::vector<Argument>& words,
                                         FileSystem& files) {
  std::vector<std::string> result;
  result.reserve(words.size());
  for (const Argument& word : words) {
    const std::string_view text = word.text;
    if (word.literal || !hasWildcard(text)) {
      result.push_back(word.text);
      continue;
    }
    const std::string_view directory =
        text.substr(0, directoryPartLength(text));
    MatchCollector collector(text.substr(directory.size()));
    if (!files.listDirectory(DosName{directory, {}, {}}, collectMatch,
                             &collector) ||
        collector.names.empty()) {
      result.push_back(word.text);
      continue;
    }
    std::sort(collector.names.begin(), collector.names.end());
    for (const std::string& name : collector.names) {
      result.push_back(std::string(directory) + name);
    }
  }
  return result;
}

bool isLogArgument(std::string_view argument) {
  if (argument.empty() || argument[0] != '/') return true;
  if (!kPosixHost) return false;
  const std::string_view beforeEquals =
      argument.substr(1, argument.find('=') - 1);
  return beforeEquals.find('/') != std::string_view::npos;
}

}  // namespace mebra
