// The slide XML scanning helpers and the part-reference helpers.
#include <gtest/gtest.h>

#include <limits>

#include "quor/pptx_keep_write/refs.h"
#include "quor/pptx_keep_write/scan.h"

namespace {

using namespace quor::pptx_keep_write;

// These two characters enclose a mark inside a shape's name. The tests for marks and strip_marks
// build their inputs from them.
const std::string kOpen = "\xEE\x80\x86";
const std::string kClose = "\xEE\x80\x87";

// A span is half open: end is the offset just past the last character, so "<p:bg/>" at the start
// of a text is {0, 7}.
std::string cut(std::string_view text, Span s) { return std::string(text.substr(s.start, s.end - s.start)); }

TEST(FindElement, NamesAndSpans) {
  // The first element's name merely begins with the wanted one, so a plain prefix search would
  // stop at the wrong place.
  const std::string t = "<p:spTreeX/><p:spTree><p:sp/></p:spTree>";
  auto s = find_element(t, "p:spTree");
  ASSERT_TRUE(s);
  EXPECT_EQ(cut(t, *s), "<p:spTree><p:sp/></p:spTree>");
  const std::string bg = "<p:bg/>";
  EXPECT_EQ(find_element(bg, "p:bg"), (Span{0, 7}));
  // element_end gives no answer for a self-closing tag, as there is no end tag to find, whereas
  // find_element returns the tag itself as the span.
  EXPECT_EQ(element_end(bg, 0), std::nullopt);
  // A ">" inside an attribute value does not end the tag.
  const std::string gt = "<r><p:sp name=\"a > b\"/></r>";
  EXPECT_EQ(cut(gt, *find_element(gt, "p:sp")), "<p:sp name=\"a > b\"/>");
  // A tag that breaks off, an element that is never closed and a name that does not occur all give
  // no span.
  EXPECT_FALSE(find_element("<p:sp", "p:sp"));
  EXPECT_FALSE(find_element("<p:sp><a>", "p:sp"));
  EXPECT_FALSE(find_element("<a/>", "p:sp"));
}

// The result is the offset where the end tag begins, not the one after it. In "<a><b/></a>" the
// start tag takes 0 to 2 and the child 3 to 6, which gives 7.
TEST(ElementEnd, Table) {
  EXPECT_EQ(element_end("<a><b/></a>", 0), 7u);
  EXPECT_EQ(element_end("<a></b>", 0), std::nullopt);
  EXPECT_EQ(element_end("<a><b></b>", 0), std::nullopt);
  // The second argument is where the start tag stands, and the result still counts from the start
  // of the text: one character, three for the tag, one of text and eight of comment make 13.
  EXPECT_EQ(element_end("x<a>t<!--c--></a>", 1), 13u);
  EXPECT_EQ(element_end("</a>", 0), std::nullopt);
}

// White space, text and comments between the children yield no spans, and the nested p:txBody is
// not listed because only direct children count.
TEST(Children, SpansStartAtEachChild) {
  const std::string t = "<p:spTree>\n  <p:nvGrpSpPr/>\n  <!-- c -->\n  <p:sp><p:txBody/></p:sp>\n  text\n</p:spTree>";
  const auto kids = children(t, 0);
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_EQ(cut(t, kids[0]), "<p:nvGrpSpPr/>");
  EXPECT_EQ(cut(t, kids[1]), "<p:sp><p:txBody/></p:sp>");
  EXPECT_TRUE(children("<a/>", 0).empty());
  EXPECT_TRUE(children("<a><b/>", 0).empty());
}

// Children read before the element turns out not to end, or not to read, are no answer either.
TEST(Children, NoneUnlessTheWholeElementReads) {
  // In order: a missing end tag, a crossed one, an attribute value left open, two offsets that do
  // not stand on a start tag, and a document type inside the element.
  for (const std::string_view t : {"<a><b/><c/>", "<a><b/><c></d></a>", "<a><b/><c x=\"1></c></a>", "x<a><b/></a>",
                                   "<!--c--><a><b/></a>", "<a><b/><!DOCTYPE a></a>"})
    EXPECT_TRUE(children(t, 0).empty()) << t;
  // Reading stops at the element's own end tag, so the broken markup behind it does no harm to the
  // answer.
  const std::string after = "<a><b/></a><c></d>";
  ASSERT_EQ(children(after, 0).size(), 1u);
  EXPECT_EQ(cut(after, children(after, 0)[0]), "<b/>");
  // The text is 11 characters long, so offset 12 lies past its end and has to give an empty list.
  EXPECT_TRUE(children("<a><b/></a>", 12).empty());
}

// The prefix is ignored but the local name must match in full, so p:cNvPrX is passed over. Nested
// elements are found too, in document order.
TEST(Tags, ByLocalName) {
  const std::string t =
      "<p:pic><p:nvPicPr><p:cNvPr id=\"4\" name=\"P\"/></p:nvPicPr></p:pic>"
      "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"5\" name=\"G\"></p:cNvPr></p:nvGrpSpPr><p:sp><p:nvSpPr>"
      "<p:cNvPr id=\"6\" name=\"S\"/></p:nvSpPr></p:sp></p:grpSp><p:cNvPrX id=\"9\"/>";
  const auto found = tags(t, "cNvPr");
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0], "<p:cNvPr id=\"4\" name=\"P\"/>");
  // For an element with a separate end tag, only the start tag is returned.
  EXPECT_EQ(found[1], "<p:cNvPr id=\"5\" name=\"G\">");
  EXPECT_EQ(cnvpr_ids(t), (std::vector<std::uint64_t>{4, 5, 6}));
}

