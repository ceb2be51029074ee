#include "platform/dos_path.h"

#include "sjis/cp932.h"
#include "sjis/sjis_string.h"
#include "sjis/utf8.h"

namespace mebra {
namespace {

constexpr char kUnconvertible = '_';

// First bytes of the two-byte characters that a file name may hold; the
// rest (0xF0-0xFC) are user-defined or vendor rows.
bool isNameLead(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF);
}

void appendUtf8(char32_t c, std::string& out) {
  char bytes[4];
  out.append(bytes, encodeUtf8(c, bytes));
}

char asciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The lookup of one component: the exact spelling if listed, else the first
// entry in byte order that equals it with case ignored.
struct ComponentSearch {
  explicit ComponentSearch(std::string_view name) : wanted(name) {}
  std::string_view wanted;
  bool exact = false;
  bool found = false;
  std::string best;
};

void visitCandidate(std::string_view name, void* context) {
  auto& search = *static_cast<ComponentSearch*>(context);
  // Keeping the smallest spelling makes the order of the listing irrelevant: for A.log, entries
  // a.log and a.LOG give a.LOG, as L (0x4C) sorts before l (0x6C).
  if (search.exact || !equalsIgnoringAsciiCase(name, search.wanted)) return;
  if (name == search.wanted) {
    search.exact = true;
  } else if (!search.found || name < search.best) {
    search.best.assign(name);
    search.found = true;
  }
}

}  // namespace

void appendSjisNameAsUtf8(std::string_view sjis, std::string& out) {
  for (std::size_t i = 0; i < sjis.size(); ++i) {
    const auto b = static_cast<unsigned char>(sjis[i]);
    if (b >= 0x20 && b <= 0x7E) {
      // A run of printable ASCII, as most names are, goes in at once.
      const std::size_t from = i;
      while (i + 1 < sjis.size() && sjis[i + 1] >= 0x20 && sjis[i + 1] <= 0x7E)
        ++i;
      out.append(sjis.substr(from, i + 1 - from));
    } else if (b >= 0xA1 && b <= 0xDF) {
      appendUtf8(0xFF61 + (b - 0xA1), out);  // half-width katakana
    } else if (isLeadByte(b) && i + 1 < sjis.size()) {
      const auto trail = static_cast<unsigned char>(sjis[++i]);
      const char32_t c = (isNameLead(b) && isTrailByte(trail))
                             ? cp932PairToCodePoint(b, trail)
                             : 0;
      if (c != 0) {
        appendUtf8(c, out);
      } else {
        out += kUnconvertible;
      }
    } else {
      out += kUnconvertible;
    }
  }
}

std::string spellHostPath(const DosName& name) {
  std::string path;
  spellHostPath(name, path);
  return path;
}

void spellHostPath(const DosName& name, std::string& path) {
  path.clear();
  path.reserve(name.host.size() + 3 * name.sjis.size() + name.tail.size());
  path.append(name.host);
  appendSjisNameAsUtf8(name.sjis, path);
  path.append(name.tail);
  // No byte of a UTF-8 character is 0x5C, so every one is a separator.
  for (std::size_t at = path.find('\\'); at != std::string::npos;
       at = path.find('\\', at + 1))
    path[at] = '/';
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  }
  return true;
}

std::string lookUpHostPath(std::string_view spelled,
                           DirectoryNames& directories) {
  std::string path;
  path.reserve(spelled.size());
  bool missing = false;  // a component was not found: nothing below exists
  std::size_t start = 0;
  // `path` holds the components settled so far, so the next directory is listed under the spelling
  // found for it, "/" included. An empty first component preserves a leading "/", an empty last
  // one a trailing "/".
  while (true) {
    const std::size_t slash = spelled.find('/', start);
    const std::string_view component = spelled.substr(
        start, slash == std::string_view::npos ? std::string_view::npos
                                               : slash - start);
    if (missing || component.empty() || component == "." || component == "..") {
      path.append(component);
    } else {
      const std::size_t directoryLength = path.size();
      path.append(component);
      if (!directories.exists(path)) {
        ComponentSearch search(component);
        const std::string directory = path.substr(0, directoryLength);
        // An exact entry seen here although exists() denied it keeps its spelling and the walk
        // goes on; a failed listing without one counts as missing.
        if (directories.listNames(directory, visitCandidate, &search) &&
            !search.exact && search.found) {
          path.replace(directoryLength, component.size(), search.best);
        } else if (!search.exact) {
          missing = true;
        }
      }
    }
    if (slash == std::string_view::npos) break;
    path += '/';
    start = slash + 1;
  }
  return path;
}

std::string hostPathOf(const DosName& name, DirectoryNames& directories) {
  return lookUpHostPath(spellHostPath(name), directories);
}

}  // namespace mebra
