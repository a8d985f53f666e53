// The kept-original index: its file format both ways, the index an import builds, the deck id, and the
// relationship-part writer.
#include <gtest/gtest.h>

#include <regex>

#include "quor/pptx_keep/fingerprints.h"
#include "quor/pptx_keep/index.h"

namespace {

using namespace quor::pptx_keep;

Index sample() {
  Index x;
  x.deck = "k3x9q0a2mz";
  KeptSlide s;
  s.part = "ppt/slides/slide1.xml";
  s.file = "abcd1234.html";
  s.drawn = {"4", "2"};
  s.members = {{"4", {"k3x9q0a2mz/1/5", "k3x9q0a2mz/1/6"}}, {"2", {"k3x9q0a2mz/1/2"}}};
  s.body = "0123456789abcdef";
  s.anims = fnv64("anims:");
  x.slides.push_back(s);
  x.shapes = {{"k3x9q0a2mz/1/5", "1111111111111111"}, {"k3x9q0a2mz/1/2", "2222222222222222"}};
  x.media = {{"ppt/media/image1.png", "images/pptx-1.png"}};
  x.fields = fnv64("null");
  x.refused = {"macros", "macros"};
  x.parts = {"[Content_Types].xml", "ppt/presentation.xml"};
  return x;
}

TEST(Index, WrittenInItsFixedLayout) {
  const std::string want = R"({
  "version": 1,
  "deck": "k3x9q0a2mz",
  "slides": [
    {
      "part": "ppt/slides/slide1.xml",
      "file": "abcd1234.html",
      "drawn": [
        "4",
        "2"
      ],
      "members": {
        "2": [
          "k3x9q0a2mz/1/2"
        ],
        "4": [
          "k3x9q0a2mz/1/5",
          "k3x9q0a2mz/1/6"
        ]
      },
      "body": "0123456789abcdef",
      "furniture": [],
      "props": "",
      "show_props": "",
      "anims": ")" + fnv64("anims:") + R"("
    }
  ],
  "shapes": {
    "k3x9q0a2mz/1/2": "2222222222222222",
    "k3x9q0a2mz/1/5": "1111111111111111"
  },
  "media": {
    "ppt/media/image1.png": "images/pptx-1.png"
  },
  "fields": ")" + fnv64("null") + R"(",
  "refused": [
    "macros",
    "macros"
  ],
  "parts": [
    "[Content_Types].xml",
    "ppt/presentation.xml"
  ]
})";
  EXPECT_EQ(sample().to_json(), want);
  auto back = Index::read(want);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, sample());
}

TEST(Index, EmptyIndex) {
  Index x;
  EXPECT_EQ(x.to_json(),
            "{\n  \"version\": 1,\n  \"deck\": \"\",\n  \"slides\": [],\n  \"shapes\": {},\n  \"media\": {},\n"
            "  \"fields\": \"\",\n  \"refused\": [],\n  \"parts\": []\n}");
}

TEST(Index, ReadingErrors) {
  const std::string slide = R"({"part":"p","drawn":[],"furniture":[]})";
  const std::vector<std::pair<std::string, std::string>> rows = {
      {R"({"version":1,"deck":"d","slides":[{"part":"p","drawn":[]}],"shapes":{},"media":{}})",
       "missing field `furniture` at line 1 column 57"},
      {R"({"version":1,"deck":"d","slides":[],"shapes":{}})", "missing field `media` at line 1 column 48"},
      {R"({"version":1,"version":1})", "duplicate field `version` at line 1 column 22"},
      {R"([])", "invalid type: sequence, expected struct Index at line 1 column 0"},
      {R"({"version":1,"deck":"d","slides":[3],"shapes":{},"media":{}})",
       "invalid type: integer `3`, expected struct KeptSlide at line 1 column 35"},
      {R"({"version":1,"deck":5})", "invalid type: integer `5`, expected a string at line 1 column 21"},
      {R"({"version":4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 21"},
  };
  for (const auto& [text, message] : rows) {
    SCOPED_TRACE(text);
    auto r = Index::read(text);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), message);
  }
  // Optional keys default; unknown keys are passed over.
  auto r = Index::read(R"({"version":1,"deck":"d","slides":[)" + slide + R"(],"shapes":{},"media":{},"extra":[1,{}]})");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->slides[0].file, "");
  EXPECT_TRUE(r->refused.empty());
  EXPECT_TRUE(r->parts.empty());
  EXPECT_EQ(r->fields, "");
}

