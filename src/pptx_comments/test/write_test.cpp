// Classic comments written into a package: numbering across slides, threads, times, escaping, and the
// refusals of packages the writer cannot extend.
#include <gtest/gtest.h>

#include "../../pptx_keep/test/package_fixture.h"
#include "quor/pptx_comments/read.h"
#include "quor/pptx_comments/write.h"

namespace {

namespace pc = quor::pptx_comments;

// Short form for test comments; the defaults give an open first comment with a valid UTC time.
pc::Out c(std::string id, std::string author, std::string text, std::optional<std::string> reply = {},
          bool resolved = false, std::string created = "2024-05-01T12:00:00Z") {
  return pc::Out{std::move(id), std::move(author), std::move(text), std::move(created), resolved, std::move(reply)};
}

// Adds slides 2 and 3 to the base package, each with a relationships part, because the writer
// leaves out the comments of a slide that has none.
quor::pptx_keep::PartMap three_slides() {
  auto p = pkgfix::base();
  for (const char* n : {"2", "3"}) {
    p[std::string("ppt/slides/slide") + n + ".xml"] = pkgfix::slide("");
    p[std::string("ppt/slides/_rels/slide") + n + ".xml.rels"] = pkgfix::rels("");
  }
  return p;
}

TEST(CommentWrite, NumbersAuthorsAcrossSlidesAndThreadsReplies) {
  // The place in the outer list is the slide number less one: slide 2 has no comments, and the
  // fourth list has no slide to go to.
  const pc::BySlide in = {
      {c("a", "Ann Bee Cee", "first", {}, true), c("b", "ann bee", "reply", "a", true)},
      {},
      {c("d", "Ann Bee Cee", "third <&>\r", "missing"), c("e", "Zoë", "x", "d"), c("f", "", "y")},
      {c("g", "Ann Bee Cee", "no slide 4 here")},
  };
  const std::string before = pkgfix::zip_of(three_slides());
  auto out = pc::write(before, in);
  ASSERT_TRUE(out) << out.error();
  auto parts = quor::pptx_keep::read_parts(*out);
  ASSERT_TRUE(parts) << parts.error();
  const std::string authors = (*parts)["ppt/commentAuthors.xml"];
  // Ann's lastIdx is 3: one comment on slide 1, one on slide 3, and the one for the absent slide
  // 4, which is numbered although it is not written.
  EXPECT_NE(authors.find(R"(<p:cmAuthor id="0" name="Ann Bee Cee" initials="AB" lastIdx="3" clrIdx="0"/>)"), std::string::npos) << authors;
  // Names are compared exactly, so the lower-case spelling is an author of its own, with the same
  // initials.
  EXPECT_NE(authors.find(R"(<p:cmAuthor id="1" name="ann bee" initials="AB" lastIdx="1" clrIdx="1"/>)"), std::string::npos);
  EXPECT_NE(authors.find(R"(name="Zoë" initials="Z")"), std::string::npos);
  // An empty name has no initials, and "?" takes their place.
  EXPECT_NE(authors.find(R"(name="" initials="?")"), std::string::npos);
  const std::string one = (*parts)["ppt/comments/comment1.xml"];
  // The resolved state travels as a text prefix, and the time gets its three digits of
  // milliseconds.
  EXPECT_NE(one.find(R"(<p:cm authorId="0" dt="2024-05-01T12:00:00.000" idx="1"><p:pos x="10" y="10"/><p:text>[Resolved] first</p:text></p:cm>)"), std::string::npos) << one;
  // The reply was marked resolved too, but carries no prefix; just the first comment of a thread
  // does.
  EXPECT_NE(one.find(R"(<p:text>reply</p:text><p:extLst><p:ext uri="{C676402C-5697-4E1C-873F-D02D1690AC5C}"><p15:threadingInfo xmlns:p15="http://schemas.microsoft.com/office/powerpoint/2012/main" timeZoneBias="0"><p15:parentCm authorId="0" idx="1"/>)"), std::string::npos);
  const std::string three = (*parts)["ppt/comments/comment3.xml"];
  // The idx is 2 because numbering runs on from slide 1. The carriage return is dropped, and as
  // the parent "missing" is not on this slide, no threading follows the text.
  EXPECT_NE(three.find(R"(idx="2"><p:pos x="10" y="10"/><p:text>third &lt;&amp;&gt;</p:text></p:cm>)"), std::string::npos) << three;
  // The third comment of the slide: 24 * 2 + 10 = 58.
  EXPECT_NE(three.find(R"(<p:pos x="58" y="10"/>)"), std::string::npos);
  // Neither an empty list nor a slide that does not exist may leave a part behind.
  EXPECT_EQ(parts->count("ppt/comments/comment2.xml") + parts->count("ppt/comments/comment4.xml"), 0u);
  EXPECT_NE((*parts)["ppt/slides/_rels/slide3.xml.rels"].find(R"(Target="../comments/comment3.xml")"), std::string::npos);
  EXPECT_NE((*parts)["ppt/_rels/presentation.xml.rels"].find(R"(Id="rIdQuorAuthors")"), std::string::npos);
  EXPECT_NE((*parts)["[Content_Types].xml"].find("/ppt/comments/comment3.xml"), std::string::npos);

  // Our own reader takes the threads back as they were written.
  auto reader = [&](std::string_view name) -> std::optional<std::string> {
    auto it = parts->find(std::string(name));
    if (it == parts->end()) return std::nullopt;
    return it->second;
  };
  auto back = pc::read_for_slide(reader, {"ppt/comments/comment1.xml"}, 1);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_TRUE(back[0].resolved);
  EXPECT_EQ(back[0].text, "first");
  // The ids are made anew from slide, author and idx, so the test compares the link between the
  // two and not the "a" it was given.
  EXPECT_EQ(back[1].reply_to, back[0].id);
}

TEST(CommentWrite, LeavesPackagesAloneOrRefusesThem) {
  const std::string sound = pkgfix::zip_of(three_slides());
  // With no comments at all the bytes come back identical, not merely equivalent.
  EXPECT_EQ(*pc::write(sound, {{}, {}}), sound);
  auto without = [](const char* name) {
    auto p = three_slides();
    p.erase(name);
    return pkgfix::zip_of(p);
  };
  // The package already has an authors part. The writer adds its own beside it, and the refusal
  // comes when the package is written, hence the "zip: " prefix.
  auto with_authors = three_slides();
  with_authors["ppt/commentAuthors.xml"] = "<x/>";
  // The closing tag that insert_before looks for is absent.
  auto no_end = three_slides();
  no_end["ppt/slides/_rels/slide1.xml.rels"] = "<Relationships>";
  struct Row {
    std::string data;
    std::string want_prefix;
  } rows[] = {
      {without("[Content_Types].xml"), "The .pptx has no content types part"},
      {without("ppt/_rels/presentation.xml.rels"), "The .pptx has no presentation relationships part"},
      {pkgfix::zip_of(with_authors), "zip: "},
      {pkgfix::zip_of(no_end), "A part has no </Relationships>"},
      {"PK not really", "Not a readable .pptx: "},
  };
  for (const Row& r : rows) {
    auto out = pc::write(r.data, {{c("a", "A", "t")}});
    ASSERT_FALSE(out) << r.want_prefix;
    EXPECT_TRUE(out.error().starts_with(r.want_prefix)) << out.error();
  }
}

// Offsets are taken off to reach UTC. In the third row, 00:10 on March 1 less 30 minutes falls on
// February 29, as 2024 is a leap year. A time without a zone, an impossible date and an empty text
// all give the fixed fallback time.
TEST(CommentTime, IsUtcWithMillisecondsCut) {
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"2024-05-01T12:00:00.123456+02:00", "2024-05-01T10:00:00.123"},
      {"2024-01-01T00:30:00-01:00", "2024-01-01T01:30:00.000"},
      {"2024-03-01T00:10:00.9+00:30", "2024-02-29T23:40:00.900"},
      {"2024-05-01T12:00:00", "2000-01-01T00:00:00.000"},
      {"2023-02-29T12:00:00Z", "2000-01-01T00:00:00.000"},
      {"", "2000-01-01T00:00:00.000"},
  };
  for (const auto& [in, want] : rows) EXPECT_EQ(pc::comment_time(in), want) << in;
}

// The sharp s grows to "SS" when upper-cased and so fills both places, leaving none for "x". The
// no-break space separates words like any other blank.
TEST(CommentInitials, TakeTwoUpperCasedFirstLetters) {
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"ann bee cee", "AB"}, {"Ann", "A"}, {"  ", ""}, {"", ""}, {"ßen x", "SS"}, {"élodie\u00a0rousseau", "ÉR"}};
  for (const auto& [in, want] : rows) EXPECT_EQ(pc::initials(in), want) << in;
}