// Leading "<" characters are skipped, the name stops at a space, "/" or ">", and the part after
// the last colon is kept. An end tag gives an empty name, so it cannot be taken for an element's
// start.
TEST(Local, Names) {
  EXPECT_EQ(local("<p:sp>"), "sp");
  EXPECT_EQ(local("a:b:c d"), "c");
  EXPECT_EQ(local("</p:sp>"), "");
  EXPECT_EQ(local("<<x/>"), "x");
  EXPECT_EQ(local("plain"), "plain");
}

TEST(AttrOf, Table) {
  // Entities are decoded once: "&amp;lt;" turns into "&lt;" and is not decoded again to "<".
  EXPECT_EQ(attr_of("<a x='1&amp;lt;2'>", "x"), "1&lt;2");
  // Numeric character references are left as written; the named ones in the later row are decoded.
  EXPECT_EQ(attr_of("<a x=\"&#65;\">", "x"), "&#65;");
  // The name has to follow a space directly, so neither a line break before it nor a prefix such
  // as "r:" gives a match.
  EXPECT_EQ(attr_of("<a\nx=\"1\">", "x"), std::nullopt);
  EXPECT_EQ(attr_of("<a r:id=\"1\">", "id"), std::nullopt);
  EXPECT_EQ(attr_of("<a x=\"1>", "x"), std::nullopt);
  EXPECT_EQ(attr_of("<a y='2' x=\"&quot;&apos;&gt;\">", "x"), "\"'>");
  EXPECT_EQ(attr_of("<a x='q' x=\"d\">", "x"), "d");  // double quotes are looked for first
}

// The apostrophe stays as it is, which is valid inside a value in double quotes.
TEST(Escape, FourCharacters) { EXPECT_EQ(escape("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d&quot;e'f"); }

// A target with leading slashes counts from the package root, any other from the folder of the
// part that holds the reference. A part without a folder resolves next to itself.
TEST(Resolve, FromRootOrFolder) {
  EXPECT_EQ(resolve("ppt/slides/slide2.xml", "//ppt/media/image1.png"), "ppt/media/image1.png");
  EXPECT_EQ(resolve("ppt/slides/slide2.xml", "../media/image1.png"), "ppt/media/image1.png");
  EXPECT_EQ(resolve("ppt/slides/slide2.xml", "./slide3.xml"), "ppt/slides/slide3.xml");
  EXPECT_EQ(resolve("a.xml", "b.xml"), "b.xml");
}

TEST(Marks, ClosedOnly) {
  const std::string t = "Title" + kOpen + "k/1/2#0" + kClose + " more " + kOpen + "k/1/3#1";
  // The second mark is never closed, so it is not reported.
  const auto m = marks(t);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0], "k/1/2#0");
  // A mark runs from its opening character to the next closing one, so a second opening character
  // in between becomes part of the text.
  EXPECT_EQ(marks(kOpen + "a" + kOpen + "b" + kClose)[0], "a" + kOpen + "b");
}

