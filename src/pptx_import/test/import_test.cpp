// The import as a caller sees it: packages built here, damaged ones among them, and what comes out.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "../../../libs/quor-container/test/zip_builder.h"
#include "deck_fixture.h"
#include "quor/pptx_import/import.h"

namespace {

using namespace deckfix;
using quor::pptx_import::import;
using quor::pptx_import::ImportedDeck;
using quor::pptx_import::ImportOptions;

constexpr std::uint32_t kMiB = 1u << 20;
// A fixed id in place of a generated one lets the tests compare the data-pptx marks letter for
// letter.
const ImportOptions kFixedId{[] { return std::string("deckid0001"); }};

quor::Result<ImportedDeck> import_parts(const Parts& parts) { return import(zip_of(parts), kFixedId); }

// A package that imports against expectation shows up as "(imported)" in the failed comparison,
// and error() is not called on a success.
std::string error_of(const quor::Result<ImportedDeck>& r) { return r ? std::string("(imported)") : r.error(); }

// A zip of the deck with one part replaced by raw entry data the test makes up.
std::string zip_with(const Parts& parts, const zipfix::Entry& odd) {
  std::vector<zipfix::Entry> entries;
  // The part that odd replaces is left out here, so the archive holds one entry of that name. If
  // the deck has no such part, odd is simply added. The others are deflated (method 8) with their
  // true sizes.
  for (const auto& [name, bytes] : parts)
    if (name != odd.name) entries.push_back(zipfix::Entry{.name = name, .data = bytes, .method = 8});
  entries.push_back(odd);
  return zipfix::build(entries);
}

// Returns the text between the two markers without the markers themselves, looking for the close
// after the end of the open. It is empty when either is missing, so a check that something is
// absent would pass on a failed search; pair it with a check that something is present.
std::string between(const std::string& text, const std::string& open, const std::string& close) {
  const auto a = text.find(open);
  if (a == std::string::npos) return {};
  const auto b = text.find(close, a + open.size());
  return b == std::string::npos ? std::string() : text.substr(a + open.size(), b - a - open.size());
}

// Whole messages are compared, as the user would read them. Damage to the package refuses the
// whole file, even when it sits in a part that no slide uses, such as the thumbnail.
TEST(Import, RefusesDamagedPackagesWithTheirSentence) {
  const Parts good = deck({slide(text_box(2, "One")), slide(text_box(2, "Two"))});
  Parts no_presentation = good;
  no_presentation.erase("ppt/presentation.xml");
  Parts only_missing = deck({slide("")});
  only_missing.erase("ppt/slides/slide1.xml");
  Parts no_list_no_slides = good;
  // Neither a slide list nor slide parts remain, so the fallback that collects slide parts by
  // their names finds nothing either.
  no_list_no_slides["ppt/presentation.xml"] = std::string("<p:presentation ") + kNs + "/>";
  no_list_no_slides.erase("ppt/slides/slide1.xml");
  no_list_no_slides.erase("ppt/slides/slide2.xml");

  // Runs of zeros deflate at around 1000 to 1, far above the 200 to 1 that is allowed, so an
  // honest header is refused for its ratio.
  const std::string zeros8(8 * kMiB, '\0'), zeros4(4 * kMiB, '\0');
  const std::string packed8 = zipfix::deflate_raw(zeros8);
  const std::string packed4 = zipfix::deflate_raw(zeros4);
  // Rounds up to whole KB: 1024 bytes give 1 KB, 1025 give 2 KB. The packed size depends on the
  // compressor, so the expected message is worked out from packed8 and not written as a number.
  auto kb = [](std::size_t n) { return std::to_string((n + 1023) / 1024) + " KB"; };
  // A part is refused where it passes the size its header declares.
  const std::string mismatch = " cannot be read (invalid Zip archive: Zip archive inconsistent). The file is not opened.";

  // The row with the declared 600 MB picture has just 4096 packed bytes, so it breaks the ratio as
  // well; the message shows that the size limit is reported first. Rows that understate their size
  // declare 100 or 1024 bytes, which keeps them under both limits by the header, and they are
  // refused while unpacking.
  struct Case {
    const char* what;
    std::string bytes;
    std::string want;
  } cases[] = {
      {"three bytes", "abc", "Not a readable PowerPoint file: i/o error: not a readable zip package: the file is too short"},
      {"not a zip", std::string(300, 'x'),
       "Not a readable PowerPoint file: i/o error: not a readable zip package: there is no end-of-directory record "
       "at its end"},
      {"no presentation", zip_of(no_presentation),
       "This file has no ppt/presentation.xml, so it is not a PowerPoint deck"},
      {"its only slide missing", zip_of(only_missing), "No slides could be read from that file"},
      {"no slide list and no slide parts", zip_of(no_list_no_slides), "No slides could be read from that file"},
      {"a declared 600 MB picture",
       zip_with(good, {.name = "ppt/media/image1.png", .method = 8, .packed = std::string(4096, '\x03'),
                       .declared_size = 600 * kMiB}),
       "The part ppt/media/image1.png unpacks to 600 MB (the limit is 512 MB). The file is not opened."},
      {"a picture that says 1 KB and inflates to 64 MB",
       [&] {
         Parts p = good;
         // The slide really uses the picture, so the refusal has to win over the milder handling
         // of a picture that is merely missing, which imports with a line in skipped.
         p["ppt/slides/_rels/slide1.xml.rels"] = slide_rels(rel("rId7", "image", "../media/image1.png"));
         p["ppt/slides/slide1.xml"] = slide(
             "<p:pic><p:nvPicPr><p:cNvPr id=\"4\" name=\"P\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill>"
             "<a:blip r:embed=\"rId7\"/></p:blipFill><p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
             "<a:ext cx=\"10\" cy=\"10\"/></a:xfrm></p:spPr></p:pic>");
         return zip_with(p, {.name = "ppt/media/image1.png", .method = 8, .packed = zipfix::deflate_zeros(64 * kMiB),
                             .declared_size = 1024});
       }(),
       "The part ppt/media/image1.png" + mismatch},
      {"a zip bomb that says what it is", zip_with(good, {.name = "ppt/theme/theme1.xml", .data = zeros8, .method = 8}),
       "The part ppt/theme/theme1.xml is " + kb(packed8.size()) +
           " packed and 8 MB unpacked, more than 200 to 1. The file is not opened."},
      {"a theme that lies about its size",
       zip_with(good, {.name = "ppt/theme/theme1.xml", .data = zeros4, .method = 8, .declared_size = 100}),
       "The part ppt/theme/theme1.xml" + mismatch},
      {"a presentation that lies about its size",
       zip_with(good, {.name = "ppt/presentation.xml", .data = zeros4, .method = 8, .declared_size = 100}),
       "The part ppt/presentation.xml" + mismatch},
      {"the last slide lies about its size",
       zip_with(good, {.name = "ppt/slides/slide2.xml", .data = zeros4, .method = 8, .declared_size = 100}),
       "The part ppt/slides/slide2.xml" + mismatch},
      {"a comment part that lies about its size",
       [&] {
         Parts p = good;
         // Ties the comment part to the first slide, so that it is a part the import has a use
         // for, unlike the thumbnail in the next row.
         p["ppt/slides/_rels/slide1.xml.rels"] = slide_rels(rel("rId5", "comments", "../comments/comment1.xml"));
         return zip_with(p, {.name = "ppt/comments/comment1.xml", .data = zeros4, .method = 8, .declared_size = 100});
       }(),
       "The part ppt/comments/comment1.xml" + mismatch},
      {"an unused part that lies about its size",
       zip_with(good, {.name = "docProps/thumbnail.jpeg", .data = zeros4, .method = 8, .declared_size = 100}),
       "The part docProps/thumbnail.jpeg" + mismatch},
  };
  // EXPECT lets the remaining rows run after a failure, and c.what tells which row failed.
  for (const auto& c : cases) EXPECT_EQ(error_of(import(c.bytes, kFixedId)), c.want) << c.what;
}

TEST(Import, RefusesTwentyThousandAndOneParts) {
  quor::zip::StringSink sink;
  quor::zip::ZipWriter w(sink);
  // A complete deck goes in first, so that the number of parts is what stands between this file
  // and an import.
  for (const auto& [name, bytes] : deck({slide("")})) ASSERT_TRUE(w.add(name, bytes, quor::zip::Compression::deflate()));
  // Counting from entry_count() makes the total exactly 20001, however many parts the deck has:
  // after 10 of them, k runs from 10 to 20000 and adds 19991. Empty stored entries keep the file
  // small, and k keeps their names distinct.
  for (std::size_t k = w.entry_count(); k < 20'001; ++k)
    ASSERT_TRUE(w.add("ppt/media/x" + std::to_string(k) + ".bin", "", quor::zip::Compression::stored()));
  // Writes the directory at the end of the archive, so it has to come before sink.take().
  ASSERT_TRUE(w.finish());
  EXPECT_EQ(error_of(import(sink.take(), kFixedId)),
            "The file has 20001 parts; the most it may have is 20000. The file is not opened.");
}

// The slide list still names the second slide after its part is gone. The import goes on with the
// others and reports the gap.
TEST(Import, MissingSlidesAreReportedAndNotCounted) {
  Parts p = deck({slide(text_box(2, "One")), slide(text_box(2, "Two")), slide(text_box(2, "Three"))});
  p.erase("ppt/slides/slide2.xml");
  const auto r = import_parts(p);
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->slides.size(), 2u);
  EXPECT_EQ(r->slides[0].title, "One");
  EXPECT_EQ(r->slides[1].title, "Three");
  // The middle number of the mark counts the imported slides, so the third original slide is
  // number 2 here; the last is the shape's id from text_box.
  EXPECT_NE(r->slides[1].html.find("data-pptx=\"deckid0001/2/2\""), std::string::npos);
  ASSERT_FALSE(r->skipped.empty());
  EXPECT_EQ(r->skipped.front(), "slide part ppt/slides/slide2.xml is missing");
  ASSERT_EQ(r->kept.slides.size(), 2u);
  // The kept record holds the original part name, which links imported slide 2 back to slide3.xml
  // although the numbers differ.
  EXPECT_EQ(r->kept.slides[1].part, "ppt/slides/slide3.xml");
}

TEST(Import, SlidesWithoutAListComeInNumberOrder) {
  Parts p = deck({slide(text_box(2, "a"))});
  p.erase("ppt/slides/slide1.xml");
  // The list is there but empty, which must lead to the slide parts being gathered by name.
  p["ppt/presentation.xml"] = std::string("<p:presentation ") + kNs + "><p:sldIdLst/></p:presentation>";
  // As text, slide10 sorts before slide2, so "two" ahead of "ten" shows that numbers are compared.
  // A name without a number goes last.
  p["ppt/slides/slide10.xml"] = slide(text_box(2, "ten"));
  p["ppt/slides/slide2.xml"] = slide(text_box(2, "two"));
  p["ppt/slides/slideX.xml"] = slide(text_box(2, "x"));
  const auto r = import_parts(p);
  ASSERT_TRUE(r) << r.error();
  std::vector<std::string> titles;
  for (const auto& s : r->slides) titles.push_back(s.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"two", "ten", "x"}));
}

