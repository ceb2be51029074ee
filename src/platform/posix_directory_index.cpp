#include "platform/posix_directory_index.h"

namespace mebra {
namespace {

constexpr std::uint64_t kFree = 0;
constexpr std::uint64_t kRemoved = 1;
constexpr std::size_t kFirstCapacity = 16;

// The case of a name's letters, one bit each (1: lower case), the first
// letter the highest bit: of two names that fold alike the one with the
// smaller cases is first in byte order, as "A" < "a". A name with more
// letters than fit below the top bit is kUnknownCases.
constexpr int kMaxLetters = 15;
constexpr std::uint64_t kUnknownCases = 0xFFFF;

bool isUpper(unsigned char b) { return b >= 'A' && b <= 'Z'; }
bool isLower(unsigned char b) { return b >= 'a' && b <= 'z'; }

// The slot value of `name`.
std::uint64_t slotOf(std::string_view name) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a over the folding
  std::uint64_t cases = 0;
  int letters = 0;
  for (const char c : name) {
    auto b = static_cast<unsigned char>(c);
    if (isLower(b)) {
      cases = cases << 1 | 1;
      ++letters;
      b = static_cast<unsigned char>(b - 'a' + 'A');
    } else if (isUpper(b)) {
      cases <<= 1;
      ++letters;
    }
    hash = (hash ^ b) * 1099511628211ull;
  }
  // splitmix64's finish spreads the hash over all bits.
  hash = (hash ^ (hash >> 30)) * 0xBF58476D1CE4E5B9ull;
  hash = (hash ^ (hash >> 27)) * 0x94D049BB133111EBull;
  hash ^= hash >> 31;
  std::uint64_t folded = hash >> 16;
  if (folded == 0) folded = 1;
  return folded << 16 | (letters > kMaxLetters ? kUnknownCases : cases);
}

std::uint64_t foldedPart(std::uint64_t slot) { return slot >> 16; }
std::uint64_t casesPart(std::uint64_t slot) { return slot & 0xFFFF; }

// `name` with its letters in the case that `cases` says.
std::string spelledWith(std::string_view name, std::uint64_t cases) {
  int letters = 0;
  for (const char c : name) {
    const auto b = static_cast<unsigned char>(c);
    letters += isUpper(b) || isLower(b) ? 1 : 0;
  }
  std::string spelling(name);
  for (char& c : spelling) {
    const auto b = static_cast<unsigned char>(c);
    if (!isUpper(b) && !isLower(b)) continue;
    const bool lower = (cases >> --letters & 1) != 0;
    const unsigned char upper = isLower(b) ? b - 'a' + 'A' : b;
    c = static_cast<char>(lower ? upper - 'A' + 'a' : upper);
  }
  return spelling;
}

}  // namespace

void DirectoryIndex::add(std::string_view name) {
  const std::uint64_t slot = slotOf(name);
  if (!slots_.empty()) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t k = home(slot); slots_[k] != kFree; k = (k + 1) & mask) {
      if (slots_[k] == slot) return;
    }
  }
  // At most 7/8 of the slots in use or removed: a directory of many names
  // and the files the run adds to it seldom need the table doubled once
  // more (which holds the old and the new table at once), and a lookup of
  // a missing name, the one that walks furthest, is rare. A full table is
  // rebuilt at the size that holds the entries at most 7/8 full (so, with
  // nothing removed, more than 7/16 full), without the removed ones.
  if (slots_.empty() || (used_ + removed_ + 1) * 8 > slots_.size() * 7) {
    std::size_t capacity = kFirstCapacity;
    while ((used_ + 1) * 8 > capacity * 7) capacity *= 2;
    resize(capacity);
  }
  insert(slot);
  ++used_;
}

void DirectoryIndex::remove(std::string_view name) {
  const std::uint64_t slot = slotOf(name);
  // Entries whose case is unknown share one slot: it stays, as another of
  // them may still exist, and costs at most a reading of the directory.
  if (slots_.empty() || casesPart(slot) == kUnknownCases) return;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t k = home(slot); slots_[k] != kFree; k = (k + 1) & mask) {
    if (slots_[k] == slot) {
      slots_[k] = kRemoved;
      --used_;
      ++removed_;
      return;
    }
  }
}

DirectoryIndex::Match DirectoryIndex::otherSpelling(
    std::string_view name, std::string* spelling) const {
  if (slots_.empty()) return Match::kNone;
  const std::uint64_t wanted = slotOf(name);
  bool found = false;
  std::uint64_t best = 0;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t k = home(wanted); slots_[k] != kFree; k = (k + 1) & mask) {
    const std::uint64_t slot = slots_[k];
    if (slot == kRemoved || foldedPart(slot) != foldedPart(wanted)) continue;
    const std::uint64_t cases = casesPart(slot);
    if (cases == kUnknownCases) return Match::kUnknown;
    if (cases == casesPart(wanted)) continue;
    if (!found || cases < best) best = cases;
    found = true;
  }
  if (!found) return Match::kNone;
  *spelling = spelledWith(name, best);
  return Match::kSpelling;
}

std::size_t DirectoryIndex::home(std::uint64_t slot) const {
  // Fibonacci hashing of the folded part: the cases must not move a name.
  return static_cast<std::size_t>((foldedPart(slot) * 0x9E3779B97F4A7C15ull) >>
                                  shift_);
}

void DirectoryIndex::insert(std::uint64_t slot) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t k = home(slot);
  while (slots_[k] != kFree && slots_[k] != kRemoved) k = (k + 1) & mask;
  if (slots_[k] == kRemoved) --removed_;
  slots_[k] = slot;
}

void DirectoryIndex::resize(std::size_t capacity) {
  std::vector<std::uint64_t> old;
  old.swap(slots_);
  slots_.assign(capacity, kFree);
  slots_.shrink_to_fit();
  shift_ = 64;
  for (std::size_t c = capacity; c > 1; c >>= 1) --shift_;
  removed_ = 0;
  for (const std::uint64_t slot : old) {
    if (slot != kFree && slot != kRemoved) insert(slot);
  }
}

}  // namespace mebra
