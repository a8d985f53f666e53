// What the fixtures cannot say: the single-pass strip answers as its definition does on texts built to
// make joins, overlaps and nesting, and a hostile slide with very many blocks is read in one pass.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "quor/slides/slide_doc.h"

namespace {

using namespace quor::slides;

// The definition: strip the first block and start again from the top.
std::string strip_by_definition(std::string html, std::string_view begin, std::string_view end) {
  // Each pass erases one block, and the search restarts at the top because a cut can join its two
  // sides into a new marker. With begin "aab" and end "b", "aaaabb" loses the block at 2 and
  // becomes "aab", which is a block again, so the answer is "".
  for (;;) {
    const std::size_t b = html.find(begin);
    if (b == std::string::npos) return html;
    // The end is sought from b, not from behind the begin marker, so the two may overlap: "aba" is
    // one whole block for "ab" and "ba".
    const std::size_t e = html.find(end, b);
    if (e == std::string::npos) return html;
    std::size_t cut_end = e + end.size();
    if (cut_end < html.size() && html[cut_end] == '\n') ++cut_end;
    // One newline on either side goes with the block: "x\nab ba\ny" becomes "xy".
    const std::size_t cut_start = (b > 0 && html[b - 1] == '\n') ? b - 1 : b;
    html.erase(cut_start, cut_end - cut_start);
  }
}

TEST(StripMarkedBlock, AnswersAsTheDefinitionDoes) {
  const std::vector<std::pair<std::string, std::string>> pairs{
      {"ab", "ba"}, {"aab", "b"}, {"aba", "aba"}, {"a\nb", "b\n"}, {"abab", "bb"},
      {std::string(kThemeBlock.begin), std::string(kThemeBlock.end)}};
  std::mt19937 rng(7);
  for (const auto& [begin, end] : pairs) {
    // Halves of the begin marker let neighbouring bits form a marker across their join. substr(2)
    // throws on a shorter string, so a new pair needs a begin of at least two characters.
    const std::vector<std::string> bits{"a", "b", "\n", "x", begin, end, begin.substr(0, 3), begin.substr(2)};
    for (int n = 0; n < 5000; ++n) {
      std::string html;
      const int len = static_cast<int>(rng() % 14);
      for (int i = 0; i < len; ++i) html += bits[rng() % bits.size()];
      ASSERT_EQ(strip_marked_block(html, begin, end), strip_by_definition(html, begin, end))
          << "html=" << html << " begin=" << begin << " end=" << end;
    }
  }
}

TEST(StripMarkedBlock, EmptyMarkersChangeNothing) {
  EXPECT_EQ(strip_marked_block("a\nb", "", "b"), "a\nb");
  // The definition cannot be asked here: with an empty end it would find "a", erase nothing and
  // loop forever.
  EXPECT_EQ(strip_marked_block("a\nb", "a", ""), "a\nb");
}

TEST(StripMarkedBlock, HundredThousandBlocksTakeOnePass) {
  std::string html = "<style>";
  std::string expected = "<style>";
  for (int i = 0; i < 100000; ++i) {
    html += "a{}\n";
    html += kEffectsBlock.begin;
    html += "\nx\n";
    html += kEffectsBlock.end;
    html += "\n";
    expected += "a{}";
  }
  html += "</style>";
  expected += "</style>";
  EXPECT_EQ(strip_marked_block(html, kEffectsBlock), expected);

  // Begin markers with no end at all: looking for the end afresh from each one would scan the rest
  // of the text 100000 times.
  std::string open;
  for (int i = 0; i < 100000; ++i) (open += kEffectsBlock.begin) += ' ';
  EXPECT_EQ(strip_marked_block(open, kEffectsBlock), open);
}

TEST(InjectMarkedBlock, ManyLookalikeStyleTagsTakeOnePass) {
  std::string html;
  for (int i = 0; i < 200000; ++i) html += "<styles";
  const std::string block =
      std::string(kThemeBlock.begin) + "\nc\n" + std::string(kThemeBlock.end) + "\n";
  EXPECT_EQ(inject_marked_block(html, "c", kThemeBlock), "<style>\n" + block + "</style>\n" + html);
}

TEST(ApplySlideCss, GivesBackTheTextWhenNothingIsGenerated) {
  const std::string slide = "<html><head><style>p{}</style></head><body></body></html>";
  EXPECT_EQ(apply_slide_css(slide, "", std::nullopt, std::nullopt, std::nullopt), slide);
  EXPECT_EQ(strip_generated_blocks(apply_slide_css(slide, "a{}", quor::deck::Theme{}, "e{}", "s{}")), slide);
}

}  // namespace
