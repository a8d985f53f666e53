// The package check: refusals of the whole original (packages written as ZIP archives and read back through
// the bounded reader), the reasons parts and relationships are taken out for, and the report lines.
#include <gtest/gtest.h>

#include <functional>

#include "../../../libs/quor-embed/test/cfb_builder.h"
#include "package_fixture.h"
#include "quor/pptx_keep/check.h"
#include "quor/pptx_keep/index.h"

namespace {

using namespace quor::pptx_keep;
using pkgfix::rel;
using pkgfix::rels;

// Runs the check and hands back its reasons. If the whole package is refused, the test fails here
// and the list is the single entry "(refused)", which differs from the empty list of a package
// with nothing taken out.
std::vector<std::string> reasons_of(const PartMap& parts) {
  auto checked = check_package(parts);
  EXPECT_TRUE(checked) << (checked ? "" : checked.error());
  return checked ? checked->reasons : std::vector<std::string>{"(refused)"};
}

// The relationship ids a checked relationship part kept.
std::vector<std::string> kept_ids(const PartMap& parts, const std::string& rels_name) {
  auto checked = check_package(parts);
  EXPECT_TRUE(checked);
  std::vector<std::string> ids;
  // A relationship part missing from the result gives "(gone)", while one that is kept without
  // relationships gives an empty list. A refused package leaves here too, because checked must not
  // be dereferenced then.
  if (!checked || !checked->parts.count(rels_name)) return {"(gone)"};
  const auto rels = parse_rels_checked(checked->parts.at(rels_name));
  EXPECT_TRUE(rels);
  // EXPECT_TRUE does not end the function, so a failed parse still reaches this line and must be
  // kept away from the dereference.
  if (rels)
    for (const Rel& r : *rels) ids.push_back(r.id);
  return ids;
}

// One way to spoil the sound package. The function edits the parts in place, and the message is
// the full error text, compared for equality, with the part's name at its end where one part is to
// blame.
struct Refusal {
  const char* what;
  std::function<void(PartMap&)> spoil;
  std::string message;
};

// These are faults in parts the package cannot do without, so the check returns an error instead
// of taking something out. The same faults in parts that can be spared are tested further down,
// where they only add a reason.
TEST(PackageCheck, RefusalsOfTheWholeOriginal) {
  const std::vector<Refusal> rows = {
      {"no content types", [](PartMap& p) { p.erase("[Content_Types].xml"); },
       "its list of content types could not be read"},
      {"a content type that does not unescape",
       [](PartMap& p) { p["[Content_Types].xml"] = pkgfix::types("<Default Extension=\"x\" ContentType=\"&bogus;\"/>"); },
       "its list of content types could not be read"},
      {"content types not well formed", [](PartMap& p) { p["[Content_Types].xml"] = "<Types>"; },
       "its list of content types could not be read"},
      {"a prefixed attribute on a relationship",
       [](PartMap& p) {
         // The prefix is declared, so this is well-formed XML. The row shows that the relationship
         // parser itself turns down an attribute with a prefix, and that one unreadable list
         // refuses the whole package.
         p["ppt/slides/_rels/slide1.xml.rels"] =
             rels("<Relationship xmlns:x=\"urn:x\" x:a=\"1\" Id=\"rId1\" Type=\"t\" Target=\"../media/image1.png\"/>");
       },
       "a list of links in it could not be read"},
      {"relationships not well formed", [](PartMap& p) { p["_rels/.rels"] = "<Relationships>"; },
       "a list of links in it could not be read"},
      {"a program action in the slide master",
       [](PartMap& p) {
         // Where the action stands decides the outcome: in the master it refuses the package, in a
         // notes slide it takes that part out, and in a slide it is passed over (see
         // SlidesAreLeftToTheKeepWriter).
         p["ppt/slideMasters/slideMaster1.xml"] =
             pkgfix::master("<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"x\"><a:hlinkClick r:id=\"\" "
                            "action=\"ppaction://program?cmd=calc\"/></p:cNvPr></p:nvSpPr></p:sp>");
       },
       "an action that runs a program or opens a file in ppt/slideMasters/slideMaster1.xml"},
      {"a presentation part that is not well formed", [](PartMap& p) { p["ppt/presentation.xml"] = "<p:presentation>"; },
       "a part that is not well-formed XML in ppt/presentation.xml"},
      {"a package object in the theme",
       [](PartMap& p) { p["ppt/theme/theme1.xml"] = "<a:theme xmlns:a=\"urn:a\"><p:oleObj xmlns:p=\"urn:p\"/></a:theme>"; },
       "an embedded package object in ppt/theme/theme1.xml"},
      {"a slide layout that is not well formed", [](PartMap& p) { p["ppt/slideLayouts/slideLayout1.xml"] = "<a/><b/>"; },
       "a part that is not well-formed XML in ppt/slideLayouts/slideLayout1.xml"},
      {"macros by part name in a part typed as a layout",
       [](PartMap& p) {
         // The name alone would only have the part taken out, as in MacroProjectIsTakenOutAlone.
         // The content type set next makes it a slide layout, which is structural, so the package
         // is refused instead.
         p["ppt/vbaProject.bin"] = "x";
         p["[Content_Types].xml"] = pkgfix::types(std::string("<Override PartName=\"/ppt/vbaProject.bin\" ContentType=\"") +
                                                  pkgfix::kPml + "slideLayout+xml\"/>");
       },
       "macros in ppt/vbaProject.bin"},
  };
  // Each row starts from a fresh base package, so one row's damage does not reach the next.
  for (const Refusal& row : rows) {
    SCOPED_TRACE(row.what);
    PartMap parts = pkgfix::base();
    row.spoil(parts);
    // Written as a ZIP archive and read back through the bounded reader, as an import reads it.
    auto read = read_parts(pkgfix::zip_of(parts));
    // The archive itself has to be readable. Stopping here keeps a refusal by the reader apart
    // from a refusal by the check, which is what the rows are about.
    ASSERT_TRUE(read) << read.error();
    auto checked = check_package(std::move(*read));
    // error() may be read only when there is no value, so a package that passes has to end the
    // test before the message is compared.
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), row.message);
  }
}

