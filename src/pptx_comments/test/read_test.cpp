// Reading classic and modern PowerPoint comment parts into one-level threads.
#include <gtest/gtest.h>

#include <map>

#include "quor/pptx_comments/read.h"

namespace {

using namespace quor::pptx_comments;

// The namespace declarations of the classic format, with the extension prefix that replies use.
const std::string kP = "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
                       "xmlns:p15=\"http://schemas.microsoft.com/office/powerpoint/2012/main\"";
const std::string kM = "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                       "xmlns:p188=\"http://schemas.microsoft.com/office/powerpoint/2018/8/main\"";

// Builds one classic comment. The text goes in unescaped, so tests can pass entities or bad bytes.
// A reply names a parent by the same author, because author is used for both. An empty parent_idx
// leaves out the extension, and an empty dt the whole attribute.
std::string classic_cm(const std::string& author, const std::string& idx, const std::string& text,
                       const std::string& parent_idx = "", const std::string& dt = "2006-08-28T17:26:44.129") {
  std::string s = "<p:cm authorId=\"" + author + "\" idx=\"" + idx + "\"" + (dt.empty() ? "" : " dt=\"" + dt + "\"") +
                  "><p:pos x=\"10\" y=\"10\"/><p:text>" + text + "</p:text>";
  if (!parent_idx.empty())
    s += "<p:extLst><p:ext uri=\"{C676402C-5697-4E1C-873F-D02D1690AC5C}\"><p15:threadingInfo timeZoneBias=\"0\">"
         "<p15:parentCm authorId=\"" + author + "\" idx=\"" + parent_idx + "\"/></p15:threadingInfo></p:ext></p:extLst>";
  return s + "</p:cm>";
}

std::string classic(const std::string& body) { return "<?xml version=\"1.0\"?>\n<p:cmLst " + kP + ">" + body + "</p:cmLst>"; }

// Author "3" is missing on purpose, so that tests can reach the unknown name.
const std::map<std::string, std::string> kAuthors = {{"1", "Ann"}, {"2", "Bob"}};

// Four cases in one part: a plain comment, a reply, a reply to that reply, and a reply whose
// parent, idx 9, does not exist.
TEST(Classic, CommentsAndReplies) {
  const auto list = read_classic(classic(classic_cm("1", "1", "  Hi &amp; &lt;there&gt;\n ") +
                                         classic_cm("1", "2", "Re", "1") + classic_cm("1", "3", "Re re", "2") +
                                         classic_cm("3", "1", "Orphan", "9")),
                                 kAuthors, 4);
  ASSERT_EQ(list.size(), 4u);
  // Entities are decoded and the blanks around the text trimmed; the time had no zone and gains a
  // "Z".
  EXPECT_EQ(list[0], (Imported{"s4-1-1", "Ann", "Hi & <there>", "2006-08-28T17:26:44.129Z", std::nullopt, false}));
  EXPECT_EQ(list[1].reply_to, "s4-1-1");
  EXPECT_EQ(list[2].reply_to, "s4-1-1");  // a reply to a reply joins the thread's first comment
  EXPECT_EQ(list[3].id, "s4-3-1");
  EXPECT_EQ(list[3].author, "Unknown");
  EXPECT_EQ(list[3].reply_to, std::nullopt);  // its parent is not in the part
}

// Pins the step limit at its exact edge, so changing kMostThreadSteps means changing the 17 and 18
// below.
TEST(Classic, LongChainsAndLoops) {
  std::string body = classic_cm("1", "0", "first");
  // Each comment answers the one before it, so comment i is i links away from comment 0.
  for (int i = 1; i <= 20; ++i) body += classic_cm("1", std::to_string(i), "r", std::to_string(i - 1));
  const auto chain = read_classic(classic(body), kAuthors, 1);
  ASSERT_EQ(chain.size(), 21u);
  // Comment 17 starts its walk at 16 and needs all 16 steps to reach 0.
  for (int i = 1; i <= 17; ++i) EXPECT_EQ(chain[i].reply_to, "s1-1-0") << i;
  // Comment 18 starts at 17 and is still at 1 when the steps run out, so it and the later ones
  // become threads of their own.
  for (int i = 18; i <= 20; ++i) EXPECT_EQ(chain[i].reply_to, std::nullopt) << i;
  // Two comments that answer each other have no first comment to find; the step limit ends the
  // walk and both lose their parent.
  const auto loop = read_classic(classic(classic_cm("1", "1", "a", "2") + classic_cm("1", "2", "b", "1")), kAuthors, 1);
  ASSERT_EQ(loop.size(), 2u);
  EXPECT_EQ(loop[0].reply_to, std::nullopt);
  EXPECT_EQ(loop[1].reply_to, std::nullopt);
}

// The marker is tried with blanks around it, with no parent, inside a reply, and with nothing
// after it.
TEST(Classic, ResolvedThreads) {
  const auto list = read_classic(classic(classic_cm("1", "1", " [Resolved]   done ") + classic_cm("2", "1", "[Resolved] me too", "") +
                                         classic_cm("1", "2", "[Resolved] still a reply", "1") + classic_cm("2", "2", "[Resolved]")),
                                 kAuthors, 2);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_TRUE(list[0].resolved);
  // The blanks before the marker and those after it are both gone.
  EXPECT_EQ(list[0].text, "done");
  EXPECT_TRUE(list[1].resolved);
  EXPECT_EQ(list[1].text, "me too");
  EXPECT_TRUE(list[2].resolved);  // by its thread
  // Inside a reply the marker is ordinary text and stays.
  EXPECT_EQ(list[2].text, "[Resolved] still a reply");
  EXPECT_TRUE(list[3].resolved);
  // A comment that holds the marker alone keeps its place in the list, with an empty text.
  EXPECT_EQ(list[3].text, "");
}

TEST(Classic, TimesAndBrokenParts) {
  const auto list = read_classic(classic(classic_cm("1", "1", "a", "", "2024-01-02T03:04:05Z") +
                                         classic_cm("1", "2", "b", "", "2024-01-02T03:04:05+02:00") +
                                         classic_cm("1", "3", "c", "", "")),
                                 kAuthors, 1);
  ASSERT_EQ(list.size(), 3u);
  // A time that names its zone comes through unchanged, whether with "Z" or with an offset.
  EXPECT_EQ(list[0].created, "2024-01-02T03:04:05Z");
  EXPECT_EQ(list[1].created, "2024-01-02T03:04:05+02:00");
  // Without a dt attribute the time is empty, and no lone "Z" is made of it.
  EXPECT_EQ(list[2].created, "");
  // Two complete comments, then a mismatched end tag.
  const auto broken =
      read_classic("<p:cmLst " + kP + ">" + classic_cm("1", "1", "a") + classic_cm("1", "2", "b") + "<p:cm authorId=\"1\" idx=\"3\"><p:text>c</p:pos>",
                   kAuthors, 1);
  // The third comment was still open when the pass ended, so just the two finished ones are kept.
  EXPECT_EQ(broken.size(), 2u);
}

// The last two rows guard the position test: their dashes, at 7 and at 1, come before position 11
// and are not taken for an offset.
TEST(Zoned, Table) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"", ""},
      {"2006-08-28T17:26:44.129", "2006-08-28T17:26:44.129Z"},
      {"2006-08-28T17:26:44Z", "2006-08-28T17:26:44Z"},
      {"2006-08-28T17:26:44+02:00", "2006-08-28T17:26:44+02:00"},
      {"2006-08-28T17:26:44-05:00", "2006-08-28T17:26:44-05:00"},
      {"2006-08-28", "2006-08-28Z"},
      {"x-y", "x-yZ"},
  };
  for (const auto& [in, want] : rows) EXPECT_EQ(zoned(in), want) << in;
}

