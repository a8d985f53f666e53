// Pictures: crop and fit, CSS adjustments, the recolour filter and its record.
#include <gtest/gtest.h>

#include "quor/pptx_import/picture_writer.h"

using namespace quor::pptx_import;

namespace {

// Keyed by relationship id, as a shape's embed refers to it. The path holds an ampersand so that
// each expected src also shows it written as &amp;.
const PictureMap kPictures = {{"rId2", "images/a&b.png"}};

// Leaves the crop and all colour adjustments unset, so a test's output differs from the plain
// picture just by what that test sets.
Shape picture() {
  Shape s;
  s.kind = ShapeKind::picture;
  s.embed = "rId2";
  return s;
}

}  // namespace

TEST(RenderPicture, StretchedAndMissing) {
  Shape s = picture();
  PictureParts p = render_picture(s, kPictures);
  // Stretched over the box whatever the picture's own shape, as PowerPoint draws a:stretch.
  EXPECT_EQ(p.content, R"(<img src="images/a&amp;b.png" alt="" style="width: 100%; height: 100%; object-fit: fill;">)");
  EXPECT_EQ(p.style, "");
  EXPECT_EQ(p.recolour, "");
  // An id the map does not hold gives empty content instead of an img with a broken src.
  s.embed = "rId9";
  EXPECT_EQ(render_picture(s, kPictures).content, "");
}

TEST(RenderPicture, Crops) {
  Shape s = picture();
  // The fields are left, top, right and bottom in thousandths of a percent. Half the width stays
  // visible, so the image grows to 100 / 0.5 = 200% and shifts by -25 / 0.5 = -50%; nine tenths of
  // the height stays, giving 100 / 0.9 = 111.111% and -10 / 0.9 = -11.111%.
  s.crop = Crop{25000, 10000, 25000, 0};
  PictureParts p = render_picture(s, kPictures);
  EXPECT_EQ(p.style, " overflow: hidden;");
  EXPECT_EQ(p.content, R"(<img src="images/a&amp;b.png" alt="" style="position: absolute; width: 200.000%; height: 111.111%; )"
                       R"(left: -50.000%; top: -11.111%; max-width: none;">)");
  // The two sides together cut the whole width. The visible part is then taken as 0.01 rather than
  // 0, so the division gives a finite 10000%.
  s.crop = Crop{60000, 0, 40000, 0};
  EXPECT_NE(render_picture(s, kPictures).content.find("width: 10000.000%;"), std::string::npos);
}

TEST(RenderPicture, AdjustmentsAndRecord) {
  Shape s = picture();
  s.alpha = 0.5;
  PictureParts p = render_picture(s, kPictures);
  EXPECT_EQ(p.style, " opacity: 0.50;");
  EXPECT_EQ(p.recolour, R"( data-qv-recolour="alpha 0.500")");

  s = picture();
  // A brightness change is an offset from 1, so 0.2 is written as brightness(1.20); the zero
  // contrast adds no CSS function, though the record keeps both numbers.
  s.lum = Lum{0.2, 0};
  p = render_picture(s, kPictures);
  EXPECT_EQ(p.style, " filter: brightness(1.20);");
  EXPECT_EQ(p.recolour, R"( data-qv-recolour="lum 0.200 0.000")");

  s.grayscale = true;
  s.lum = Lum{0, -0.4};
  s.bilevel = 0.5;
  s.duotone = {"#000000", "rgba(255, 0, 0, 1)"};
  // With everything set, the record keeps a fixed order of its own, which is not the order in
  // which the filter chain runs. The target's alpha becomes a hex pair: 0.5 x 255 = 127.5, rounded
  // to 128, is 80.
  s.clr_change = ColourChange{"#FFFFFF", "rgba(0, 128, 255, 0.5)"};
  p = render_picture(s, kPictures);
  EXPECT_EQ(p.recolour,
            R"( data-qv-recolour="grey; lum 0.000 -0.400; bilevel 0.500; duotone 000000 FF0000; clr FFFFFF 0080FF80")");
  // The filter id is the hash of the chain's own text, so it is computed here in the same way
  // instead of being written out; an edit to the chain's markup changes the id as well.
  const std::string chain = recolour_chain(s);
  const std::string id = "qv-recolour-" + fnv64(chain);
  EXPECT_EQ(p.style, " filter: url(#" + id + ") grayscale(1) contrast(0.60);");
  EXPECT_NE(p.content.find(R"(<svg width="0" height="0" aria-hidden="true" style="position: absolute;"><filter id=")" + id +
                           R"(" x="0" y="0" width="1" height="1" color-interpolation-filters="sRGB"><feComponentTransfer in="SourceGraphic" result="cm">)"),
            std::string::npos);
  // The chain runs colour change, then black-and-white, then duotone, each reading the previous result.
  EXPECT_NE(chain.find(R"~(<feFlood flood-color="rgb(0, 128, 255)" flood-opacity="0.5000" result="cto"/>)~"), std::string::npos);
  EXPECT_NE(chain.find(R"(<feColorMatrix in="cc" type="matrix")"), std::string::npos);
  // The threshold of 0.5 becomes a steep line: 255v - 127.5 is 0 at v = 0.5 and reaches 1 one
  // colour step higher, and clamping makes the rest black or white.
  EXPECT_NE(chain.find(R"(<feFuncR type="linear" slope="255" intercept="-127.5000"/>)"), std::string::npos);
  EXPECT_NE(chain.find(R"(<feColorMatrix in="bl" type="matrix")"), std::string::npos);
  // Each channel runs from the dark colour's value to the light one's: red from 00 to FF is 0 to
  // 1, green stays at 0.
  EXPECT_NE(chain.find(R"(<feFuncR type="table" tableValues="0.0000 1.0000"/><feFuncG type="table" tableValues="0.0000 0.0000"/>)"),
            std::string::npos);
  // White matches only the top three of the 64 steps.
  EXPECT_NE(chain.find(std::string(R"(<feFuncR type="discrete" tableValues=")") + [] {
                std::string t;
                // Entries 61 to 63 are 1. A discrete table of 64 gives entry 61 the inputs from 61
                // / 64 = 0.953, so a red value of about 244 of 255 or more counts as white.
                for (int i = 0; i < 64; ++i) t += std::string(i ? " " : "") + (i >= 61 ? "1" : "0");
                return t;
              }() + "\"/>"),
            std::string::npos);
}

TEST(RenderPicture, ColourChangeToNothingAndSharedIds) {
  Shape s = picture();
  // No target colour means the matched colour becomes transparent: the record writes it as
  // 00000000 and the flood has opacity 0.
  s.clr_change = ColourChange{"#FFFFFF", std::nullopt};
  const PictureParts p = render_picture(s, kPictures);
  EXPECT_EQ(p.recolour, R"( data-qv-recolour="clr FFFFFF 00000000")");
  EXPECT_NE(p.content.find(R"~(flood-color="rgb(0, 0, 0)" flood-opacity="0.0000")~"), std::string::npos);
  Shape other = picture();
  other.x = 999;
  other.clr_change = s.clr_change;
  EXPECT_EQ(render_picture(other, kPictures).style, p.style);  // same adjustments, same filter id
  other.clr_change->from = "#00FF00";
  EXPECT_NE(render_picture(other, kPictures).style, p.style);
  // An unparsable colour to replace, or a duotone with one bad colour, writes nothing for it.
  s.clr_change = ColourChange{"white", std::nullopt};
  s.duotone = {"#000000", "nope"};
  EXPECT_EQ(render_picture(s, kPictures).recolour, "");
  EXPECT_EQ(recolour_chain(s), "");
}
