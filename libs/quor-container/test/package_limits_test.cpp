// The limits file the page reads its package limits from says what bounded.h says, and part names get the
// same limit on both sides (the page's tests run the same table of names).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "quor/container/bounded.h"

namespace {

using namespace quor::container::bounded;

// The whole file is taken as text before parsing. A path that cannot be opened leaves the text
// empty, and parse() throws on empty input, so a missing file fails the test.
nlohmann::json read_json(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return nlohmann::json::parse(text.str());
}

// at() throws on a missing key, so a value dropped from the file fails here too. A key that only
// the file has is not noticed.
TEST(PackageLimitsFile, HoldsTheLibrarysValues) {
  const nlohmann::json file = read_json(QUOR_SOURCE_DIR "/libs/quor-container/package_limits.json");
  const Limits l = package_limits();
  EXPECT_EQ(file.at("part_bytes").get<std::uint64_t>(), l.part_bytes);
  EXPECT_EQ(file.at("media_bytes").get<std::uint64_t>(), l.media_bytes);
  EXPECT_EQ(file.at("package_bytes").get<std::uint64_t>(), l.package_bytes);
  EXPECT_EQ(file.at("entries").get<std::uint64_t>(), l.entries);
  EXPECT_EQ(file.at("ratio").get<std::uint64_t>(), l.ratio);
  EXPECT_EQ(file.at("ratio_from_bytes").get<std::uint64_t>(), l.ratio_from_bytes);
  // Vectors compare element by element, so the file must list the names in the same order as the
  // library, not just the same set.
  EXPECT_EQ(file.at("media_folders").get<std::vector<std::string>>(),
            std::vector<std::string>(kMediaFolders.begin(), kMediaFolders.end()));
  EXPECT_EQ(file.at("media_extensions").get<std::vector<std::string>>(),
            std::vector<std::string>(kMediaExtensions.begin(), kMediaExtensions.end()));
}

TEST(PackageLimitsFile, SharedNamesGetTheirLimit) {
  const nlohmann::json table = read_json(QUOR_SOURCE_DIR "/libs/quor-container/test/limit_names.json");
  const Limits l = package_limits();
  // With no rows the loop below would check nothing and the test would still pass.
  ASSERT_FALSE(table.at("names").empty());
  for (const auto& row : table.at("names")) {
    const std::string name = row.at(0).get<std::string>();
    // Only the word "media" selects the media limit; a row with another word is expected to get
    // the part limit.
    const std::uint64_t want = row.at(1).get<std::string>() == "media" ? l.media_bytes : l.part_bytes;
    EXPECT_EQ(l.limit_for(name), want) << name;
  }
}

}  // namespace