// Two slides that use most of what the import reads: placeholders without boxes, a picture on both, a
// chart, a table, links, actions, notes, comments, sections, a transition and an entrance effect.
Parts rich_deck() {
  // These two give zeros for their box, so the position the tests look for has to come from the
  // master or the layout.
  const std::string title = text_box(2, "Quarterly results", 0, 0, 0, 0, "<p:ph type=\"title\"/>");
  const std::string body = text_box(3, "Revenue grew", 0, 0, 0, 0, "<p:ph idx=\"1\"/>");
  // Both slides carry this shape, and each needs its own rId2 pointing at the same image. The
  // offset is half of the page size, 6096000 of 12192000 and 3429000 of 6858000.
  const std::string picture =
      "<p:pic><p:nvPicPr><p:cNvPr id=\"4\" name=\"Picture\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill>"
      "<a:blip r:embed=\"rId2\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr><a:xfrm>"
      "<a:off x=\"6096000\" y=\"3429000\"/><a:ext cx=\"1828800\" cy=\"914400\"/></a:xfrm>"
      "<a:prstGeom prst=\"rect\"/></p:spPr></p:pic>";
  // Relationship ids belong to a slide: rId3 is the chart on slide 2 but the notes on slide 1, so
  // this frame works on slide 2.
  const std::string chart =
      "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"5\" name=\"Chart\"/><p:cNvGraphicFramePr/><p:nvPr/>"
      "</p:nvGraphicFramePr><p:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"5080000\" cy=\"2540000\"/></p:xfrm><a:graphic>"
      "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart "
      "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" r:id=\"rId3\"/></a:graphicData></a:graphic>"
      "</p:graphicFrame>";
  // The style id must match the one in ppt/tableStyles.xml below, and firstRow="1" is what brings
  // the style's header row into play. The grid adds up to the frame: two columns of 1000000 wide,
  // two rows of 370000 high.
  const std::string table =
      "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"6\" name=\"Table\"/><p:cNvGraphicFramePr/><p:nvPr/>"
      "</p:nvGraphicFramePr><p:xfrm><a:off x=\"0\" y=\"3000000\"/><a:ext cx=\"2000000\" cy=\"740000\"/></p:xfrm>"
      "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\"><a:tbl>"
      "<a:tblPr firstRow=\"1\" bandRow=\"1\"><a:tableStyleId>{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}</a:tableStyleId>"
      "</a:tblPr><a:tblGrid><a:gridCol w=\"1000000\"/><a:gridCol w=\"1000000\"/></a:tblGrid>"
      "<a:tr h=\"370000\"><a:tc><a:txBody><a:bodyPr/><a:p><a:r><a:t>Region</a:t></a:r></a:p></a:txBody><a:tcPr/></a:tc>"
      "<a:tc><a:txBody><a:bodyPr/><a:p><a:r><a:t>Sales</a:t></a:r></a:p></a:txBody><a:tcPr/></a:tc></a:tr>"
      "<a:tr h=\"370000\"><a:tc><a:txBody><a:bodyPr/><a:p><a:r><a:t>North</a:t></a:r></a:p></a:txBody><a:tcPr/></a:tc>"
      "<a:tc><a:txBody><a:bodyPr/><a:p><a:r><a:rPr b=\"true\"/><a:t>12</a:t></a:r></a:p></a:txBody><a:tcPr/></a:tc>"
      "</a:tr></a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
  // Three links in one shape: a custom show on the shape itself, a web address on "site" and a
  // program on "run". The last is written PPACTION in capitals, so it is recognised only if the
  // scheme is matched without regard to case.
  const std::string linked =
      "<p:sp><p:nvSpPr><p:cNvPr id=\"7\" name=\"Links\"><a:hlinkClick r:id=\"\" action=\"ppaction://customshow?id=0\"/>"
      "</p:cNvPr><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"10\" y=\"20\"/><a:ext cx=\"30\" cy=\"40\"/>"
      "</a:xfrm></p:spPr><p:txBody><a:bodyPr/><a:p><a:r><a:rPr><a:hlinkClick r:id=\"rId4\"/></a:rPr><a:t>site</a:t>"
      "</a:r><a:r><a:rPr><a:hlinkClick r:id=\"\" action=\"PPACTION://Program?x\"/></a:rPr><a:t>run</a:t></a:r></a:p>"
      "</p:txBody></p:sp>";
  const std::string jump =
      "<p:sp><p:nvSpPr><p:cNvPr id=\"8\" name=\"Back\"><a:hlinkClick r:id=\"rId5\" action=\"ppaction://hlinksldjump\" "
      "tooltip=\"Back &amp; again\"/></p:cNvPr><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
      "<a:ext cx=\"100\" cy=\"100\"/></a:xfrm><a:prstGeom prst=\"rect\"/><a:solidFill><a:schemeClr val=\"accent2\">"
      "<a:lumMod val=\"75000\"/></a:schemeClr></a:solidFill></p:spPr></p:sp>";
  // The effect targets spid 3, the body text box, so the entrance mark is expected on that shape
  // and not on the title. advTm is in milliseconds: 2500 becomes an advance_after of 2.5 seconds.
  const std::string timing =
      "<p:transition spd=\"slow\" advTm=\"2500\"><p:fade/></p:transition><p:timing><p:tnLst><p:par><p:cTn id=\"1\" "
      "dur=\"indefinite\" nodeType=\"tmRoot\"><p:childTnLst><p:seq concurrent=\"1\" nextAc=\"seek\"><p:cTn id=\"2\" "
      "dur=\"indefinite\" nodeType=\"mainSeq\"><p:childTnLst><p:par><p:cTn id=\"3\" fill=\"hold\"><p:stCondLst>"
      "<p:cond delay=\"indefinite\"/></p:stCondLst><p:childTnLst><p:par><p:cTn id=\"4\" fill=\"hold\"><p:stCondLst>"
      "<p:cond delay=\"0\"/></p:stCondLst><p:childTnLst><p:par><p:cTn id=\"5\" presetID=\"10\" presetClass=\"entr\" "
      "presetSubtype=\"0\" fill=\"hold\" nodeType=\"clickEffect\"><p:stCondLst><p:cond delay=\"0\"/></p:stCondLst>"
      "<p:childTnLst><p:animEffect transition=\"in\" filter=\"fade\"><p:cBhvr><p:cTn id=\"6\" dur=\"500\"/><p:tgtEl>"
      "<p:spTgt spid=\"3\"/></p:tgtEl></p:cBhvr></p:animEffect></p:childTnLst></p:cTn></p:par></p:childTnLst></p:cTn>"
      "</p:par></p:childTnLst></p:cTn></p:par></p:childTnLst></p:cTn></p:seq></p:childTnLst></p:cTn></p:par>"
      "</p:tnLst></p:timing>";
  // Timing goes to the first slide alone, which leaves the second as the case without a
  // transition.
  Parts p = deck({slide(title + body + picture, timing), slide(picture + chart + table + linked + jump)});
  // The eight bytes of the PNG signature, then text that is no image data. The picture is still
  // expected among the imported images.
  p["ppt/media/image1.png"] = std::string("\x89PNG\r\n\x1a\n", 8) + "pixels";
  p["ppt/slides/_rels/slide1.xml.rels"] =
      slide_rels(rel("rId2", "image", "../media/image1.png") + rel("rId3", "notesSlide", "../notesSlides/notesSlide1.xml"));
  // The hyperlink is spelled out by hand because it needs TargetMode="External", which rel() has
  // no argument for. Its scheme is in capitals to show that the address is accepted and passed on
  // as written.
  p["ppt/slides/_rels/slide2.xml.rels"] =
      slide_rels(rel("rId2", "image", "../media/image1.png") + rel("rId3", "chart", "../charts/chart1.xml") +
                 "<Relationship Id=\"rId4\" Type=\"" + std::string(kRel) +
                 "hyperlink\" Target=\"HTTPS://example.com/a?b=1&amp;c=2\" TargetMode=\"External\"/>" +
                 rel("rId5", "slide", "slide1.xml") + rel("rId6", "comments", "../comments/comment1.xml"));
  // The slide image placeholder has to be passed over. The body has three paragraphs, the middle
  // one empty and the last padded with spaces; they become "First & foremost", an empty line and
  // "Second".
  p["ppt/notesSlides/notesSlide1.xml"] =
      std::string("<p:notes ") + kNs +
      "><p:cSld><p:spTree><p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"\"/><p:cNvSpPr/><p:nvPr><p:ph type=\"sldImg\"/>"
      "</p:nvPr></p:nvSpPr><p:spPr/></p:sp><p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"\"/><p:cNvSpPr/><p:nvPr>"
      "<p:ph type=\"body\" idx=\"1\"/></p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:p><a:r><a:t>First &amp; "
      "foremost</a:t></a:r></a:p><a:p/><a:p><a:r><a:t> Second </a:t></a:r></a:p></p:txBody></p:sp></p:spTree>"
      "</p:cSld></p:notes>";
  // The second series has a formula but no cached numbers. With no values to read, it has to stay
  // out of the data file.
  p["ppt/charts/chart1.xml"] =
      "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><c:chart><c:plotArea><c:barChart>"
      "<c:barDir val=\"col\"/><c:ser><c:idx val=\"0\"/><c:order val=\"0\"/><c:tx><c:strRef><c:strCache><c:ptCount "
      "val=\"1\"/><c:pt idx=\"0\"><c:v>Sales</c:v></c:pt></c:strCache></c:strRef></c:tx><c:cat><c:strRef><c:strCache>"
      "<c:ptCount val=\"2\"/><c:pt idx=\"0\"><c:v>North</c:v></c:pt><c:pt idx=\"1\"><c:v>South</c:v></c:pt>"
      "</c:strCache></c:strRef></c:cat><c:val><c:numRef><c:numCache><c:ptCount val=\"2\"/><c:pt idx=\"0\"><c:v>12"
      "</c:v></c:pt><c:pt idx=\"1\"><c:v>7.5</c:v></c:pt></c:numCache></c:numRef></c:val></c:ser><c:ser><c:idx "
      "val=\"1\"/><c:tx><c:v>Empty</c:v></c:tx><c:val><c:numRef><c:f>Sheet1!$C$2:$C$3</c:f></c:numRef></c:val>"
      "</c:ser></c:barChart></c:plotArea></c:chart></c:chartSpace>";
  // The comment below names its author by id 0, which is looked up here to give "Ann".
  p["ppt/commentAuthors.xml"] = std::string("<p:cmAuthorLst ") + kNs +
                                "><p:cmAuthor id=\"0\" name=\"Ann\" initials=\"A\" lastIdx=\"1\" clrIdx=\"0\"/>"
                                "</p:cmAuthorLst>";
  p["ppt/comments/comment1.xml"] = std::string("<p:cmLst ") + kNs +
                                   "><p:cm authorId=\"0\" dt=\"2024-05-06T07:08:09.100\" idx=\"1\"><p:pos x=\"1\" "
                                   "y=\"1\"/><p:text>Check the chart</p:text></p:cm></p:cmLst>";
  // Replaces the fixture's presentation to add sections, so rId10 and rId11 have to agree with the
  // relationships deck() writes. Sections refer to slides by the ids 256 and 257, not by
  // relationship. The second section's name is blank, which must count as no section.
  p["ppt/presentation.xml"] = std::string("<p:presentation ") + kNs +
                              "><p:sldIdLst><p:sldId id=\"256\" r:id=\"rId10\"/><p:sldId id=\"257\" r:id=\"rId11\"/>"
                              "</p:sldIdLst><p:sldSz cx=\"12192000\" cy=\"6858000\"/><p:extLst><p:ext uri=\"x\">"
                              "<p14:sectionLst xmlns:p14=\"http://schemas.microsoft.com/office/powerpoint/2010/main\">"
                              "<p14:section name=\"Intro\" id=\"{A}\"><p14:sldIdLst><p14:sldId id=\"256\"/>"
                              "</p14:sldIdLst></p14:section><p14:section name=\"  \" id=\"{B}\"><p14:sldIdLst>"
                              "<p14:sldId id=\"257\"/></p14:sldIdLst></p14:section></p14:sectionLst></p:ext>"
                              "</p:extLst></p:presentation>";
  // Bold is set for the first row and left unset for the whole table, so "Region" turns bold
  // through the style and "North" does not.
  p["ppt/tableStyles.xml"] =
      "<a:tblStyleLst xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" def=\"x\"><a:tblStyle "
      "styleId=\"{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}\" styleName=\"Medium\"><a:wholeTbl><a:tcTxStyle/>"
      "</a:wholeTbl><a:firstRow><a:tcTxStyle b=\"on\"/></a:firstRow></a:tblStyle></a:tblStyleLst>";
  return p;
}