// Puts the replies before the comment's own body. They open and close while the comment is still
// waiting for its text, so the tests show that text lands on the right one. The slide marker
// elements hold no text and should leave no trace.
std::string modern_cm(const std::string& id, const std::string& author, const std::string& paragraphs,
                      const std::string& replies = "", const std::string& status = "") {
  return "<p188:cm id=\"" + id + "\" authorId=\"" + author + "\" created=\"2024-01-02T03:04:05.678\"" +
         (status.empty() ? "" : " status=\"" + status + "\"") +
         "><pc:sldMkLst xmlns:pc=\"urn:pc\"><pc:docMk/><pc:sldMk cId=\"0\" sldId=\"256\"/></pc:sldMkLst>" +
         (replies.empty() ? "" : "<p188:replyLst>" + replies + "</p188:replyLst>") + "<p188:txBody><a:bodyPr/><a:lstStyle/>" +
         paragraphs + "</p188:txBody></p188:cm>";
}

// A reply has one paragraph and no status, so a resolved reply in a test got its state from the
// thread.
std::string modern_reply(const std::string& id, const std::string& author, const std::string& text) {
  return "<p188:reply id=\"" + id + "\" authorId=\"" + author + "\" created=\"2024-01-03T00:00:00Z\"><p188:txBody><a:bodyPr/>"
         "<a:p><a:r><a:t>" + text + "</a:t></a:r></a:p></p188:txBody></p188:reply>";
}

