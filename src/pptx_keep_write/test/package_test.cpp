// The rebuild's package model: content types, copies with their links, free names, the written archive,
// reference checks and mark removal.
#include <gtest/gtest.h>

#include "../../pptx_keep/test/package_fixture.h"
#include "quor/pptx_keep_write/package.h"
#include "quor/pptx_keep_write/refs.h"

namespace {

namespace kw = quor::pptx_keep_write;
using kw::Link;
using kw::Origin;

const kw::LinkRule kCopyAll = [](const kw::Rel&, const std::string&) { return Link::copy(); };

TEST(Pkg, LooksUpContentTypes) {
  auto p = pkgfix::base();
  p["ppt/media/IMAGE1.PNG"] = "x";
  p["ppt/noext"] = "x";
  p["[Content_Types].xml"] = pkgfix::types("<Default Extension=\"ppt/noext\" ContentType=\"text/whole\"/>");
  const kw::Pkg pkg = kw::Pkg::from_parts(p);
  EXPECT_EQ(pkg.content_type("ppt/media/IMAGE1.PNG"), "image/png");
  EXPECT_EQ(pkg.content_type("PPT/Slides/Slide1.xml"), std::string(pkgfix::kPml) + "slide+xml");
  EXPECT_EQ(pkg.content_type("ppt/noext"), "text/whole");
  p.erase("[Content_Types].xml");
  EXPECT_EQ(kw::Pkg::from_parts(p).content_type("ppt/media/image1.png"), std::nullopt);
}

TEST(Out, CopiesOncePerOriginAndFindsFreeNames) {
  auto p = pkgfix::base();
  // A cycle: the notes slide links back to its slide.
  p["ppt/notesSlides/_rels/notesSlide1.xml.rels"] = pkgfix::rels(pkgfix::rel("rId1", "slide", "../slides/slide1.xml"));
  // A link to a part that is not there goes.
  p["ppt/slides/_rels/slide1.xml.rels"] += "";
  p["ppt/slides/_rels/slide1.xml.rels"].insert(p["ppt/slides/_rels/slide1.xml.rels"].rfind("</Relationships>"),
                                               pkgfix::rel("rId9", "image", "../media/gone.png"));
  const kw::Pkg pkg = kw::Pkg::from_parts(p);
  kw::Out out;
  EXPECT_EQ(out.copy(Origin::Original, pkg, "ppt/slides/slide1.xml", kCopyAll), "ppt/slides/slide1.xml");
  EXPECT_EQ(out.copy(Origin::Original, pkg, "ppt/slides/slide1.xml", kCopyAll), "ppt/slides/slide1.xml");
  EXPECT_EQ(out.copy(Origin::Export, pkg, "ppt/slides/slide1.xml", kCopyAll), "ppt/slides/slide1-2.xml");
  EXPECT_EQ(out.copy(Origin::Export, pkg, "ppt/nothing.xml", kCopyAll), std::nullopt);
  const auto& parts = out.parts();
  EXPECT_EQ(parts.at("ppt/slides/slide1.xml"), p["ppt/slides/slide1.xml"]);
  EXPECT_EQ(parts.at("ppt/media/image1-2.png"), p["ppt/media/image1.png"]);
  const std::string rels = parts.at("ppt/slides/_rels/slide1-2.xml.rels");
  EXPECT_NE(rels.find("Target=\"../media/image1-2.png\""), std::string::npos) << rels;
  EXPECT_EQ(rels.find("rId9"), std::string::npos);
  EXPECT_NE(parts.at("ppt/notesSlides/_rels/notesSlide1-2.xml.rels").find("Target=\"../slides/slide1-2.xml\""),
            std::string::npos);
  EXPECT_EQ(out.types().at("ppt/slides/slide1-2.xml"), std::string(pkgfix::kPml) + "slide+xml");

  kw::Out named;
  named.put("ppt/media/image1.png", "a");
  named.put("ppt/media/image1-2.png", "b");
  named.put("ppt/.hidden", "c");
  auto q = p;
  q["ppt/.hidden"] = "d";
  const kw::Pkg pq = kw::Pkg::from_parts(q);
  EXPECT_EQ(named.copy(Origin::Original, pq, "ppt/media/image1.png", kCopyAll), "ppt/media/image1-3.png");
  EXPECT_EQ(named.copy(Origin::Original, pq, "ppt/.hidden", kCopyAll), "ppt/.hidden-2");
}

TEST(Out, FollowsALongChainWithoutRecursion) {
  quor::pptx_keep::PartMap p;
  constexpr int kChain = 20'000;
  for (int i = 0; i < kChain; ++i) {
    const std::string name = "ppt/c/p" + std::to_string(i) + ".xml";
    p[name] = "<x/>";
    if (i + 1 < kChain)
      p["ppt/c/_rels/p" + std::to_string(i) + ".xml.rels"] =
          pkgfix::rels(pkgfix::rel("rId1", "x", "p" + std::to_string(i + 1) + ".xml"));
  }
  const kw::Pkg pkg = kw::Pkg::from_parts(std::move(p));
  kw::Out out;
  EXPECT_EQ(out.copy(Origin::Original, pkg, "ppt/c/p0.xml", kCopyAll), "ppt/c/p0.xml");
  EXPECT_EQ(out.parts().size(), 2u * kChain - 1);
}

TEST(Out, WritesContentTypesFirstAndOnce) {
  kw::Out out;
  out.put("[Content_Types].xml", "stale");
  out.put("ppt/a.xml", "<a/>", "text/a&\"");
  out.put("ppt/_rels/a.xml.rels", "<r/>", "text/rels");
  auto zip = out.zip();
  ASSERT_TRUE(zip) << zip.error();
  auto entries = quor::pptx_keep::read_entries(*zip);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ((*entries)[0].first, "[Content_Types].xml");
  EXPECT_NE((*entries)[0].second.find(R"(<Override PartName="/ppt/a.xml" ContentType="text/a&amp;&quot;"/>)"),
            std::string::npos);
  EXPECT_EQ((*entries)[0].second.find("a.xml.rels"), std::string::npos);
}

TEST(RefsResolve, NeedsEveryReferenceAmongTheRelationships) {
  auto p = pkgfix::base();
  p["ppt/slides/slide2.xml"] = "<p:sld/>";
  p["ppt/slides/slide3.xml"] = R"(<p:sld><a:blip r:embed="rId9"/></p:sld>)";
  p["ppt/slides/slide1.xml"] = pkgfix::slide(R"(<p:pic><a:blip r:embed="rId2"/></p:pic>)");
  const kw::Pkg pkg = kw::Pkg::from_parts(p);
  EXPECT_TRUE(kw::refs_resolve(pkg, "ppt/slides/slide1.xml"));
  EXPECT_TRUE(kw::refs_resolve(pkg, "ppt/slides/slide2.xml"));
  EXPECT_FALSE(kw::refs_resolve(pkg, "ppt/slides/slide3.xml"));
}

TEST(StripPackage, CleansSlidePartsOnly) {
  auto p = pkgfix::base();
  const std::string mark = "\xEE\x80\x86" "abc/1/2#0" "\xEE\x80\x87";
  p["ppt/slides/slide1.xml"] = pkgfix::slide("<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Box" + mark + "\"/></p:nvSpPr></p:sp>");
  p["ppt/slideLayouts/slideLayout1.xml"] = "<p:sldLayout name=\"L" + mark + "\"/>";
  auto out = kw::strip_package(pkgfix::zip_of(p));
  ASSERT_TRUE(out) << out.error();
  auto back = quor::pptx_keep::read_parts(*out);
  ASSERT_TRUE(back);
  EXPECT_NE((*back)["ppt/slides/slide1.xml"].find("name=\"Box\""), std::string::npos);
  EXPECT_EQ((*back)["ppt/slideLayouts/slideLayout1.xml"], p["ppt/slideLayouts/slideLayout1.xml"]);
  EXPECT_FALSE(kw::strip_package("nope"));
}

}  // namespace