TEST(Import, ReadsWhatTheSlidesHold) {
  const auto r = import_parts(rich_deck());
  ASSERT_TRUE(r) << r.error();
  // The references below index both slides, so the test must stop here if the count is wrong.
  ASSERT_EQ(r->slides.size(), 2u);
  const auto& one = r->slides[0];
  const auto& two = r->slides[1];

  EXPECT_EQ(one.title, "Quarterly results");
  EXPECT_EQ(one.notes, std::optional<std::string>("First & foremost\n\nSecond"));
  EXPECT_EQ(one.section, std::optional<std::string>("Intro"));
  EXPECT_EQ(two.section, std::nullopt);
  EXPECT_EQ(one.transition, std::optional<std::string>("fade"));
  EXPECT_EQ(one.advance_after, std::optional<double>(2.5));
  ASSERT_TRUE(one.pptx_transition);
  // The whole JSON text is compared, so a new or renamed key shows up here. The XML names a speed
  // but no duration, hence the null, and says nothing of clicks, hence advanceOnClick as true.
  EXPECT_EQ(one.pptx_transition->dump(),
            R"({"advanceOnClick":true,"durationMs":null,"effect":"fade","rendered":"fade","retained":true,)"
            R"("speed":"slow","unsupported":false})");
  EXPECT_EQ(two.transition, std::nullopt);

  // The title placeholder takes the master's box and size, the body the layout's box, size and alignment.
  const std::string title_line = between(one.html, "<div data-pptx=\"deckid0001/1/2\"", "</div>\n");
  EXPECT_NE(title_line.find("left: 6.88%; top: 5.32%; width: 86.25%; height: 19.33%;"), std::string::npos) << title_line;
  EXPECT_NE(title_line.find("<h1"), std::string::npos);
  EXPECT_NE(title_line.find("font-size: 8.15vmin"), std::string::npos) << title_line;  // 44 pt of 540
  // The percentages are shares of the 12192000 by 6858000 page: a left of 8.20% is about 1000000
  // and a top of 29.16% about 2000000.
  const std::string body_line = between(one.html, "<div data-pptx=\"deckid0001/1/3\"", "</div>\n");
  EXPECT_NE(body_line.find("left: 8.20%; top: 29.16%; width: 41.01%; height: 43.74%;"), std::string::npos) << body_line;
  EXPECT_NE(body_line.find("text-align: center;"), std::string::npos) << body_line;
  EXPECT_NE(body_line.find("data-qv-anim=\"fade-in\""), std::string::npos) << body_line;
  // The master's background reference (bg1 through the theme's first background fill) comes first.
  EXPECT_NE(one.html.find("<div data-pptx=\"deckid0001/1/bg\" data-qv-role=\"shape\""), std::string::npos);

  // One picture member for both slides; the chart's empty series is left out; one data file.
  ASSERT_EQ(r->images.size(), 1u);
  EXPECT_EQ(r->images[0].first, "images/pptx-1.png");
  // Maps the part in the original to the member written for it, so the two can be matched again.
  EXPECT_EQ(r->kept.media.at("ppt/media/image1.png"), "images/pptx-1.png");
  EXPECT_EQ(std::count(two.html.begin(), two.html.end(), '\n') > 0, true);
  EXPECT_NE(two.html.find("images/pptx-1.png"), std::string::npos);
  ASSERT_EQ(r->data.size(), 1u);
  EXPECT_EQ(r->data[0].first, "data/pptx-chart-1.csv");
  EXPECT_NE(r->data[0].second.find("North,12"), std::string::npos) << r->data[0].second;
  EXPECT_EQ(r->data[0].second.find("Empty"), std::string::npos);
  EXPECT_NE(two.html.find("data-qv-role=\"chart\""), std::string::npos);

  // Table cells: the style makes the header row bold, the cell's own "true" stays bold.
  const std::string table = between(two.html, "<table", "</table>");
  // The searched text runs from the style up to the cell's own words, which ties the bold to that
  // cell and not just to the table.
  EXPECT_NE(table.find("font-weight: 700;\">Region</th>"), std::string::npos) << table;
  EXPECT_NE(table.find("font-weight: 700;\">12</td>"), std::string::npos) << table;
  // An absence check, which carries weight because the two above have shown that the table was
  // found.
  EXPECT_EQ(table.find("font-weight: 700;\">North</td>"), std::string::npos) << table;

  // Links: the https address keeps its written case; the jump gets its tooltip; the fill is lumMod'ed.
  EXPECT_NE(two.html.find("data-qv-action=\"url:HTTPS://example.com/a?b=1&amp;c=2\""), std::string::npos);
  EXPECT_NE(two.html.find("data-qv-action=\"slide:#1\" data-qv-action-tip=\"Back &amp; again\""), std::string::npos);
  // The lightness of ED7D31 is about 0.56; three quarters of it is 0.42, which takes red from 0xED
  // to 0xC5.
  EXPECT_NE(two.html.find("background: #C55A11;"), std::string::npos);  // accent2 ED7D31 at 75 % lightness

  ASSERT_EQ(two.comments.size(), 1u);
  EXPECT_EQ(two.comments[0].author, "Ann");
  EXPECT_EQ(two.comments[0].text, "Check the chart");

  // Compared whole and in order, so the web link and the slide jump must leave no line. The link
  // on the words is reported before the action on the shape, although the shape's own comes first
  // in the XML.
  const std::vector<std::string> lines{
      "a link on words that runs a program or opens a file (not kept, for safety)",
      "a click action Quorvine has no equivalent for (not shown here; kept in the PowerPoint original)",
  };
  EXPECT_EQ(r->skipped, lines);
  EXPECT_EQ(r->kept.deck, "deckid0001");
  ASSERT_EQ(r->kept.slides.size(), 2u);
  // Shape ids as text, in drawing order with the background first. Shape 7 is listed although its
  // click action is not shown.
  EXPECT_EQ(r->kept.slides[1].drawn, (std::vector<std::string>{"bg", "4", "5", "6", "7", "8"}));
  // The picture's bytes already travel as images/pptx-1.png, with kept.media as the pointer, so
  // they must not be among the kept parts a second time.
  const bool keeps_picture = std::any_of(r->kept.parts.begin(), r->kept.parts.end(),
                                         [](const auto& p) { return p.first == "ppt/media/image1.png"; });
  EXPECT_FALSE(keeps_picture);
  EXPECT_TRUE(std::is_sorted(r->kept.parts.begin(), r->kept.parts.end()));
}

