// Kept answers: taken once by their token, never by a guess, and pushed out oldest first, also once the
// serials reach more digits (a text order would put "100-…" before "2-…").
#include <gtest/gtest.h>

#include "kept.h"

namespace {

using quor::shell::Delivery;
using quor::shell::KeptAnswers;

TEST(KeptAnswers, TakenOnceByTheirTokenOnly) {
  KeptAnswers kept;
  const std::string token = kept.keep({"v", "[1]"}, "abcd1234");
  EXPECT_EQ(token, "1-abcd1234");
  for (const char* guess : {"1-abcd1235", "1-", "1", "-abcd1234", "01-abcd1234", "2-abcd1234", "x-abcd1234",
                            "1-abcd12345", "18446744073709551616-abcd1234"})
    EXPECT_FALSE(kept.take(guess)) << guess;
  auto taken = kept.take(token);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->kind, "v");
  EXPECT_EQ(taken->body, "[1]");
  EXPECT_FALSE(kept.take(token));
}

TEST(KeptAnswers, TheOldestArePushedOutFirst) {
  KeptAnswers kept;
  std::vector<std::string> tokens;
  for (int i = 1; i <= 150; ++i) tokens.push_back(kept.keep({"v", std::to_string(i)}, "n0nce" + std::to_string(i % 10)));
  EXPECT_EQ(kept.size(), KeptAnswers::kMax);
  // Serials 1 to 86 are gone, 87 to 150 are kept: among them 100 (three digits) and 99 (two).
  for (int i = 1; i <= 150; ++i) {
    auto taken = kept.take(tokens[i - 1]);
    EXPECT_EQ(static_cast<bool>(taken), i > 150 - static_cast<int>(KeptAnswers::kMax)) << i;
    if (taken) {
      EXPECT_EQ(taken->body, std::to_string(i));
    }
  }
  kept.keep({"v", "late"}, "n");
  kept.clear();
  EXPECT_EQ(kept.size(), 0u);
}

}  // namespace
