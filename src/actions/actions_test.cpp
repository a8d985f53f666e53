// The action rule against the shared table the page's dialog reads too, and the attribute operations:
// finding, removing with tooltips, stripping the links to one slide, resolving import placeholders.
#include "quor/actions/actions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "quor/json/reader.h"

namespace quor::actions {
namespace {

// Runs the action functions on literal markup and compares the resulting text exactly, so a lost
// space or a leftover tooltip shows as a mismatch. The value rule comes first, read from a JSON
// table in the source tree. The later tests go from finding and removing one attribute to the
// strippers and the import resolver. Table rows use EXPECT, so one failing row does not hide those
// after it.
TEST(IsValid, SharedTable) {
  const auto file = std::filesystem::path(QUOR_SOURCE_DIR) / "tests" / "fixtures" / "actions" / "is_valid.json";
  std::ifstream in(file, std::ios::binary);
  std::stringstream body;
  body << in.rdbuf();
  auto doc = quor::json::parse(body.str());
  ASSERT_TRUE(doc) << doc.error();
  const auto& cases = (*doc)["cases"];
  // Without a lower bound, an emptied table would let the loop pass without checking anything.
  ASSERT_GT(cases.size(), 40u);
  for (const auto& c : cases) {
    const std::string value = c["value"].get<std::string>();
    EXPECT_EQ(is_valid(value), c["valid"].get<bool>()) << c["name"].get<std::string>() << ": " << value;
  }
}

// 0xFF occurs nowhere in UTF-8, 0xC2 opens a two-byte sequence that the end of the string cuts
// short, and ED A0 80 would encode U+D800.
TEST(IsValid, BytesThatAreNoUtf8AreRefused) {
  EXPECT_FALSE(is_valid("url:https://example.org/\xff"));
  EXPECT_FALSE(is_valid("url:https://example.org/\xc2"));
  EXPECT_FALSE(is_valid("url:https://example.org/\xed\xa0\x80"));  // a surrogate
}

TEST(FindAttr, NeedsWhiteSpaceBeforeTheNameAndAClosingQuote) {
  struct Row {
    std::string text;
    std::size_t from;
    std::optional<std::string> value;
  };
  // In the row that searches from 4, the first name begins at index 3, so the search starts inside
  // it and only the second attribute can match.
  const std::vector<Row> rows{
      {R"(<p data-qv-action="next">)", 0, "next"},
      {R"(data-qv-action="next")", 0, std::nullopt},                      // at the very start
      {R"(<p x="1"data-qv-action="next">)", 0, std::nullopt},              // right after a quote
      {R"(<p x="1"data-qv-action="a" data-qv-action="b">)", 0, "b"},       // the spaced one
      {"<p\ndata-qv-action=\"first\">", 0, "first"},
      {R"(<p data-qv-action="open)", 0, std::nullopt},                    // never closes
      {R"(<p data-qv-action = "next">)", 0, std::nullopt},                // spaces around =
      {R"(<p data-qv-action="a"> <q data-qv-action="b">)", 4, "b"},       // from past the first
      {R"(<p data-qv-action="&amp;">)", 0, "&amp;"},                      // no entity decoding
  };
  for (const Row& r : rows) {
    const auto a = find_attr(r.text, kActionAttr, r.from);
    EXPECT_EQ(a ? std::optional<std::string>(std::string(a->value)) : std::nullopt, r.value) << r.text;
  }
  const std::string t = R"(<a data-qv-action="next" b>)";
  const auto a = find_attr(t, kActionAttr, 0);
  ASSERT_TRUE(a);
  EXPECT_EQ(t.substr(a->start, a->end - a->start), R"(data-qv-action="next")");
}

TEST(RemoveAction, TakesTheTooltipOfTheSameTagOnly) {
  struct Row {
    std::string before, after;
  };
  // The tooltip may stand on either side of the action and goes with the white space before it,
  // line breaks included. The third row keeps its tooltip because that belongs to the next tag.
  const std::vector<Row> rows{
      {R"(<div class="x" data-qv-action="slide:ab" data-qv-action-tip="Go">Hi</div>)", R"(<div class="x">Hi</div>)"},
      {R"(<div data-qv-action-tip="Go"  data-qv-action="slide:ab" id="y">Hi</div>)", R"(<div id="y">Hi</div>)"},
      {R"(<div data-qv-action="slide:ab">A</div><p data-qv-action-tip="Later">B</p>)",
       R"(<div>A</div><p data-qv-action-tip="Later">B</p>)"},
      {"<img\n  data-qv-action=\"slide:ab\"\n  data-qv-action-tip=\"T\"\n  src=\"x.png\">", "<img\n  src=\"x.png\">"},
  };
  for (const Row& r : rows) EXPECT_EQ(strip_actions_to(r.before, "ab"), r.after) << r.before;

  std::string text = R"(<p a="1" data-qv-action="next" data-qv-action-tip="t">)";
  const auto a = find_attr(text, kActionAttr, 0);
  ASSERT_TRUE(a);
  // The tag up to the quote after the 1 is 8 characters long, and the space behind it is cut too,
  // so the search resumes at the closing bracket. The view in a->value must not be read after this
  // edit of text.
  EXPECT_EQ(remove_action(text, a->start, a->end), 8u);
  EXPECT_EQ(text, R"(<p a="1">)");
}

TEST(StripActionsTo, LeavesEveryOtherAction) {
  // gone12345 begins with the removed id and must stay: the whole id has to match, not a prefix.
  const std::string slide =
      R"(<a data-qv-action="slide:gone1234">1</a><a data-qv-action="slide:kept5678" data-qv-action-tip="K">2</a>)"
      R"(<a data-qv-action="next">3</a><a data-qv-action="url:https://example.org">4</a>)"
      R"(<a data-qv-action="slide:gone12345">5</a><a data-qv-action="slide:gone1234" data-qv-action-tip="G">6</a>)";
  EXPECT_EQ(strip_actions_to(slide, "gone1234"),
            R"(<a>1</a><a data-qv-action="slide:kept5678" data-qv-action-tip="K">2</a>)"
            R"(<a data-qv-action="next">3</a><a data-qv-action="url:https://example.org">4</a>)"
            R"(<a data-qv-action="slide:gone12345">5</a><a>6</a>)");
  EXPECT_EQ(strip_actions_to("no actions here", "x"), "no actions here");
  // The cut joins the text on its two sides into another link to the slide: that one goes too.
  EXPECT_EQ(strip_actions_to(R"(<a data-q data-qv-action="slide:gone1234"v-action="slide:gone1234">x</a>)", "gone1234"),
            "<a>x</a>");
}

TEST(StripInvalidActions, RefusedValuesGoWithTheirTooltips) {
  struct Row {
    std::string value;
    bool kept;
  };
  // Both readings of a value count: &#9; passes as written but decodes to a tab, and &#x3c; to a
  // less-than sign. &unknown; is no reference a browser knows, so it stays plain text and the link
  // is kept.
  const std::vector<Row> rows{
      {"next", true},
      {"slide:abc12345", true},
      {"url:https://example.org/?a=1&amp;b=2", true},
      {"url:mailto:ann@example.org?subject=Hi&amp;body=Yes", false},  // "amp;body" is no mail field as written
      {"url:javascript:alert(1)", false},
      {"url:file:///etc/passwd", false},
      {"url:https://example.org/\ta", false},
      {"url:https://example.org/&#9;a", false},
      {"url:https://example.org/&Tab;a", false},
      {"url:https://example.org/&#x3c;b&#x3E;", false},
      {"url:&#106;avascript:alert(1)", false},
      {"url:mailto:ann@example.org?attach=/etc/passwd", false},
      {"url:mailto:ann@example.org?att&#97;ch=/etc/passwd", false},
      {"url:https://example.org/&unknown;", true},
      {"slide:", false},
      {"", false},
  };
  for (const Row& r : rows) {
    const std::string slide = "<p id=\"a\" data-qv-action=\"" + r.value + "\" data-qv-action-tip=\"Tip\">x</p>";
    EXPECT_EQ(strip_invalid_actions(slide), r.kept ? slide : "<p id=\"a\">x</p>") << r.value;
  }
}

TEST(ResolvePlaceholders, LinksGetIdsAndStrayOnesAreCounted) {
  // The four texts are slides 1 to 4, so slide:#3 fills ids[2], while slide:#5 lies past the end.
  // The sign in #+3 is accepted and means 3.
  std::vector<std::string> texts{
      R"(<a data-qv-action="slide:#3">to 3</a><a data-qv-action="slide:#5" data-qv-action-tip="Gone">to 5</a>)",
      R"(<a data-qv-action="slide:#+3">again 3</a><a data-qv-action="next">n</a>)",
      R"(<a data-qv-action="slide:#0">0</a><a data-qv-action="slide:#">none</a><a data-qv-action="slide:#+">sign</a>)"
      R"(<a data-qv-action="slide:#-1">minus</a><a data-qv-action="slide:#99999999999999999999">huge</a>)",
      R"(<a data-qv-action="slide:abc">kept</a><a data-qv-action="slide:#1">to 1</a>)",
  };
  int made = 0;
  const Resolution r = resolve_import_placeholders(texts, [&] { return "id" + std::to_string(++made); });
  ASSERT_EQ(r.ids.size(), 4u);
  EXPECT_EQ(r.ids[2], "id1");  // slide 3 is met first
  EXPECT_EQ(r.ids[0], "id2");
  EXPECT_FALSE(r.ids[1]);
  EXPECT_FALSE(r.ids[3]);
  // Three links resolve but only two ids are made, because both links to slide 3 share id1.
  EXPECT_EQ(made, 2);
  // The 5 in the first text, and the 0, the missing number, the lone sign, the -1 and the
  // overflowing number in the third, make six.
  EXPECT_EQ(r.removed, 6u);
  EXPECT_EQ(texts[0], R"(<a data-qv-action="slide:id1">to 3</a><a>to 5</a>)");
  EXPECT_EQ(texts[1], R"(<a data-qv-action="slide:id1">again 3</a><a data-qv-action="next">n</a>)");
  EXPECT_EQ(texts[2], R"(<a>0</a><a>none</a><a>sign</a><a>minus</a><a>huge</a>)");
  // slide:abc has no # after the colon, so it counts as an ordinary id and passes through
  // unchanged.
  EXPECT_EQ(texts[3], R"(<a data-qv-action="slide:abc">kept</a><a data-qv-action="slide:id2">to 1</a>)");
}

}  // namespace
}  // namespace quor::actions