TEST(Import, WithNothingKeptTheKeptEndingsGo) {
  Parts p = rich_deck();
  // Content types that cannot be read refuse the whole original.
  p["[Content_Types].xml"] = "<Types";
  const auto r = import_parts(p);
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->kept.parts.empty());
  EXPECT_TRUE(r->kept.media.empty());
  // The same two lines as for the intact deck, plus one for the original. ASSERT, because the
  // entries are indexed below.
  ASSERT_EQ(r->skipped.size(), 3u);
  // The click action loses the ending that says it is kept in the PowerPoint original, as no
  // original is kept here.
  EXPECT_EQ(r->skipped[1], "a click action Quorvine has no equivalent for");
  EXPECT_EQ(r->skipped[2],
            "the PowerPoint original (its list of content types could not be read) (not kept, for safety)");
  // The transition follows suit: the intact deck has true here.
  EXPECT_EQ((*r->slides[0].pptx_transition)["retained"], false);
}

// References that name characters XML cannot hold (accepted by the reference reader, code 0 among them)
// reach neither the slide document nor its title and notes.
TEST(Import, TextCarriesNoCharacterXmlCannotHold) {
  // The three references stand for U+0000, U+0001 and U+FFFE. They must vanish without leaving a
  // gap, so "Q", "1" and " results" close up.
  Parts p = deck({slide(text_box(2, "Q&#0;1&#x1;&#xFFFE; results", 914400, 914400, 3657600, 914400,
                                 "<p:ph type=\"title\"/>"))});
  const auto r = import_parts(p);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->slides[0].title, "Q1 results");
  const std::string& html = r->slides[0].html;
  EXPECT_NE(html.find("Q1 results"), std::string::npos);
  // char may be signed, and then the bytes of non-ASCII UTF-8 text would be negative and fall
  // below 0x20; the cast prevents that.
  for (const char c : html) EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n' || c == '\t' || c == '\r');
  // These three bytes are U+FFFE in UTF-8. The loop above cannot catch them, since each is above
  // 0x20.
  EXPECT_EQ(html.find("\xEF\xBF\xBE"), std::string::npos);
}