TEST(Index, IndexFor) {
  KeptSource src;
  src.deck = "k3x9q0a2mz";
  src.parts = {{"[Content_Types].xml", "<Types/>"}, {"ppt/slides/slide1.xml", "<p:sld/>"}};
  src.refused = {"macros"};
  src.media = {{"ppt/media/image1.png", "images/pptx-1.png"}};
  KeptSlide a, b, c;
  a.part = "ppt/slides/slide1.xml";
  a.drawn = {"2"};
  b.part = "ppt/slides/slide2.xml";
  c.part = "ppt/slides/slide3.xml";
  src.slides = {a, b, c};
  const std::string one = R"(<html><body><div data-pptx="k3x9q0a2mz/1/2">first</div></body></html>)";
  const std::string two = R"(<html><body><div data-pptx="k3x9q0a2mz/1/2">again</div><p data-pptx="k3x9q0a2mz/2/3" )"
                          R"(data-qv-anim="rise">x</p></body></html>)";
  const Index x = index_for(src, {{"s1.html", one}, {"s2.html", two}}, {"p1"}, "ffff");
  EXPECT_EQ(x.version, 1u);
  EXPECT_EQ(x.deck, "k3x9q0a2mz");
  EXPECT_EQ(x.shapes.at("k3x9q0a2mz/1/2"), fingerprints(one)[0].second);  // the first one wins
  EXPECT_EQ(x.shapes.size(), 2u);
  ASSERT_EQ(x.slides.size(), 3u);
  EXPECT_EQ(x.slides[0].file, "s1.html");
  EXPECT_EQ(x.slides[0].drawn, std::vector<std::string>{"2"});
  EXPECT_EQ(x.slides[0].body, body_fingerprint(one));
  EXPECT_EQ(x.slides[0].props, "p1");
  EXPECT_EQ(x.slides[1].anims, anim_fingerprint(two));
  EXPECT_EQ(x.slides[1].props, "");
  // A record without a written slide keeps what the importer gave it.
  EXPECT_EQ(x.slides[2].file, "");
  EXPECT_EQ(x.slides[2].body, "");
  EXPECT_EQ(x.slides[2].anims, "");
  EXPECT_EQ(x.fields, "ffff");
  EXPECT_EQ(x.refused, src.refused);
  EXPECT_EQ(x.media, src.media);
  EXPECT_EQ(x.parts, (std::vector<std::string>{"[Content_Types].xml", "ppt/slides/slide1.xml"}));
}

// Enough slides that they are fingerprinted on several threads: each record still gets its own slide's
// prints, and a shape key on many slides the print of the first.
TEST(Index, IndexForManySlidesKeepsDeckOrder) {
  KeptSource src;
  src.deck = "k3x9q0a2mz";
  std::vector<std::pair<std::string, std::string>> written;
  for (int i = 0; i < 64; ++i) {
    KeptSlide s;
    s.part = "ppt/slides/slide" + std::to_string(i + 1) + ".xml";
    src.slides.push_back(s);
    written.emplace_back("s" + std::to_string(i) + ".html",
                         "<html><body><div data-pptx=\"k3x9q0a2mz/1/2\">slide " + std::to_string(i) + "</div><p data-pptx=\"k/" +
                             std::to_string(i) + "\" data-qv-anim=\"rise\">x</p></body></html>");
  }
  const Index x = index_for(src, written, {}, "ffff");
  ASSERT_EQ(x.slides.size(), written.size());
  EXPECT_EQ(x.shapes.at("k3x9q0a2mz/1/2"), fingerprints(written[0].second)[0].second);
  EXPECT_EQ(x.shapes.size(), written.size() + 1);
  for (std::size_t i = 0; i < written.size(); ++i) {
    EXPECT_EQ(x.slides[i].file, written[i].first);
    EXPECT_EQ(x.slides[i].body, body_fingerprint(written[i].second)) << i;
    EXPECT_EQ(x.slides[i].anims, anim_fingerprint(written[i].second)) << i;
    EXPECT_EQ(x.shapes.at("k/" + std::to_string(i)), fingerprints(written[i].second)[1].second) << i;
  }
}

TEST(Index, NewDeckId) {
  const std::regex form("[a-z0-9]{10}");
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(std::regex_match(new_deck_id(), form));
  EXPECT_NE(new_deck_id(), new_deck_id());
}

TEST(WriteRels, Form) {
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  ASSERT_EQ(head.size(), 140u);
  EXPECT_EQ(write_rels({}), head + "</Relationships>");
  EXPECT_EQ(write_rels({{"rId&amp;", "t<>", "a&b\"c'", false}, {"rId2", "h", "https://x.test/", true}}),
            head + "<Relationship Id=\"rId&amp;amp;\" Type=\"t&lt;&gt;\" Target=\"a&amp;b&quot;c'\"/>"
                   "<Relationship Id=\"rId2\" Type=\"h\" Target=\"https://x.test/\" TargetMode=\"External\"/>"
                   "</Relationships>");
  // What it writes reads back as it was.
  const std::vector<Rel> rels = {{"a", "b", "c&d", true}, {"e", "", "", false}};
  EXPECT_EQ(parse_rels_checked(write_rels(rels)), rels);
}

}  // namespace