// A leading plus is accepted, but spaces, a minus, hex and an empty text are not. The largest
// 64-bit number still passes and one more is refused instead of wrapping.
TEST(ShapeId, Strict) {
  EXPECT_EQ(shape_id("+7"), 7u);
  EXPECT_EQ(shape_id("18446744073709551615"), std::numeric_limits<std::uint64_t>::max());
  for (const char* bad : {"-7", "7 ", "", "+", "18446744073709551616", "0x1", " 7"}) EXPECT_EQ(shape_id(bad), std::nullopt) << bad;
  // Tags whose id is missing or unreadable are left out without failing the rest, so seven tags
  // give just 7 and 8.
  EXPECT_EQ(cnvpr_ids("<p:cNvPr id=\"+7\"/><p:cNvPr id=\"-7\"/><p:cNvPr id=\"7 \"/><p:cNvPr id=\"\"/>"
                      "<p:cNvPr id=\"18446744073709551616\"/><p:cNvPr name=\"x\"/><p:cNvPr id=\"8\"/>"),
            (std::vector<std::uint64_t>{7, 8}));
}

TEST(RenumberIds, FirstIdThenCounter) {
  const std::string group =
      "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"3\" name=\"G\"/></p:nvGrpSpPr>"
      "<p:sp><p:nvSpPr><p:cNvPr id=\"4\" name=\"A\"/></p:nvSpPr></p:sp>"
      "<p:sp><p:nvSpPr><p:cNvPr name=\"B\" id=\"5\"/></p:nvSpPr></p:sp><a:cNvPr id=\"6\"/></p:grpSp>";
  // The first p:cNvPr takes the given 12, the next two take 40 and 41, and the counter is left at
  // 42, the next unused id. The a:cNvPr keeps its 6 because its prefix differs.
  std::uint64_t counter = 40;
  const auto a = renumber_ids(group, 12, counter);
  ASSERT_TRUE(a);
  EXPECT_EQ(cnvpr_ids(*a), (std::vector<std::uint64_t>{12, 40, 41, 6}));
  EXPECT_EQ(counter, 42u);
  counter = 40;
  EXPECT_EQ(cnvpr_ids(*renumber_ids(group, std::nullopt, counter)), (std::vector<std::uint64_t>{40, 41, 42, 6}));
  EXPECT_EQ(counter, 43u);
  // Everything but the ids stays as it was.
  std::string expect = group;
  // The search texts include the quotes, so each replacement hits a complete id value.
  for (auto [from, to] : {std::pair{"\"3\"", "\"40\""}, {"\"4\"", "\"41\""}, {"\"5\"", "\"42\""}})
    expect.replace(expect.find(from), std::string(from).size(), to);
  counter = 40;
  EXPECT_EQ(*renumber_ids(group, std::nullopt, counter), expect);
}

