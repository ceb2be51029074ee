// Helpers shared by the fuzz targets: a log file over the fuzzer's bytes, and
// a check that stops the target when an invariant of the run is broken.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host.h"

namespace mebra::fuzz {

// An input file over a byte range that hands out at most `chunk` bytes per
// read, as a pipe or a slow disk may, so that lines straddle the refills of
// the log stream and put-backs land outside its buffer.
class ByteInput final : public InputFile {
 public:
  ByteInput(const std::uint8_t* data, std::size_t size, std::size_t chunk)
      : data_(data), size_(size), chunk_(chunk) {}

  ReadStatus read(char* buffer, std::size_t capacity,
                  std::size_t* count) override {
    *count = 0;
    if (position_ >= size_) return ReadStatus::kEnd;
    const std::size_t n = std::min(
        {capacity, chunk_, static_cast<std::size_t>(size_ - position_)});
    std::memcpy(buffer, data_ + position_, n);
    position_ += n;
    *count = n;
    return ReadStatus::kOk;
  }

  bool seek(std::uint64_t position) override {
    position_ = position;
    return true;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t chunk_;
  std::uint64_t position_ = 0;
};

// Aborts with a message, so that the fuzzer saves the input.
[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

inline void check(bool condition, const char* what) {
  if (!condition) fail(what);
}

}  // namespace mebra::fuzz