std::string modern(const std::string& body) { return "<p188:cmLst " + kM + ">" + body + "</p188:cmLst>"; }

// The ids keep their braces here, since authorId is looked up as written; braces come off comment
// ids alone.
const std::map<std::string, std::string> kModernAuthors = {{"{A-1}", "Ann"}, {"{B-2}", "Bob"}};

// Both replies end before their comment does, yet the list must give the comment first, then its
// replies in their own order.
TEST(Modern, ThreadsInOrder) {
  const auto list = read_modern(
      modern(modern_cm("{C1}", "{A-1}", "<a:p><a:r><a:t>First</a:t></a:r></a:p><a:p><a:r><a:t>Second</a:t></a:r></a:p><a:p/><a:p></a:p>",
                       modern_reply("{R1}", "{B-2}", "Reply &amp; more") + modern_reply("{R2}", "{Z}", "Again"), "RESOLVED") +
             modern_cm("{{C2}}", "{B-2}", "<a:p><a:r><a:t>Open</a:t></a:r></a:p>", "", "active")),
      kModernAuthors, 3);
  ASSERT_EQ(list.size(), 4u);
  // The two empty paragraphs at the end add nothing: the self-closing one has no end tag, the
  // other finds a line break already there, and trimming removes that break. The status in
  // capitals still counts as resolved.
  EXPECT_EQ(list[0], (Imported{"s3-C1", "Ann", "First\nSecond", "2024-01-02T03:04:05.678Z", std::nullopt, true}));
  EXPECT_EQ(list[1], (Imported{"s3-R1", "Bob", "Reply & more", "2024-01-03T00:00:00Z", "s3-C1", true}));
  EXPECT_EQ(list[2].author, "Unknown");
  EXPECT_EQ(list[2].reply_to, "s3-C1");
  // The reply has no status of its own; this is the state of the first comment.
  EXPECT_TRUE(list[2].resolved);
  // Doubled braces come off as well.
  EXPECT_EQ(list[3].id, "s3-C2");
  EXPECT_FALSE(list[3].resolved);
}

