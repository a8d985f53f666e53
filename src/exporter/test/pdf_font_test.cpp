// The PDF text font: which candidate file answers, by existence, size bound and links.
#include "quor/exporter/pdf_font.h"

#include <gtest/gtest.h>

#include "quor/base/base64.h"
#include "support.h"

namespace quor::exporter {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::string base64(const std::string& bytes) {
  std::string out;
  quor::append_base64(bytes, out);
  return out;
}

TEST(PickTextFont, FirstCandidateWithinTheBound) {
  TempDir dir;
  const fs::path empty = dir.path / "empty.ttf";
  const fs::path exact = dir.path / "exact.ttf";
  const fs::path over = dir.path / "over.ttf";
  const fs::path small = dir.path / "small.ttf";
  const fs::path link = dir.path / "link.ttf";
  const fs::path dangling = dir.path / "dangling.ttf";
  const fs::path missing = dir.path / "missing.ttf";
  testing::put(empty, "");
  testing::put(exact, std::string(kMaxTextFontBytes, 'e'));
  testing::put(over, std::string(kMaxTextFontBytes + 1, 'o'));
  testing::put(small, "font bytes");
  fs::create_symlink(small, link);
  fs::create_symlink(missing, dangling);
  fs::create_directory(dir.path / "folder.ttf");

  const struct {
    const char* what;
    std::vector<fs::path> candidates;
    std::optional<fs::path> chosen;
  } cases[] = {
      {"an empty file is skipped", {empty, small}, small},
      {"exactly 12 MiB is taken", {exact, small}, exact},
      {"one byte more is skipped", {over, small}, small},
      {"a link is read through", {missing, dangling, link}, small},
      {"a folder is no font", {dir.path / "folder.ttf", small}, small},
      {"nothing usable", {missing, empty, over, dangling}, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> got = pick_text_font(c.candidates);
    if (!c.chosen) {
      EXPECT_FALSE(got.has_value()) << c.what;
      continue;
    }
    ASSERT_TRUE(got.has_value()) << c.what;
    EXPECT_TRUE(*got == base64(testing::slurp(*c.chosen))) << c.what;
  }
}

}  // namespace
}  // namespace quor::exporter