// Both limits are inclusive: a package exactly at the limit passes, and one more part or one byte
// less allowance refuses it.
TEST(PackageCheck, TooLarge) {
  PartMap parts = pkgfix::base();
  // Counting starts at the number of parts already there, so the loop fills up to the limit
  // exactly. With 12 parts in the base, for example, i would run from 12 to 19,999 and add 19,988
  // parts. The added parts are empty, so the byte limit plays no role.
  const std::size_t sound = parts.size();
  for (std::size_t i = sound; i < kMostKeptParts; ++i) parts["ppt/media/x" + std::to_string(i) + ".png"] = "";
  // The loop follows the constant, so this literal is what notices a change of the limit itself.
  ASSERT_EQ(parts.size(), 20'000u);
  EXPECT_TRUE(check_package(parts));
  parts["ppt/media/one-more.png"] = "";
  EXPECT_EQ(check_package(parts).error(), "the original is too large");

  // The byte limit, exactly at and one past it (tried at a small scale; the real limit is 1 GiB).
  static_assert(kMostKeptBytes == 1'073'741'824);
  PartMap small = pkgfix::base();
  // Only the contents are added up, not the part names. As the package passes with exactly this
  // total, the check must count the same way.
  std::uint64_t total = 0;
  for (const auto& [name, bytes] : small) total += bytes.size();
  // The second argument replaces the default limits, parts first and bytes second. Leaving the
  // part limit at its usual value makes the byte limit the one that decides.
  EXPECT_TRUE(check_package(small, {kMostKeptParts, total}));
  EXPECT_EQ(check_package(small, {kMostKeptParts, total - 1}).error(), "the original is too large");
}

// A package with nothing to refuse comes out with the same part names. The equal sizes together
// with a lookup of each original name rule out both lost and added parts.
TEST(PackageCheck, SoundPackageKeepsEverything) {
  const PartMap parts = pkgfix::base();
  auto checked = check_package(parts);
  ASSERT_TRUE(checked) << checked.error();
  EXPECT_TRUE(checked->reasons.empty());
  ASSERT_EQ(checked->parts.size(), parts.size());
  for (const auto& [name, bytes] : parts) {
    SCOPED_TRACE(name);
    // Relationship parts go through the parser and the writer, so their bytes may differ from the
    // original. They are compared with the original after the same round trip.
    if (name.ends_with(".rels")) {
      // Rewritten in the writer's form, with the same relationships.
      EXPECT_EQ(checked->parts.at(name), write_rels(*parse_rels_checked(bytes)));
    } else {
      // Other parts must come through byte for byte.
      EXPECT_EQ(checked->parts.at(name), bytes);
    }
  }
}

// A macro project with its usual content type can be spared: the part and the relationship to it
// go, and the rest stays. The reason appears once, because a relationship whose target was already
// taken out adds none of its own.
TEST(PackageCheck, MacroProjectIsTakenOutAlone) {
  PartMap p = pkgfix::base();
  p["ppt/vbaProject.bin"] = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0');
  p["[Content_Types].xml"] =
      pkgfix::types("<Override PartName=\"/ppt/vbaProject.bin\" ContentType=\"application/vnd.ms-office.vbaProject\"/>");
  std::string& types = p["[Content_Types].xml"];
  const std::string plain = std::string(pkgfix::kPml) + "presentation.main+xml";
  // Turns the main part's plain type into the macro-enabled one. The search relies on the fixture
  // writing the plain type in full; if it were not found, replace would throw and the test would
  // fail.
  types.replace(types.find(plain), plain.size(), "application/vnd.ms-powerpoint.presentation.macroEnabled.main+xml");
  p["ppt/_rels/presentation.xml.rels"] =
      rels(rel("rId1", "slideMaster", "slideMasters/slideMaster1.xml") + rel("rId2", "slide", "slides/slide1.xml") +
           "<Relationship Id=\"rId9\" Type=\"http://schemas.microsoft.com/office/2006/relationships/vbaProject\" "
           "Target=\"vbaProject.bin\"/>");
  auto checked = check_package(p);
  ASSERT_TRUE(checked) << checked.error();
  EXPECT_EQ(checked->reasons, std::vector<std::string>{"macros"});
  EXPECT_FALSE(checked->parts.count("ppt/vbaProject.bin"));
  EXPECT_EQ(checked->parts.at("ppt/presentation.xml"), p.at("ppt/presentation.xml"));
  // The check leaves the list of content types as it was, so it still names the removed part and
  // the macro-enabled type of the presentation.
  EXPECT_EQ(checked->parts.at("[Content_Types].xml"), p.at("[Content_Types].xml"));
  EXPECT_EQ(kept_ids(p, "ppt/_rels/presentation.xml.rels"), (std::vector<std::string>{"rId1", "rId2"}));
}

// Two parts in the ActiveX folder give two reasons. The relationship part beside them goes with
// its source, and rId4 on the slide goes with its target, both without a further reason.
TEST(PackageCheck, ActiveXPartsAndTheirRelationships) {
  PartMap p = pkgfix::base();
  p["ppt/activeX/activeX1.xml"] = "<ax:ocx xmlns:ax=\"urn:ax\"/>";
  p["ppt/activeX/activeX1.bin"] = "binary";
  p["ppt/activeX/_rels/activeX1.xml.rels"] = rels(rel("rId1", "activeXControlBinary", "activeX1.bin"));
  p["ppt/slides/_rels/slide1.xml.rels"] =
      rels(rel("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml") + rel("rId4", "control", "../activeX/activeX1.xml"));
  auto checked = check_package(p);
  ASSERT_TRUE(checked);
  EXPECT_EQ(checked->reasons, (std::vector<std::string>{"an ActiveX control", "an ActiveX control"}));
  EXPECT_FALSE(checked->parts.count("ppt/activeX/_rels/activeX1.xml.rels"));
  // The check reports each removed part separately; it is the report that folds equal reasons into
  // one line with a count.
  EXPECT_EQ(refused_lines(checked->reasons), std::vector<std::string>{"an ActiveX control 2 times (not kept, for safety)"});
  EXPECT_EQ(kept_ids(p, "ppt/slides/_rels/slide1.xml.rels"), std::vector<std::string>{"rId1"});
}

// A notes slide that is not well formed is taken out alone, whereas the same fault in the
// presentation part or a layout refuses the package.
TEST(PackageCheck, MalformedNotesSlideGoesWithItsLinks) {
  PartMap p = pkgfix::base();
  p["ppt/notesSlides/notesSlide1.xml"] = "<p:notes>";
  // This list is sound in itself and points to a slide that exists. It has to go only because the
  // part it belongs to goes.
  p["ppt/notesSlides/_rels/notesSlide1.xml.rels"] = rels(rel("rId1", "slide", "../slides/slide1.xml"));
  auto checked = check_package(p);
  ASSERT_TRUE(checked);
  EXPECT_EQ(checked->reasons, std::vector<std::string>{"a part that is not well-formed XML"});
  EXPECT_FALSE(checked->parts.count("ppt/notesSlides/notesSlide1.xml"));
  EXPECT_FALSE(checked->parts.count("ppt/notesSlides/_rels/notesSlide1.xml.rels"));
  // The slide's relationships are untouched, since neither of them leads to the removed notes
  // slide.
  EXPECT_EQ(kept_ids(p, "ppt/slides/_rels/slide1.xml.rels"), (std::vector<std::string>{"rId1", "rId2"}));
}

TEST(PackageCheck, SlidesAreLeftToTheKeepWriter) {
  PartMap p = pkgfix::base();
  p["ppt/slides/slide1.xml"] = pkgfix::slide(
      "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"x\"><a:hlinkClick r:id=\"\" action=\"ppaction://program\"/></p:cNvPr>"
      "</p:nvSpPr></p:sp>");
  // The check gives no reason for a slide with a program action, although the same kind of action
  // in the master refuses the package.
  EXPECT_TRUE(reasons_of(p).empty());
  // A notes slide is not a slide.
  p["ppt/notesSlides/notesSlide1.xml"] = std::string("<p:notes ") + pkgfix::kPNs +
                                         "><a:hlinkHover r:id=\"\" action=\" PPAction://MACRO?name=x\"/></p:notes>";
  // The blank before the action and its mixed case do not hide it. The slide still holds its own
  // action here, so the single reason comes from the notes slide.
  EXPECT_EQ(reasons_of(p), std::vector<std::string>{"an action that runs a program or opens a file"});
}

TEST(PackageCheck, EmbeddedObjects) {
  // Builds a package whose slide has a relationship to an embedded object with the given bytes.
  // The list of content types is replaced only when a type is given; otherwise the fixture's own
  // list stands and the bytes have to decide.
  const auto with_object = [](const std::string& bytes, const std::string& type = "") {
    PartMap p = pkgfix::base();
    p["ppt/embeddings/oleObject1.bin"] = bytes;
    if (!type.empty())
      p["[Content_Types].xml"] = pkgfix::types("<Override PartName=\"/ppt/embeddings/oleObject1.bin\" ContentType=\"" +
                                               type + "\"/>");
    // rId1 is kept beside the object's rId5, so a test can tell the loss of one relationship from
    // the loss of the whole list.
    p["ppt/slides/_rels/slide1.xml.rels"] =
        rels(rel("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml") + rel("rId5", "oleObject", "../embeddings/oleObject1.bin"));
    return p;
  };
  // The container has a class id but no streams, so the class id by itself is enough to mark a
  // package object.
  const std::string package_object = cfbfix::build({cfbfix::package_clsid(), {}}).bytes;
  EXPECT_EQ(reasons_of(with_object(package_object)), std::vector<std::string>{"an embedded package object"});
  EXPECT_EQ(kept_ids(with_object(package_object), "ppt/slides/_rels/slide1.xml.rels"), std::vector<std::string>{"rId1"});
  // The data begins like the macro project above but breaks off after five more characters. An
  // object that cannot be read is taken out rather than kept unchecked.
  EXPECT_EQ(reasons_of(with_object(std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "short")),
            std::vector<std::string>{"an embedded object that could not be read"});
  // These bytes do not have the form of a container, so the macro-enabled content type alone gives
  // the reason.
  EXPECT_EQ(reasons_of(with_object("anything", "application/vnd.ms-excel.sheet.macroEnabled.12")),
            std::vector<std::string>{"macros"});
  // A readable container with another class id and an ordinary stream stays, which shows that
  // embedded objects are not refused as such.
  const std::string drawing = cfbfix::build({cfbfix::some_clsid(), {{"Contents", 2, "drawing"}}}).bytes;
  EXPECT_TRUE(reasons_of(with_object(drawing)).empty());
}

// Each row adds rId9 to the slide beside a sound rId1 and says what becomes of it.
TEST(PackageCheck, Relationships) {
  struct Row {
    const char* what;
    std::string relationship;
    std::vector<std::string> reasons;
    // False with an empty list of reasons means the relationship is dropped silently, as for a
    // target that is not in the package.
    bool kept;
    // A part added so that the target exists. Without it, rId9 would be dropped as missing and its
    // own rule would never be reached.
    std::string extra_part = "";
  };
  // An outside target is kept for hyperlinks to https or mailto, but the same kind of address on a
  // picture is refused. An outside control is reported as ActiveX, not as an outside link. The row
  // with " //x" adds the part "ppt/slides/ /x", so it is the form of the target that refuses it,
  // not a missing part.
  const std::vector<Row> rows = {
      {"web link with spaces and an upper-case scheme", rel("rId9", "hyperlink", "  HTTPS://example.test/a", true), {}, true},
      {"mail link", rel("rId9", "hyperlink", "mailto:a@example.test", true), {}, true},
      {"file link", rel("rId9", "hyperlink", "file:///etc/passwd", true), {"a link to outside the file"}, false},
      {"external picture", rel("rId9", "image", "https://example.test/a.png", true), {"a link to outside the file"}, false},
      {"external ActiveX", rel("rId9", "control", "https://example.test/x", true), {"an ActiveX control"}, false},
      {"drive letter", rel("rId9", "image", "C:/media/image1.png"), {"a link to outside the file"}, false},
      {"backslash", rel("rId9", "image", "..\\media\\image1.png"), {"a link to outside the file"}, false},
      {"blank then two slashes", rel("rId9", "image", " //x"), {"a link to outside the file"}, false, "ppt/slides/ /x"},
      {"root-relative target", rel("rId9", "image", "/ppt/media/image1.png"), {}, true},
      {"missing part", rel("rId9", "image", "../media/none.png"), {}, false},
      {"macro project by type", rel("rId9", "vbaProjectSignature", "../media/image1.png"), {"macros"}, false},
      {"project by name", rel("rId9", "x", "../media/vbaProject.bin"), {"macros"}, false, "ppt/media/vbaProject.bin"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    PartMap p = pkgfix::base();
    if (!row.extra_part.empty()) p[row.extra_part] = "x";
    p["ppt/slides/_rels/slide1.xml.rels"] =
        rels(rel("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml") + row.relationship);
    auto checked = check_package(p);
    ASSERT_TRUE(checked) << checked.error();
    // A part refused by its name adds its own reason before the relationship's.
    std::vector<std::string> reasons = checked->reasons;
    if (row.extra_part.ends_with("vbaProject.bin")) {
      // front() and erase() need at least one entry, so an empty list has to stop the test first.
      ASSERT_FALSE(reasons.empty());
      EXPECT_EQ(reasons.front(), "macros");
      reasons.erase(reasons.begin());
      EXPECT_TRUE(reasons.empty());  // the relationship to a removed part goes silently
    } else {
      EXPECT_EQ(reasons, row.reasons);
    }
    const auto ids = kept_ids(p, "ppt/slides/_rels/slide1.xml.rels");
    // rId1 survives in every row, so two ids mean rId9 was kept and one means it was dropped.
    EXPECT_EQ(ids.size(), row.kept ? 2u : 1u);
  }
}

// A relationship part needs a source: the part of the same name one folder above its _rels folder.
// The first has no slide9.xml, the second is not in a _rels folder, and the third lies one folder
// too deep. They are dropped without a reason, and the package still passes.
TEST(PackageCheck, RelationshipPartsWithoutSource) {
  PartMap p = pkgfix::base();
  p["ppt/slides/_rels/slide9.xml.rels"] = rels("");
  p["ppt/odd.rels"] = rels("");
  p["ppt/slides/_rels/sub/slide1.xml.rels"] = rels("");
  auto checked = check_package(p);
  ASSERT_TRUE(checked);
  EXPECT_TRUE(checked->reasons.empty());
  EXPECT_FALSE(checked->parts.count("ppt/slides/_rels/slide9.xml.rels"));
  EXPECT_FALSE(checked->parts.count("ppt/odd.rels"));
  EXPECT_FALSE(checked->parts.count("ppt/slides/_rels/sub/slide1.xml.rels"));
}

// No value means nothing was found. An oleObj is refused when its progId is missing, blank or
// "Package", while "Excel.Sheet.12" passes. A jump to another slide passes, but program, file,
// macro and OLE actions do not. A value that does not unescape and a DOCTYPE both count as
// malformed.
TEST(UnsafeContent, Table) {
  const std::vector<std::pair<std::string, std::optional<std::string_view>>> rows = {
      {"<a/>", std::nullopt},
      {"<p:oleObj xmlns:p='u'/>", kReasonPackageObject},
      {"<x><p:oleObj xmlns:p='u' progId='Package'/></x>", kReasonPackageObject},
      {"<oleObj progId='  '/>", kReasonPackageObject},
      {"<oleObj progId='Excel.Sheet.12'/>", std::nullopt},
      {"<oleObj r:progId='&bogus;' xmlns:r='u'/>", kReasonMalformed},
      {"<a:hlinkClick xmlns:a='u' action='ppaction://hlinksldjump'/>", std::nullopt},
      {"<a:hlinkClick xmlns:a='u'/>", std::nullopt},
      {"<hlinkClick action=' PPAction://OLE?verb=0'/>", kReasonAction},
      {"<hlinkMouseOver action='ppaction://hlinkfile'/>", kReasonAction},
      {"<hlinkHover action='ppaction://macro?name=a'/>", kReasonAction},
      {"<hlinkHover action='&bogus;'/>", kReasonMalformed},
      {"<!DOCTYPE a><a/>", kReasonMalformed},
      {"<a>", kReasonMalformed},
  };
  for (const auto& [text, want] : rows) {
    SCOPED_TRACE(text);
    EXPECT_EQ(unsafe_content(text), want);
  }
}

TEST(RefusedPartAndStructural, Names) {
  // Case does not matter for these names, and the next row shows that the folder need not be ppt.
  EXPECT_EQ(refused_part("ppt/VBAPROJECT.BIN"), kReasonMacros);
  EXPECT_EQ(refused_part("word/vbaData.xml"), kReasonMacros);
  EXPECT_EQ(refused_part("ppt/vbaProjectSignature.bin"), kReasonMacros);
  EXPECT_EQ(refused_part("PPT/ActiveX/activeX1.xml"), kReasonActiveX);
  EXPECT_EQ(refused_part("ppt/media/image1.png"), std::nullopt);
  EXPECT_TRUE(structural("[Content_Types].xml", ""));
  EXPECT_TRUE(structural("ppt/presentation.xml", ""));
  // Unlike refused_part, the structural test compares part names with their case.
  EXPECT_FALSE(structural("PPT/presentation.xml", ""));
  // Only the plain presentation type says so; the macro-enabled presentation is structural by its name.
  EXPECT_TRUE(structural("x", "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml"));
  EXPECT_FALSE(structural("x", "application/vnd.ms-powerpoint.presentation.macroEnabled.main+xml"));
  // Content types are compared without regard to case.
  EXPECT_TRUE(structural("x", "application/vnd.openxmlformats-officedocument.THEME+xml"));
  // The type must match to its end: themeOverride begins with theme but is not structural.
  EXPECT_FALSE(structural("x", "application/vnd.openxmlformats-officedocument.themeOverride+xml"));
}

// Lines follow the first appearance of each reason, and a count is written only from two on:
// macros, link, macros gives "macros 2 times" and then the link line without a number.
TEST(RefusedLines, CountsInFirstOrder) {
  EXPECT_EQ(refused_lines({"macros", "a link to outside the file", "macros"}),
            (std::vector<std::string>{"macros 2 times (not kept, for safety)", "a link to outside the file (not kept, for safety)"}));
  EXPECT_TRUE(refused_lines({}).empty());
}

// Packing and reading back must change neither names nor bytes; the other tests that go through an
// archive depend on this.
TEST(ReadParts, ThroughTheBoundedReader) {
  PartMap p = pkgfix::base();
  auto read = read_parts(pkgfix::zip_of(p));
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, p);
  // A part that unpacks far beyond its packed size is refused with the reader's sentence.
  p["ppt/media/bomb.png"] = std::string(3u << 20, '\0');
  read = read_parts(pkgfix::zip_of(p));
  ASSERT_FALSE(read);
  // Only the start and end of the sentence are compared, so the test does not depend on the text
  // between them.
  EXPECT_TRUE(read.error().starts_with("The part ppt/media/bomb.png is ")) << read.error();
  EXPECT_TRUE(read.error().ends_with("more than 200 to 1.")) << read.error();
  EXPECT_FALSE(read_parts("not a zip"));
}

}  // namespace