// A crafted file whose shapes use the last 64-bit id must not make the counter wrap to ids in use.
TEST(RenumberIds, NeverWraps) {
  const auto max = std::numeric_limits<std::uint64_t>::max();
  // New ids begin at 2 even if nothing or only a lower id is in use; otherwise they follow the
  // largest one, so {3, 9, 4} gives 10.
  EXPECT_EQ(next_shape_id({}), 2u);
  EXPECT_EQ(next_shape_id({0}), 2u);
  EXPECT_EQ(next_shape_id({3, 9, 4}), 10u);
  EXPECT_EQ(next_shape_id({5, max}), std::nullopt);
  std::uint64_t counter = max - 1;
  const std::string two = "<p:cNvPr id=\"1\"/><p:cNvPr id=\"2\"/>";
  // The first tag could take max - 1, but the second would need max and then push the counter past
  // the last number, so the whole call is refused.
  EXPECT_EQ(renumber_ids(two, std::nullopt, counter), std::nullopt);
  EXPECT_EQ(counter, max - 1);  // untouched by a refusal
  // A single tag still fits: it takes max - 1 and leaves the counter at max.
  EXPECT_EQ(renumber_ids("<p:cNvPr id=\"1\"/>", std::nullopt, counter), "<p:cNvPr id=\"18446744073709551614\"/>");
  EXPECT_EQ(counter, max);
  // A given first id needs no counter.
  EXPECT_EQ(renumber_ids("<p:cNvPr id=\"1\"/>", 7, counter), "<p:cNvPr id=\"7\"/>");
}

// An spid on any element is replaced, not just on p:spTgt. One id without an entry refuses the
// whole tree, since a half-mapped one would point at wrong shapes: with {3, 12} alone, spid 5 has
// no target.
TEST(RemapSpids, AllOrNothing) {
  const std::string tree = "<p:par><p:spTgt spid=\"3\"/><p:spTgt spid=\"5\"><p:txEl/></p:spTgt><x spid=\"3\"/></p:par>";
  EXPECT_EQ(remap_spids(tree, {{3, 12}}), std::nullopt);
  EXPECT_EQ(remap_spids(tree, {{3, 12}, {5, 40}}),
            "<p:par><p:spTgt spid=\"12\"/><p:spTgt spid=\"40\"><p:txEl/></p:spTgt><x spid=\"12\"/></p:par>");
  EXPECT_EQ(remap_spids("<a spid=\"x\"/>", {{3, 12}}), std::nullopt);
  EXPECT_EQ(remap_spids("<a spid=\"3/>", {{3, 12}}), std::nullopt);
  // With no spid in the text there is nothing to look up, so even an empty map succeeds.
  EXPECT_EQ(remap_spids("<a/>", {}), "<a/>");
}

// Shared leading folders are dropped, and each remaining folder of the first part adds one "../".
// From ppt/slides to docProps nothing is shared, hence two.
TEST(Relative, Paths) {
  EXPECT_EQ(relative("ppt/slides/slide1.xml", "ppt/media/image2.png"), "../media/image2.png");
  EXPECT_EQ(relative("ppt/slides/slide1.xml", "ppt/slides/slide2.xml"), "slide2.xml");
  EXPECT_EQ(relative("ppt/presentation.xml", "ppt/slides/slide1.xml"), "slides/slide1.xml");
  EXPECT_EQ(relative("ppt/slides/slide1.xml", "docProps/core.xml"), "../../docProps/core.xml");
  EXPECT_EQ(relative("ppt/slides/slide1.xml", "ppt/slides/slide1.xml"), "slide1.xml");
  // The last segment of the target counts as a file name, so ppt/slides is reached by going up and
  // naming it again.
  EXPECT_EQ(relative("ppt/slides/slide1.xml", "ppt/slides"), "../slides");
}

TEST(RelsName, Forms) {
  // An empty part name stands for the package itself.
  EXPECT_EQ(rels_name(""), "_rels/.rels");
  EXPECT_EQ(rels_name("ppt/presentation.xml"), "ppt/_rels/presentation.xml.rels");
  EXPECT_EQ(rels_name("ppt/slides/slide3.xml"), "ppt/slides/_rels/slide3.xml.rels");
  EXPECT_EQ(rels_name("a.xml"), "_rels/a.xml.rels");
}

// Numbers are tried from 1 upwards behind the given prefix, so with 1, 2 and 4 taken the gap at 3
// is used.
TEST(FreeRelId, FirstGap) {
  EXPECT_EQ(free_rel_id({{"rIdKept1", "", "", false}, {"rIdKept2", "", "", false}, {"rIdKept4", "", "", false}}, "rIdKept"),
            "rIdKept3");
  EXPECT_EQ(free_rel_id({}, "rIdKept"), "rIdKept1");
  EXPECT_EQ(free_rel_id({{"rIdQuor1", "", "", false}}, "rIdQuor"), "rIdQuor2");
}