TEST(Import, PictureMembersOnlyTakeHarmlessExtensions) {
  using quor::pptx_import::media_extension;
  // A known extension is kept in lower case, and a name with no dot at all becomes png. The rest
  // fall back to bin: svg and html, which can carry script, and endings that are empty, too long
  // or hold odd characters. A dot in a folder name is no extension, yet ppt/me.dia/image wants bin
  // and not png.
  struct Case {
    const char* part;
    const char* want;
  } cases[] = {
      {"ppt/media/image1.png", "png"}, {"ppt/media/image2.JPEG", "jpeg"}, {"ppt/media/image3", "png"},
      {"ppt/media/a.svg", "bin"},      {"ppt/media/a.html", "bin"},      {"ppt/me.dia/image", "bin"},
      {"ppt/media/a.", "bin"},         {"ppt/media/a.toolongext", "bin"}, {"ppt/media/a.mp4", "mp4"},
      {"ppt/media/a.j%g", "bin"},
  };
  for (const auto& c : cases) EXPECT_EQ(media_extension(c.part), c.want) << c.part;
}

TEST(Import, MissingPicturesAndChartsAreReported) {
  const std::string picture =
      "<p:pic><p:nvPicPr><p:cNvPr id=\"4\" name=\"P\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill>"
      "<a:blip r:embed=\"rId2\"/></p:blipFill><p:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"10\" cy=\"10\"/>"
      "</a:xfrm></p:spPr></p:pic>";
  const std::string chart =
      "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"5\" name=\"C\"/><p:cNvGraphicFramePr/><p:nvPr/>"
      "</p:nvGraphicFramePr><p:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"10\" cy=\"10\"/></p:xfrm><a:graphic>"
      "<a:graphicData><c:chart xmlns:c=\"c\" r:id=\"rId3\"/></a:graphicData></a:graphic></p:graphicFrame>";
  Parts p = deck({slide(picture + chart)});
  // Two kinds of failure: image9.png is not in the package at all, while the chart part is there
  // but has no plot to read.
  p["ppt/slides/_rels/slide1.xml.rels"] =
      slide_rels(rel("rId2", "image", "../media/image9.png") + rel("rId3", "chart", "../charts/chart1.xml"));
  p["ppt/charts/chart1.xml"] = "<c:chartSpace xmlns:c=\"c\"><c:chart/></c:chartSpace>";
  const auto r = import_parts(p);
  ASSERT_TRUE(r) << r.error();
  // The chart's line comes first although the picture precedes it on the slide, so the order here
  // is part of what is checked.
  EXPECT_EQ(r->skipped, (std::vector<std::string>{"a chart", "image ppt/media/image9.png"}));
  EXPECT_TRUE(r->images.empty());
  EXPECT_TRUE(r->data.empty());
}

