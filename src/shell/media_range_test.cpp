// The media server's reading of Range headers: one part, joined parts, the whole body, nothing.
#include "media_range.h"

#include <gtest/gtest.h>

#include <string>

namespace quor::shell {
namespace {

TEST(MediaRange, OnePartJoinedOrTheWholeBody) {
  using K = RangeAnswer::Kind;
  std::string many = "bytes=0-";
  for (int i = 0; i < 1999; ++i) many += ",0-";
  const struct {
    std::string header;
    K kind;
    std::uint64_t first, last;
  } cases[] = {
      {"bytes=0-3", K::kPart, 0, 3},
      {"bytes=10-", K::kPart, 10, 99},
      {"bytes=-10", K::kPart, 90, 99},
      {"bytes=-500", K::kPart, 0, 99},
      {"bytes=90-500", K::kPart, 90, 99},
      {"Bytes = 5-9 ", K::kWhole, 0, 0},
      {" bytes=5-9, 0-4 ,8-20", K::kPart, 0, 20},
      {"bytes=0-9,10-19", K::kPart, 0, 19},
      {"bytes=0-9,20-29", K::kWhole, 0, 0},
      // Named again and again, the same part is still one part; past a bound, the whole body once.
      {"bytes=0-,0-,0-,0-", K::kPart, 0, 99},
      {many, K::kWhole, 0, 0},
      {"bytes=100-", K::kUnsatisfiable, 0, 0},
      {"bytes=-0", K::kUnsatisfiable, 0, 0},
      {"bytes=200-300,100-", K::kUnsatisfiable, 0, 0},
      {"bytes=5-2", K::kWhole, 0, 0},
      {"bytes=x-2", K::kWhole, 0, 0},
      {"bytes=", K::kWhole, 0, 0},
      {"items=0-3", K::kWhole, 0, 0},
  };
  for (const auto& c : cases) {
    const RangeAnswer a = answer_range(c.header, 100);
    EXPECT_EQ(a.kind, c.kind) << c.header.substr(0, 40);
    if (c.kind == K::kPart) {
      EXPECT_EQ(a.first, c.first) << c.header;
      EXPECT_EQ(a.last, c.last) << c.header;
    }
  }
  EXPECT_EQ(answer_range("bytes=0-3", 0).kind, K::kWhole) << "an empty body";
}

}  // namespace
}  // namespace quor::shell