// References are recognised by spelling: the prefix r:, double quotes and no space around the
// equals sign. The declaration xmlns:r is therefore not mistaken for one, and a name with a hyphen
// does not count.
TEST(RelRefs, Spelling) {
  EXPECT_EQ(rel_refs("<a:blip r:embed=\"rId2\"/><c:x r:id=\"rId5\"/>"), (std::vector<std::string_view>{"rId2", "rId5"}));
  EXPECT_TRUE(rel_refs("<a:blip r:embed='rId2'/>").empty());
  EXPECT_EQ(rel_refs("<c:chart xmlns:c=\"u\" xmlns:r=\"http://r\" r:id=\"rId3\"/>"), std::vector<std::string_view>{"rId3"});
  EXPECT_TRUE(rel_refs("<a r:id = \"x\" s:id=\"y\"/>").empty());
  EXPECT_EQ(rel_refs("<a r:=\"e\"/>"), std::vector<std::string_view>{"e"});  // the name after r: may be empty
  EXPECT_TRUE(rel_refs("<a r:id=\"open").empty());
  EXPECT_EQ(rel_refs("<a r:x-y=\"1\" r:id=\"2\"/>"), std::vector<std::string_view>{"2"});
}

// Complete values are compared, so rId20 is not changed by an entry for rId2, and an id attribute
// without the r: prefix keeps its value.
TEST(RewriteRefs, MappedValuesOnly) {
  const std::string t = "<a:blip r:embed=\"rId2\"/><a:blip r:embed=\"rId20\"/><x r:id=\"rId2\" id=\"rId2\"/>";
  EXPECT_EQ(rewrite_refs(t, {{"rId2", "rIdKept1"}}),
            "<a:blip r:embed=\"rIdKept1\"/><a:blip r:embed=\"rId20\"/><x r:id=\"rIdKept1\" id=\"rId2\"/>");
  EXPECT_EQ(rewrite_refs(t, {}), t);
}

TEST(StripMarks, Table) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"Title" + kOpen + "k/1/2#0" + kClose, "Title"},
      {"A" + kClose + "B", "AB"},
      // An unclosed mark character goes alone: the rest of a slide part must stay.
      {"A" + kOpen + "B", "AB"},
      {"<p:cNvPr name=\"x" + kOpen + "\"/><p:sp/>", "<p:cNvPr name=\"x\"/><p:sp/>"},
      {kOpen + "a" + kOpen + "b" + kClose + "c", "c"},
      {kOpen + "a" + kClose + kOpen + "b", "b"},
      {"no marks", "no marks"},
  };
  for (const auto& [in, want] : rows) {
    SCOPED_TRACE(in);
    EXPECT_EQ(strip_marks(in), want);
  }
}

// A connector end stays if its id is in the given set. Here 3 and 2 stay, while 7, the unreadable
// -1 and the end without an id are removed.
TEST(DropGlue, KeepsEndsOnShapesStillThere) {
  const std::string t =
      "<p:cxnSp><p:nvCxnSpPr><p:cNvCxnSpPr><a:stCxn id=\"3\" idx=\"1\"/><a:endCxn id=\"7\" idx=\"0\"/>"
      "</p:cNvCxnSpPr></p:nvCxnSpPr></p:cxnSp><a:stCxn id=\"-1\" idx=\"0\"/><a:stCxn idx=\"0\"/><a:endCxn id=\"2\"/>";
  EXPECT_EQ(drop_glue(t, {2, 3}),
            "<p:cxnSp><p:nvCxnSpPr><p:cNvCxnSpPr><a:stCxn id=\"3\" idx=\"1\"/></p:cNvCxnSpPr></p:nvCxnSpPr></p:cxnSp>"
            "<a:endCxn id=\"2\"/>");
}

}  // namespace