TEST(Import, FooterPlaceholdersBecomeDeckFields) {
  // Builds a slide with a plain title and, on request, a slide number (shape 9) and a footer
  // (shape 10). An empty footer adds no shape.
  auto with_fields = [](const std::string& title, bool number, const std::string& footer) {
    std::string shapes = text_box(2, title);
    if (number)
      shapes += "<p:sp><p:nvSpPr><p:cNvPr id=\"9\" name=\"N\"/><p:cNvSpPr/><p:nvPr><p:ph type=\"sldNum\"/></p:nvPr>"
                "</p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:p><a:fld id=\"{X}\" type=\"slidenum\"><a:t>1</a:t>"
                "</a:fld></a:p></p:txBody></p:sp>";
    if (!footer.empty()) shapes += text_box(10, footer, 0, 0, 100, 100, "<p:ph type=\"ftr\"/>");
    return slide(shapes);
  };
  // The cover has neither field, which is what should set skip_first_slide. "Company" stands on
  // two of the three slides with a footer and "Other" on one, so "Company" becomes the deck's
  // footer.
  const auto r = import_parts(deck({with_fields("Cover", false, ""), with_fields("A", true, "Company"),
                                    with_fields("B", true, "Company"), with_fields("C", true, "Other")}));
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->fields.show_slide_number);
  EXPECT_EQ(r->fields.footer, std::optional<std::string>("Company"));
  EXPECT_TRUE(r->fields.skip_first_slide);
  EXPECT_FALSE(r->slides[0].hide_fields);  // the deck's fields skip the first slide by themselves
  EXPECT_FALSE(r->slides[1].hide_fields);
  // The deck's own footer draws this text now; left in the slide as well, it would appear twice.
  EXPECT_EQ(r->slides[1].html.find("Company"), std::string::npos);
  // The ids of the shapes taken out of the slide are recorded, number first and footer second, as
  // on the slide.
  EXPECT_EQ(r->kept.slides[1].furniture, (std::vector<std::string>{"9", "10"}));
}

