// Writes a realistic terminal log for the benchmark:
//   make_log OUTPUT SIZE[K|M] [SEED [short|archive]]
// The same arguments give the same bytes; "short" keeps every list to a page
// or two of a few entries (small logs for fuzzing seeds); "archive" makes a
// long-time user's log, short lists of thousands of distinct boards.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "log_generator.h"

namespace {
// SIGs of an archive: about 2,600 distinct boards in 4 MiB, 6,100 in 16 MiB.
constexpr int kArchiveSigs = 300;
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: make_log OUTPUT SIZE[K|M] [SEED [short|archive]]\n");
    return 2;
  }
  char* end = nullptr;
  unsigned long long size = std::strtoull(argv[2], &end, 10);
  if (*end == 'K' || *end == 'k') size <<= 10;
  if (*end == 'M' || *end == 'm') size <<= 20;
  mebra::bench::LogConfig config;
  config.targetBytes = size;
  config.seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
  const std::string mode = argc > 4 ? argv[4] : "";
  config.shortLists = mode == "short" || mode == "archive";
  if (mode == "archive") config.sigs = kArchiveSigs;
  mebra::bench::LogGenerator generator(config);
  if (!generator.ok()) {
    std::fprintf(stderr, "make_log: no CP932 converter\n");
    return 1;
  }
  std::FILE* file = std::fopen(argv[1], "wb");
  if (file == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const bool written = generator.writeTo(file);
  if (std::fclose(file) != 0 || !written) {
    std::perror(argv[1]);
    return 1;
  }
  const auto& c = generator.counts();
  std::fprintf(stderr,
               "%s: %llu bytes, %llu lines, %llu sessions, %llu lists, %llu "
               "entries\n",
               argv[1], static_cast<unsigned long long>(c.bytes),
               static_cast<unsigned long long>(c.lines),
               static_cast<unsigned long long>(c.sessions),
               static_cast<unsigned long long>(c.lists),
               static_cast<unsigned long long>(c.entries));
  return 0;
}
