// The names of one directory as the case-insensitive lookup needs them, read
// once per run: for each entry a hash of its name with ASCII letters folded
// to upper case, and which of its letters are lower case. That tells whether
// an entry of another spelling exists, and which one is first in byte order,
// without reading the directory again. Eight bytes a slot, the table more
// than 7/16 full while nothing is removed: under 19 bytes an entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mebra {

class DirectoryIndex {
 public:
  // Notes an entry: one listed when the index is built, or a file that the
  // run created. Noting a name twice keeps it once.
  void add(std::string_view name);
  // Forgets an entry that the run removed.
  void remove(std::string_view name);

  enum class Match {
    kNone,      // no entry equals `name` with letter case ignored
    kSpelling,  // *spelling is the first such entry in byte order
    kUnknown,   // there may be one, but the index cannot spell it
  };
  // What the lookup needs once the exact spelling `name` was not found:
  // the entries that equal it with ASCII letter case ignored, other than
  // `name` itself. A name with too many letters to note their case gives
  // kUnknown when such an entry may exist (read the directory then); so
  // does, rarely, a name of another folding whose hash is the same, which
  // the caller finds out by testing the spelling.
  [[nodiscard]] Match otherSpelling(std::string_view name,
                                    std::string* spelling) const;

  [[nodiscard]] std::size_t entries() const { return used_; }
  // The memory the index holds.
  [[nodiscard]] std::size_t bytes() const {
    return slots_.capacity() * sizeof(std::uint64_t);
  }

 private:
  [[nodiscard]] std::size_t home(std::uint64_t slot) const;
  void insert(std::uint64_t slot);
  void resize(std::size_t capacity);

  // A slot holds (48 bits of the hash of the folded name) << 16 | cases;
  // 0 is free, 1 a removed entry. The hash part is never 0.
  std::vector<std::uint64_t> slots_;
  std::size_t used_ = 0;
  std::size_t removed_ = 0;
  int shift_ = 64;  // 64 - log2 of the capacity
};

}  // namespace mebra