TEST(Import, TheOriginalsPageComesWithTheDeck) {
  // A portrait page: lengths in vmin stand for its width, the side the frame's vmin measures.
  Parts parts = deck({slide(text_box(2, "Tall", 914400, 914400, 3657600, 914400, "", "<a:rPr lang=\"en-US\" sz=\"3600\"/>"))});
  auto& pres = parts["ppt/presentation.xml"];
  // 37 is the length of the element being searched for, so the two must change together. The text
  // has to match what the fixture writes: if find() fails, replace() throws out_of_range.
  pres.replace(pres.find("<p:sldSz cx=\"12192000\" cy=\"6858000\"/>"), 37, "<p:sldSz cx=\"6858000\" cy=\"9144000\"/>");
  const auto r = import_parts(parts);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->slide_width, 6858000);
  EXPECT_EQ(r->slide_height, 9144000);
  // 36 points on a page 540 points wide: 6.67 vmin.
  EXPECT_NE(r->slides[0].html.find("font-size: 6.67vmin"), std::string::npos) << r->slides[0].html;

  // Works on the same parts, by now in portrait. The erase runs from sldSz up to notesSz, so it
  // relies on notesSz coming later in the fixture's XML.
  auto& none = parts["ppt/presentation.xml"];
  none.erase(none.find("<p:sldSz"), none.find("<p:notesSz") - none.find("<p:sldSz"));
  const auto plain = import_parts(parts);
  ASSERT_TRUE(plain) << plain.error();
  // Without a declared size the import falls back to 12192000 by 6858000, a 16:9 page, and keeps
  // nothing of the portrait size from the earlier import.
  EXPECT_EQ(plain->slide_width, 12192000);
  EXPECT_EQ(plain->slide_height, 6858000);
}


}  // namespace
