#include "output/decimal.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace mebra {
namespace {

TEST(Decimal, WritesWhatPercentDWrites) {
  std::vector<std::int32_t> values = {INT32_MIN, INT32_MAX, 0, -1};
  // Each power of ten, the numbers around it and their negatives: every
  // digit count and both ends of it.
  for (std::int64_t power = 1; power <= 1000000000; power *= 10) {
    for (std::int64_t v : {power - 1, power, power + 1, 2 * power - 1}) {
      if (v > INT32_MAX) continue;
      values.push_back(static_cast<std::int32_t>(v));
      values.push_back(static_cast<std::int32_t>(-v));
    }
  }
  // Every number of up to four digits, which have a way of their own.
  for (std::int32_t v = 0; v < 10000; ++v) values.push_back(v);
  for (std::int32_t value : values) {
    SCOPED_TRACE(value);
    char out[16];
    std::memset(out, '#', sizeof out);
    const std::size_t n = formatDecimal(value, out);
    EXPECT_EQ(std::string(out, n), std::to_string(value));
    EXPECT_EQ(out[n], '#');  // nothing written behind the number
  }
}

}  // namespace
}  // namespace mebra