// Each row looks for a piece of the message, so the wording of these errors is part of what is
// tested.
TEST(CommentArgs, ReadStrictly) {
  const std::pair<std::string_view, std::string_view> bad[] = {
      {R"([[{"id":"a","id":"b","author":"x","text":"t","created":""}]])", "duplicate field `id`"},
      {R"([[{"id":"a","author":"x","text":"t","created":"","resolved":null}]])", "invalid type: null, expected a boolean"},
      {R"([[{"id":"a","author":"x","text":"t"}]])", "missing field `created`"},
      {R"([{"id":"a"}])", "expected a sequence"},
  };
  for (const auto& [text, want] : bad) {
    auto r = pc::read_by_slide(text);
    ASSERT_FALSE(r) << text;
    EXPECT_NE(r.error().find(want), std::string::npos) << r.error();
  }
  // An unknown field is skipped, a null reply_to means no parent, and a missing resolved reads as
  // false.
  auto ok = pc::read_by_slide(R"([[{"id":"a","author":"x","text":"t","created":"c","reply_to":null,"other":[1]}],[]])");
  ASSERT_TRUE(ok) << ok.error();
  ASSERT_EQ(ok->size(), 2u);
  EXPECT_FALSE((*ok)[0][0].reply_to);
  EXPECT_FALSE((*ok)[0][0].resolved);
}

}  // namespace
