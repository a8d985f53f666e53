// The strict part readers: unescaping, well-formedness, content types, relationship parts, collapsing.
#include <gtest/gtest.h>

#include "quor/pptx_keep/parts.h"

namespace {

using namespace quor::pptx_keep;

TEST(UnescapeStrict, Table) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> rows = {
      {"plain", "plain"},
      {"a &amp;amp; b", "a &amp; b"},
      {"&lt;&gt;&amp;&quot;&apos;", "<>&\"'"},
      {"&#x41;", "A"},
      {"&#X41;", "A"},
      {"&#65;", "A"},
      {"&#+65;", "A"},
      {"&#x+41;", "A"},
      {"&#x1F600;", "\xF0\x9F\x98\x80"},
      {"&nbsp;", std::nullopt},
      {"&#;", std::nullopt},
      {"&#x;", std::nullopt},
      {"&#-65;", std::nullopt},
      {"&#xD800;", std::nullopt},
      {"&#x110000;", std::nullopt},
      {"&#4294967296;", std::nullopt},  // past 32 bits
      {"&;", std::nullopt},
      {"AT&T", std::nullopt},
      {"&#++65;", std::nullopt},
      {"\xC3\x28", std::nullopt},  // not UTF-8
  };
  for (const auto& [in, want] : rows) {
    SCOPED_TRACE(in);
    EXPECT_EQ(unescape_strict(in), want);
  }
}

TEST(WellFormed, Table) {
  const std::vector<std::pair<std::string, bool>> rows = {
      {"<a/>", true},
      {"<?xml version=\"1.0\"?>\n<!-- c --> <a><b/></a> <!-- after -->\n", true},
      {"<?pi x?><a/><?pi y?>", true},
      {"text before <a/> and after", true},
      {"<!DOCTYPE a><a/>", false},
      {"<a/><b/>", false},
      {"<a>", false},
      {"<a></b>", false},
      {"</a>", false},
      {"<a x='1' x='2'/>", false},
      {"", false},
      {"just text", false},
  };
  for (const auto& [in, want] : rows) {
    SCOPED_TRACE(in);
    EXPECT_EQ(well_formed(in), want);
  }
}

TEST(IsXml, ByNameOrType) {
  EXPECT_TRUE(is_xml("ppt/slides/slide1.XML", ""));
  EXPECT_TRUE(is_xml("ppt/_rels/presentation.xml.rels", ""));
  EXPECT_TRUE(is_xml("customXml/item1", "application/xml"));
  EXPECT_TRUE(is_xml("a.bin", "text/XML"));
  EXPECT_TRUE(is_xml("a.bin", "application/vnd.x+xml"));
  EXPECT_FALSE(is_xml("ppt/media/image1.png", "image/png"));
}

constexpr const char* kTypes = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
  <Default Extension="PNG" ContentType="image/png"/>
  <Default Extension="readme" ContentType="text/plain"/>
  <Default Extension="xml" ContentType="application/xml"/>
  <Override PartName="/PPT/Slides/Slide1.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.slide+xml"/>
  <Override PartName="/ppt/a.xml"/>
  <Override PartName="//ppt/b.xml" ContentType="first"/>
  <Override PartName="/ppt/b.xml" ContentType="Second &amp; Last"/>
</Types>)";

TEST(ContentTypes, ReadsDefaultsAndOverrides) {
  const auto t = content_types(kTypes);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->overrides.at("ppt/slides/slide1.xml"),
            "application/vnd.openxmlformats-officedocument.presentationml.slide+xml");
  EXPECT_FALSE(t->overrides.count("ppt/a.xml"));  // no ContentType: skipped
  EXPECT_EQ(t->overrides.at("ppt/b.xml"), "Second & Last");  // the later entry wins
  EXPECT_EQ(t->defaults.at("png"), "image/png");
  EXPECT_EQ(t->type_of("ppt/media/image1.PNG"), "image/png");
  EXPECT_EQ(t->type_of("README"), "text/plain");
  EXPECT_EQ(t->type_of("ppt/slides/slide1.xml"),
            "application/vnd.openxmlformats-officedocument.presentationml.slide+xml");
  EXPECT_EQ(t->type_of("ppt/x.bin"), std::nullopt);
}

TEST(ContentTypes, OneBadValueMakesTheWholeTableUnreadable) {
  EXPECT_FALSE(content_types(R"(<Types><Default Extension="png" ContentType="image/png"/><Foo x="&bogus;"/></Types>)"));
  EXPECT_FALSE(content_types("<Types><Default Extension='a' ContentType='b'/>"));
  EXPECT_TRUE(content_types("<t:Types xmlns:t='x'><t:Default Extension='a' ContentType='b'/></t:Types>")->defaults.count("a"));
}

TEST(ParseRels, ReadsRelationshipsInOrder) {
  const auto rels = parse_rels_checked(R"(<?xml version="1.0"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
  <Relationship Id="rId2" Type="http://x/slide" Target="slides/slide1.xml"/>
  <Relationship Id="rId1" Type="http://x/hyperlink" Target="https://a.test/?a=1&amp;b=2" TargetMode=" EXTERNAL "/>
  <Relationship Id="rId3" Type="t"/>
</Relationships>)");
  ASSERT_TRUE(rels);
  ASSERT_EQ(rels->size(), 3u);
  EXPECT_EQ((*rels)[0], (Rel{"rId2", "http://x/slide", "slides/slide1.xml", false}));
  EXPECT_EQ((*rels)[1], (Rel{"rId1", "http://x/hyperlink", "https://a.test/?a=1&b=2", true}));
  EXPECT_EQ((*rels)[2], (Rel{"rId3", "t", "", false}));
}

TEST(ParseRels, UnreadableParts) {
  const std::vector<std::string> rows = {
      R"(<Relationships><Relationship Id="a" xml:lang="en" Target="x"/></Relationships>)",
      R"(<Relationships><Relationship Id="a" Id="b"/></Relationships>)",
      R"(<Relationships><Relationship xmlns:r="x" Id="a"/></Relationships>)",
      R"(<Relationships><Relationship Id="a" Target="&bogus;"/></Relationships>)",
      R"(<Relationships><Relationship Id="a"/>)",
      R"(<!DOCTYPE x><Relationships/>)",
  };
  for (const auto& text : rows) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_rels_checked(text));
  }
  // Other elements are not examined.
  EXPECT_TRUE(parse_rels_checked(R"(<Relationships><Other xml:lang="en"/></Relationships>)"));
}

TEST(Collapse, UnicodeWhiteSpace) {
  EXPECT_EQ(collapse("  a\n\t b  "), "a b");
  EXPECT_EQ(collapse(" \xC2\xA0 "), "");
  EXPECT_EQ(collapse("x\xE3\x80\x80y"), "x y");
}

TEST(PresentationType, MacroEnabledBecomesPlain) {
  EXPECT_EQ(presentation_type("application/vnd.ms-powerpoint.presentation.macroEnabled.main+xml"),
            std::string(kPresentationMainType));
  EXPECT_EQ(presentation_type("application/vnd.openxmlformats-officedocument.presentationml.slideshow.main+xml"),
            "application/vnd.openxmlformats-officedocument.presentationml.slideshow.main+xml");
  EXPECT_EQ(presentation_type(std::nullopt), std::nullopt);
}

}  // namespace