// The empty comment stands just before a full one with a reply, where a leftover on the stack
// would do harm.
TEST(Modern, OddShapes) {
  // A reply outside any comment stands alone; an empty comment element holds nothing and adopts nothing.
  const auto list = read_modern(modern(modern_reply("{R0}", "{A-1}", "alone") + "<p188:cm id=\"{E}\" authorId=\"{A-1}\"/>" +
                                       modern_cm("{C1}", "{A-1}", "<a:p><a:r><a:t>x</a:t></a:r></a:p>",
                                                 modern_reply("{R1}", "{B-2}", "y"))),
                                kModernAuthors, 1);
  // The empty element gives no comment: what remains is the lone reply, the full comment and its
  // reply.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].id, "s1-R0");
  EXPECT_EQ(list[0].reply_to, std::nullopt);
  EXPECT_EQ(list[1].id, "s1-C1");
  // Had the empty element gone on the stack, it would be at the front and this reply would answer
  // "s1-E".
  EXPECT_EQ(list[2].reply_to, "s1-C1");
}

// One reader takes both element names.
TEST(Authors, BothFormats) {
  const auto a = read_authors("<p:cmAuthorLst " + kP + "><p:cmAuthor id=\"0\" name=\"Ann &amp; Co\" initials=\"A\"/>"
                              "<p:cmAuthor id=\"1\"/><p:cmAuthor id=\"0\" name=\"Later\"/></p:cmAuthorLst>");
  // Id 1 has no name and is left out; for id 0 the later entry replaces "Ann & Co".
  EXPECT_EQ(a, (std::map<std::string, std::string>{{"0", "Later"}}));
  // The unfinished tag at the end stops the pass, and the authors read before it stay.
  const auto m = read_authors("<p188:authorLst " + kM + "><p188:author id=\"{A}\" name=\"Ann\"/><p188:author id=\"{B}\" "
                              "name=\"Bob\"/><broken");
  EXPECT_EQ(m, (std::map<std::string, std::string>{{"{A}", "Ann"}, {"{B}", "Bob"}}));
}

// The names are given modern first, then one that does not exist, then classic, so the result
// shows that the given order counts and that gaps are passed over.
TEST(ReadForSlide, PartsInTheOrderGiven) {
  const std::map<std::string, std::string> package = {
      {"ppt/commentAuthors.xml", "<p:cmAuthorLst " + kP + "><p:cmAuthor id=\"1\" name=\"Ann\"/></p:cmAuthorLst>"},
      {"ppt/comments/comment1.xml", classic(classic_cm("1", "1", "classic"))},
      {"ppt/comments/modernComment_100_0.xml", modern(modern_cm("{C}", "{A}", "<a:p><a:r><a:t>modern</a:t></a:r></a:p>"))},
  };
  // Stands in for a package: an unknown name gives no value, which is how read_for_slide learns
  // that a part is missing.
  const PartReader reader = [&](std::string_view name) -> std::optional<std::string> {
    const auto it = package.find(std::string(name));
    if (it == package.end()) return std::nullopt;
    return it->second;
  };
  const auto list = read_for_slide(reader, {"ppt/comments/modernComment_100_0.xml", "ppt/comments/missing.xml",
                                            "ppt/comments/comment1.xml"},
                                   2);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].text, "modern");
  EXPECT_EQ(list[0].author, "Unknown");  // no ppt/authors.xml
  EXPECT_EQ(list[1].text, "classic");
  // The classic part is matched with the classic authors part, although the modern part read
  // before it found none.
  EXPECT_EQ(list[1].author, "Ann");
  EXPECT_EQ(list[1].id, "s2-1-1");
  // Bytes that are not UTF-8 read with replacements.
  const std::map<std::string, std::string> bad = {{"ppt/comments/c.xml", classic(classic_cm("1", "1", "a\xFF" "b"))}};
  // This reader answers each name with the same bytes, the authors part included. Those bytes hold
  // no author elements, so the author map is simply empty.
  const auto replaced = read_for_slide([&](std::string_view) -> std::optional<std::string> { return bad.begin()->second; },
                                       {"ppt/comments/c.xml"}, 1);
  ASSERT_EQ(replaced.size(), 1u);
  // The byte FF becomes U+FFFD, three bytes in UTF-8. The literal is split because "b" is a hex
  // digit and would otherwise be read as part of the escape.
  EXPECT_EQ(replaced[0].text, "a\xEF\xBF\xBD" "b");
}

}  // namespace
