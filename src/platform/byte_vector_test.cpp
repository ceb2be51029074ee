#include "platform/byte_vector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

namespace mebra {
namespace {

// The copies without a call store what memcpy stores, and nothing around
// it, at every length they take.
TEST(ByteVector, CopiesAgreeWithMemcpy) {
  std::mt19937 random(20270104);
  char from[160];
  for (char& c : from) c = static_cast<char>(random());
  for (std::size_t n = 0; n <= 128; ++n) {
    char want[160];
    char got[160];
    std::memset(want, '#', sizeof want);
    std::memset(got, '#', sizeof got);
    std::memcpy(want + 8, from + 3, n);
    bytes::copyFew(got + 8, from + 3, n);
    SCOPED_TRACE(n);
    ASSERT_EQ(std::string(got, sizeof got), std::string(want, sizeof want));
    if (n <= 8) {
      std::memset(got, '#', sizeof got);
      bytes::copyShort(got + 8, from + 3, n);
      ASSERT_EQ(std::string(got, sizeof got), std::string(want, sizeof want));
    }
  }
}

// The block move stores what memmove stores, and nothing around it, for
// sizes around its blocks and for every gap: apart, overlapping with the
// bytes moved to the front (the refill of a buffer), and overlapping the
// other way.
TEST(ByteVector, BlockMoveAgreesWithMemmove) {
  std::mt19937 random(20270106);
  constexpr std::size_t kRoom = 1024;
  const std::size_t kSizes[] = {0, 1, 63, 64, 65, 127, 128, 129, 200, 511};
  for (std::size_t size : kSizes) {
    for (std::size_t from = 0; from + size <= kRoom; from += 1 + from / 4) {
      for (std::size_t to :
           {std::size_t{0}, from / 2, from > 64 ? from - 64 : 0,
            from > 63 ? from - 63 : 0, from + 1, from + size}) {
        if (to + size > kRoom) continue;
        char want[kRoom];
        for (char& c : want) c = static_cast<char>(random());
        char got[kRoom];
        std::memcpy(got, want, kRoom);
        std::memmove(want + to, want + from, size);
        bytes::moveBlocks(got + to, got + from, size);
        SCOPED_TRACE(std::to_string(size) + " bytes from " +
                     std::to_string(from) + " to " + std::to_string(to));
        ASSERT_EQ(std::string(got, kRoom), std::string(want, kRoom));
      }
    }
  }
}

// The word-at-a-time and the vector compares mark exactly the bytes a test
// byte by byte marks, for every byte value in every lane.
TEST(ByteVector, CompareHelpersMarkWhatAByteTestMarks) {
  std::mt19937 random(20270105);
  for (int round = 0; round < 2000; ++round) {
    char text[16];
    for (char& c : text) c = static_cast<char>(random());
    // Values near the ones the scans compare with, and all others.
    const unsigned char c = round % 2 == 0
                                ? static_cast<unsigned char>(random())
                                : static_cast<unsigned char>(text[3]);
    std::uint64_t words = 0;
    for (int k = 0; k < 8; ++k) {
      if (static_cast<unsigned char>(text[k]) == c) words |= 0x80ull << (8 * k);
    }
    if constexpr (std::endian::native == std::endian::little) {
      ASSERT_EQ(bytes::equalBytes(bytes::load<std::uint64_t>(text), c), words);
    }
#if MEBRA_SSE2
    const bytes::Vec v = bytes::load16(text);
    unsigned equal = 0, atMost = 0, between = 0, ascii = 0;
    for (int k = 0; k < 16; ++k) {
      const auto b = static_cast<unsigned char>(text[k]);
      if (b == c) equal |= 1u << k;
      if (b <= c) atMost |= 1u << k;
      if (b >= 0xA1 && b <= 0xDC) between |= 1u << k;
      if (b >= 0x20 && b <= 0x7F) ascii |= 1u << k;
    }
    ASSERT_EQ(bytes::equalBits(v, static_cast<char>(c)), equal);
    ASSERT_EQ(bytes::bits(bytes::atMost(v, c)), atMost);
    ASSERT_EQ(bytes::bits(bytes::between(v, 0xA1, 0xDC)), between);
    ASSERT_EQ(bytes::bits(bytes::fromToAscii(v, 0x20)), ascii);
#endif
  }
}

}  // namespace
}  // namespace mebra
