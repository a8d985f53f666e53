// The shape writer: box and role, paint, geometry with presets and custom outlines, shadows, lines.
#include <gtest/gtest.h>

#include "quor/pptx_import/preset_outlines.h"
#include "quor/pptx_import/shape_writer.h"

using namespace quor::pptx_import;

namespace {

// Slide size in EMU, 960 x 540 points. Left and width are percentages of the first, top and height
// of the second. The height is the shorter side, so one vmin is 68580 EMU.
constexpr double kW = 12192000;
constexpr double kH = 6858000;

// The default box comes out as left 7.50%, top 6.67%, width 15.00% and height 13.33%; for instance
// 914400 / 12192000 = 0.075.
Shape box(double x = 914400, double y = 457200, double cx = 1828800, double cy = 914400) {
  Shape s;
  s.x = x, s.y = y, s.cx = cx, s.cy = cy;
  return s;
}

Para words(const std::string& t) {
  Para p;
  p.runs.push_back(quor::pptx_import::Run{.text = t});
  return p;
}

// Fixes the slide size for the expected percentages. With no pictures passed, each embed counts as
// not found.
std::string write(const Shape& s, const PictureMap& pictures = {}) { return render_shape_body(s, pictures, kW, kH); }

bool has(const std::string& s, const std::string& what) { return s.find(what) != std::string::npos; }

}  // namespace

TEST(RenderShapeBody, BoxRoleAndFill) {
  Shape s = box();
  s.fill = "#FF0000";
  const std::string plain = write(s);
  EXPECT_TRUE(plain.starts_with(R"~(  <div data-qv-role="shape" data-qv-shape="rect" style="position: absolute; left: 7.50%; )~"
                                R"~(top: 6.67%; width: 15.00%; height: 13.33%; background: #FF0000; box-sizing: border-box;)~"))
      << plain;
  EXPECT_TRUE(plain.ends_with("</div>\n"));
  // Text turns the role from shape to body and drops data-qv-shape, while the box and the fill
  // stay the same.
  s.paras = {words("Hi")};
  EXPECT_TRUE(write(s).starts_with(R"~(  <div data-qv-role="body" style="position: absolute; left: 7.50%; top: 6.67%; )~"
                                   R"~(width: 15.00%; height: 13.33%; background: #FF0000;)~"));
  // The placeholder type outranks the text: a centred title gets the title role, and its paragraph
  // becomes an h1.
  s.ph_type = "ctrTitle";
  EXPECT_TRUE(has(write(s), R"~(data-qv-role="title")~"));
  EXPECT_TRUE(has(write(s), "<h1 "));
  // Nothing to draw: no text, fill or line.
  EXPECT_EQ(write(box()), "");
  Shape grad_only = box();
  // A gradient counts as paint just when the shape has a plain fill too; alone it leaves nothing
  // to draw.
  grad_only.gradient = Gradient{0, std::nullopt, {0, 0}, {{0, "#000000"}, {1, "#FFFFFF"}}};
  EXPECT_EQ(write(grad_only), "");
  // A fill that is not colour text counts as none.
  Shape evil = box();
  // The fill is written into a style attribute, where the semicolon would begin a second
  // declaration.
  evil.fill = "red; position: fixed";
  EXPECT_EQ(write(evil), "");
}

TEST(RenderShapeBody, TransformsTimingAndZeroSizes) {
  Shape pic = box();
  pic.kind = ShapeKind::picture;
  pic.embed = "rId1";
  pic.rot = 90;
  // A picture is mirrored as a whole through the CSS transform. The text shape below has the same
  // flip but gets no scale, since that would mirror its words.
  pic.flip_h = true;
  EXPECT_TRUE(has(write(pic, {{"rId1", "images/p.png"}}), " transform: rotate(90.00deg) scale(-1, 1);"));
  Shape text = box();
  text.paras = {words("x")};
  text.rot = 90;
  text.flip_h = true;
  // Delay and duration are held in milliseconds and written in seconds: 500 gives 0.50s and 1250
  // gives 1.25s.
  text.anim = Anim{"rise", 500, 1250};
  const std::string t = write(text);
  EXPECT_TRUE(has(t, " animation-delay: 0.50s; animation-duration: 1.25s; transform: rotate(90.00deg);")) << t;
  EXPECT_FALSE(has(t, "scale("));
  // A zero width and a negative height are left out of the style instead of being written. The
  // slide size passed below is 0 x 0 as well, and its percentages come out as 0.00 rather than a
  // division by zero.
  Shape flat = box(0, 0, 0, -5);
  flat.fill = "#000000";
  EXPECT_TRUE(has(render_shape_body(flat, {}, 0, 0), R"~(style="position: absolute; left: 0.00%; top: 0.00%; background:)~"));
}

TEST(RenderShapeBody, OutlinesAndCornerShapes) {
  Shape s = box();
  s.line = "#112233";
  // 9525 EMU make one CSS pixel, so 25400 (2 points) becomes 2.67px.
  s.line_width = 25400;
  s.dash = "sysDot";
  s.geom = "ellipse";
  EXPECT_TRUE(write(s).find(" border: 2.67px dotted #112233; box-sizing: border-box; border-radius: 50%;") !=
              std::string::npos);
  s.dash = "dash";
  // A line of width 0 is still drawn, at 1px.
  s.line_width = 0;
  s.geom = "roundRect";
  EXPECT_TRUE(has(write(s), " border: 1.00px dashed #112233; box-sizing: border-box; border-radius: 1.5vmin;"));
  // The flowchart's alternate process rounds its corners by a sixth of its shorter side: 914400 EMU of a
  // slide 6858000 high is 13.33 vmin, a sixth of that 2.22.
  s.geom = "flowChartAlternateProcess";
  EXPECT_TRUE(has(write(s), " box-sizing: border-box; border-radius: 2.22vmin;")) << write(s);
}

TEST(RenderShapeBody, PresetGeometryWithGradientStrokeFlipAndShadow) {
  Shape s = box(0, 0, 1270000, 635000);  // 100 x 50 points
  s.geom = "diamond";
  s.fill = "#FF0000";
  // An angle of 90 runs from top to bottom, hence the vector from (0.5, 0) to (0.5, 1).
  s.gradient = Gradient{90, std::nullopt, {0, 0}, {{0, "#FF0000"}, {1, "#0000FF"}}};
  s.line = "#000000";
  s.line_width = 12700;
  // The dash pattern is in multiples of the stroke width: 3 and 1 times 1.33px give 4.00 and 1.33.
  s.dash = "sysDash";
  // With a preset outline the flips go into the path's transform and into data-qv-flip, not onto
  // the div, so text in the shape would stay readable.
  s.flip_h = s.flip_v = true;
  // The distance 38100 is 0.556 vmin, and at 45 degrees each offset is 0.556 x 0.707 = 0.39. The
  // blur 50800 is 0.74 vmin, written as half, 0.37, because drop-shadow takes a standard
  // deviation. A missing colour gives black.
  s.shadow = Shadow{std::nullopt, 38100, 45, 50800};
  const std::string html = write(s);
  const std::string id = gradient_id(s);
  // The hash covers the gradient's debug text followed by x, y, cx and cy without separators: 0,
  // 0, 1270000, 635000.
  EXPECT_EQ(id, "g" + fnv64(debug_text(s.gradient) + "001270000635000"));
  // The outline is an SVG behind the text at z-index -1; isolation: isolate on the div keeps that
  // negative layer inside the shape, or the outline would slip under its neighbours. The view box
  // is stretched to the box, so the stroke is marked non-scaling to keep its width.
  EXPECT_EQ(html,
            R"~(  <div data-qv-role="shape" data-qv-shape="diamond" data-qv-flip="hv" style="position: absolute; left: 0.00%; )~"
            R"~(top: 0.00%; width: 10.42%; height: 9.26%; isolation: isolate; box-sizing: border-box; padding: 0.67vmin )~"
            R"~(1.33vmin 0.67vmin 1.33vmin; line-height: normal;"><svg data-qv-geom aria-hidden="true" viewBox="0 0 100.00 )~"
            R"~(50.00" preserveAspectRatio="none" style="position: absolute; left: 0; top: 0; width: 100%; height: 100%; )~"
            R"~(overflow: visible; z-index: -1; pointer-events: none; filter: drop-shadow(0.39vmin 0.39vmin 0.37vmin )~"
            R"~(#000000);"><defs><linearGradient id=")~" + id +
                R"~(" x1="0.500" y1="0.000" x2="0.500" y2="1.000"><stop offset="0.000" stop-color="#FF0000"/><stop )~"
                R"~(offset="1.000" stop-color="#0000FF"/></linearGradient></defs><path d="M50.00 0.00 L100.00 25.00 )~"
                R"~(L50.00 50.00 L0.00 25.00 Z" fill="url(#)~" + id +
                R"~()" stroke="#000000" stroke-width="1.33" stroke-dasharray="4.00 1.33" )~"
                R"~(vector-effect="non-scaling-stroke" stroke-linejoin="miter" transform="translate(100.00 0) scale(-1 1) )~"
                R"~(translate(0 50.00) scale(1 -1)"/></svg></div>)~"
                "\n");
  // The same gradient elsewhere on the slide gets another id.
  Shape moved = s;
  moved.x = 1;
  EXPECT_NE(gradient_id(moved), id);
}

TEST(RenderShapeBody, RadialGradientsAndCssBackgrounds) {
  Shape s = box(0, 0, 1270000, 1270000);
  s.geom = "triangle";
  s.fill = "#FFFFFF";
  // The radius reaches the farthest corner, as in the CSS form below: from (0.25, 0.5) that is the
  // square root of 0.75² + 0.5², or 0.901.
  s.gradient = Gradient{0, true, {0.25, 0.5}, {{0, "#FF0000"}, {1, "#0000FF"}}};
  EXPECT_TRUE(has(write(s), R"~(<radialGradient id=")~" + gradient_id(s) +
                                R"~(" data-circle="1" cx="0.250" cy="0.500" fx="0.250" fy="0.500" r="0.901">)~"));
  // A rectangle needs no SVG, so the same gradient becomes a CSS background image, with the fill
  // colour kept under it.
  s.geom = "rect";
  EXPECT_TRUE(has(write(s), " background: #FFFFFF; background-image: radial-gradient(circle farthest-corner at 25.0% 50.0%, "
                            "#FF0000 0.0%, #0000FF 100.0%);"));
  s.gradient->radial.reset();
  // CSS counts its angle from "upwards", a quarter turn away from the file's "to the right": 315 +
  // 90 = 405, which is 45 degrees.
  s.gradient->angle = 315;
  EXPECT_TRUE(has(write(s), " background-image: linear-gradient(45.0deg, #FF0000 0.0%, #0000FF 100.0%);"));
  // A see-through stop shows what lies under the shape, not the shape's fill colour.
  s.gradient->stops[1].colour = "rgba(0, 0, 255, 0.20)";
  EXPECT_TRUE(has(write(s), " background: transparent; background-image: linear-gradient(45.0deg, #FF0000 0.0%, "
                            "rgba(0, 0, 255, 0.20) 100.0%);"));
}

TEST(RenderShapeBody, ShadowWithoutGeometryAndCustomOutline) {
  Shape s = box(0, 0, 2540000, 1270000);
  s.fill = "#FFFFFF";
  // A blur of 68580 EMU is 1.00vmin here, unhalved, since a box-shadow takes the full blur radius.
  // A colour that cannot be read falls back to black, so the shadow itself is kept.
  s.shadow = Shadow{"#00000080", 0, 0, 68580};
  EXPECT_TRUE(has(write(s), " box-shadow: 0.00vmin 0.00vmin 1.00vmin #000000; background: #FFFFFF;"));  // not colour text
  s.shadow->colour = "rgba(0, 0, 0, 0.50)";
  EXPECT_TRUE(has(write(s), " box-shadow: 0.00vmin 0.00vmin 1.00vmin rgba(0, 0, 0, 0.50);"));

  // The outline is read for a size of 1 x 1 but drawn in a box of 200 x 100 points: its points
  // keep their own 2 x 2 space until writing, so (2, 2) lands on (200, 100). The path's own
  // fill="none" wins over the shape's white fill.
  const auto outline = cust_geom_path(
      R"~(<a:custGeom><a:pathLst><a:path w="2" h="2" fill="none"><a:moveTo><a:pt x="0" y="0"/></a:moveTo><a:lnTo><a:pt x="2" y="2"/></a:lnTo></a:path></a:pathLst></a:custGeom>)~",
      1, 1);
  ASSERT_TRUE(outline);
  s.shadow.reset();
  s.geom = "custom";
  s.cust = *outline;
  s.line = "#0000FF";
  const std::string html = write(s);
  EXPECT_TRUE(has(html, R"~(data-qv-shape="custom" style=)~")) << html;
  EXPECT_TRUE(has(html, R"~(<path d="M0.00 0.00 L200.00 100.00" fill="none" stroke="#0000FF")~"));
  // An outline beyond the 32-bit point range is not drawn.
  s.cx = 3e16;
  EXPECT_FALSE(has(write(s), "<svg"));
  // A level stroke (a shape of no height) is drawn in a box one point high, on its top edge.
  const auto level = cust_geom_path(
      R"~(<a:custGeom><a:pathLst><a:path w="221" h="0" fill="none"><a:moveTo><a:pt x="0" y="0"/></a:moveTo><a:lnTo><a:pt x="221" y="0"/></a:lnTo></a:path></a:pathLst></a:custGeom>)~",
      2540000, 0);
  ASSERT_TRUE(level) << level.error();
  s.cx = 2540000;
  // A view box of height 0 would turn off the SVG's rendering, so both the view box and the
  // element get a height of one. The width still scales normally: 221 path units become 200
  // points.
  s.cy = 0;
  s.cust = *level;
  const std::string flat = write(s);
  EXPECT_TRUE(has(flat, R"~(viewBox="0 0 200.00 1" preserveAspectRatio="none" style="position: absolute; left: 0; top: 0; width: 100%; height: 1pt;)~"))
      << flat;
  EXPECT_TRUE(has(flat, R"~(<path d="M0.00 0.00 L200.00 0.00" fill="none" stroke="#0000FF")~")) << flat;
}

TEST(RenderShapeBody, ChartsTablesPicturesAndFit) {
  Shape chart = box();
  chart.kind = ShapeKind::frame;
  // The SVG goes into the div as markup, while the two JSON texts become attribute values and have
  // their quotes and angle brackets escaped.
  chart.chart = ShapeChart{"<svg/>", R"~({"a":"<"})~", "[1]"};
  EXPECT_EQ(write(chart), R"~(  <div data-qv-role="chart" data-qv-chart="{&quot;a&quot;:&quot;&lt;&quot;}" data-qv-chart-series="[1]" )~"
                          R"~(style="position: absolute; left: 7.50%; top: 6.67%; width: 15.00%; height: 13.33%;"><svg/></div>)~"
                          "\n");
  Shape table = box();
  table.kind = ShapeKind::frame;
  table.rows = {{"a"}};
  EXPECT_TRUE(write(table).starts_with(R"~(  <div data-qv-role="table" style="position: absolute;)~"));
  Shape pic = box();
  pic.kind = ShapeKind::picture;
  pic.embed = "rId1";
  pic.alpha = 0.5;
  // On a picture the ellipse is made with border-radius: 50%, with no SVG outline.
  pic.geom = "ellipse";
  EXPECT_EQ(write(pic), "");  // not in the picture map
  EXPECT_TRUE(has(write(pic, {{"rId1", "images/a.png"}}),
                  R"~(<div data-qv-role="image" data-qv-recolour="alpha 0.500" style=)~"));
  EXPECT_TRUE(has(write(pic, {{"rId1", "images/a.png"}}), " border-radius: 50%; opacity: 0.50;"));
  Shape fit = box();
  fit.paras = {words("x")};
  // The two fractions are recorded in the file format's unit of a thousandth of a percent: 0.925
  // becomes 92500 and 0.2 becomes 20000.
  fit.autofit = Autofit{0.925, 0.2};
  EXPECT_TRUE(has(write(fit), R"~(<div data-qv-role="body" data-qv-fit="92500 20000" style=)~"));
}

TEST(RenderShapeBody, PictureFills) {
  const PictureMap pictures = {{"rId1", "images/p.png"}};
  Shape s = box();
  // The kind stays at its default: an embed on an ordinary shape is a fill, while
  // ShapeKind::picture makes the shape itself an image.
  s.embed = "rId1";
  s.geom = "diamond";
  s.line = "#0000FF";
  s.fill = "#FF0000";  // a colour the file also names is not painted under the picture
  const std::string html = write(s, pictures);
  // The outline clips the picture in the box's fractions (a 144 x 72 point box), and is drawn unfilled over it.
  EXPECT_TRUE(has(html, R"~(<clipPath id="qv-fill-)~")) << html;
  // The clip path's unit is the whole box, so points are scaled by 1 / 144 = 0.006944 and 1 / 72 =
  // 0.013889. The diamond's top corner at 72 then lands at 0.5, the middle.
  EXPECT_TRUE(has(html, R"~(clipPathUnits="objectBoundingBox"><path transform="scale(0.006944 0.013889)" d="M72.00 0.00 )~"))
      << html;
  EXPECT_TRUE(has(html, R"~(<div data-qv-picture-fill aria-hidden="true" style=)~"));
  EXPECT_TRUE(has(html, R"~(<img src="images/p.png" alt="" style="position: absolute; left: 0.000%; top: 0.000%; )~"
                        R"~(width: 100.000%; height: 100.000%; max-width: none;">)~"));
  EXPECT_TRUE(has(html, R"~(fill="none" stroke="#0000FF")~"));
  EXPECT_FALSE(has(html, "#FF0000"));
  EXPECT_LT(html.find("data-qv-picture-fill"), html.find("data-qv-geom"));  // under the outline
  // A flip turns the clip with the outline.
  s.flip_h = true;
  // SVG applies these from right to left: mirror about x = 0, move back by the width of 144
  // points, then shrink to fractions of the box.
  EXPECT_TRUE(has(write(s, pictures), R"~(scale(0.006944 0.013889) translate(144.00 0) scale(-1 1)" d=)~"));
  s.flip_h = false;

  // Where the picture stands: a:fillRect's inward offsets, then a:srcRect's part of the picture enlarged to it.
  struct Case {
    const char* what;
    // Negative offsets in the fill rectangle reach outside the box: a bottom of -20000 gives a
    // height of 120%. With both set, the lower half of the picture goes into the lower half of the
    // box: the height is 50 / 0.5 = 100%, and the top is 50 - 0.5 x 100 = 0%.
    std::optional<Crop> fill_rect, crop;
    std::string place;
  } cases[] = {
      {"fill rectangle", Crop{10000, 0, 10000, -20000}, std::nullopt,
       "left: 10.000%; top: 0.000%; width: 80.000%; height: 120.000%;"},
      {"source rectangle", std::nullopt, Crop{25000, 0, 25000, 50000},
       "left: -50.000%; top: 0.000%; width: 200.000%; height: 200.000%;"},
      {"both", Crop{0, 50000, 0, 0}, Crop{0, 50000, 0, 0}, "left: 0.000%; top: 0.000%; width: 100.000%; height: 100.000%;"},
  };
  for (const auto& c : cases) {
    Shape placed = box();
    placed.embed = "rId1";
    placed.fill_rect = c.fill_rect;
    placed.crop = c.crop;
    EXPECT_TRUE(has(write(placed, pictures), c.place)) << c.what << "\n" << write(placed, pictures);
  }

  // Without an outline the box's own corners clip the picture.
  Shape plain = box();
  plain.embed = "rId1";
  const std::string boxed = write(plain, pictures);
  EXPECT_TRUE(has(boxed, "border-radius: inherit;")) << boxed;
  EXPECT_FALSE(has(boxed, "<clipPath"));
  // A picture not in the map leaves a shape with nothing else to draw out.
  EXPECT_EQ(write(plain), "");
  // Picture bullets live on the paragraphs: a text shape is not a picture shape.
  plain.paras = {words("Hi")};
  EXPECT_TRUE(has(write(plain, pictures), "data-qv-picture-fill"));
}

TEST(RenderShapeBody, LinesWithoutHeads) {
  // A level line has no height, so the SVG is made 1px high. Its view box is a fixed 100 x 100
  // stretched to the box, and the flip just swaps the x ends.
  Shape s = box(0, 0, 1219200, 0);
  s.kind = ShapeKind::line;
  s.line_width = 9525;
  s.flip_h = true;
  // "dash" is 4 widths on and 3 off, so 4.00 3.00 at 1px. With no line colour set, the stroke
  // takes the theme's foreground variable.
  s.dash = "dash";
  EXPECT_EQ(write(s), R"~(  <svg data-qv-role="shape" data-qv-shape="line" viewBox="0 0 100 100" preserveAspectRatio="none" )~"
                      R"~(style="position: absolute; left: 0.00%; top: 0.00%; width: 10.00%; height: 1px; overflow: visible;">)~"
                      R"~(<line x1="100" y1="0" x2="0" y2="100" stroke="var(--qv-foreground)" stroke-width="1.00" )~"
                      R"~(stroke-dasharray="4.00 3.00" vector-effect="non-scaling-stroke"/></svg>)~"
                      "\n");
}

TEST(RenderShapeBody, LinesWithHeads) {
  // With heads the view box is in points, because a stretched 100 x 100 box would distort the
  // markers. The padding of 6 points widens the 100 points to 112 and moves the left edge to
  // (1270000 - 76200) / 12192000 = 9.792%.
  Shape s = box(1270000, 1270000, 1270000, 0);
  s.kind = ShapeKind::line;
  s.line = "#FF0000";
  s.line_width = 12700;
  s.rot = 30;
  s.anim = Anim{"fade-in", 100, 200};
  // The second field is the head's width across the line, the third its length along it: "lg"
  // gives markerHeight 5 and "med" gives markerWidth 3, both in stroke widths.
  s.tail = ArrowEnd{"triangle", "lg", "med"};
  const std::string html = write(s);
  // 1 point wide with a large head: 1 x 5 + 1 = 6 points of padding on every side.
  EXPECT_EQ(html, R"~(  <svg data-qv-role="shape" data-qv-shape="line" data-qv-tail="triangle" viewBox="0 0 112.000 12.000" )~"
                  R"~(preserveAspectRatio="none" style="position: absolute; left: 9.792%; top: 17.407%; width: 11.667%; )~"
                  R"~(height: 2.222%; overflow: visible; transform: rotate(30.00deg);"><defs><marker )~"
                  R"~(id="qv-tail-1270000-1270000-1270000-0" viewBox="0 0 10 10" refX="9" refY="5" )~"
                  R"~(markerUnits="strokeWidth" markerWidth="3" markerHeight="5" orient="auto-start-reverse" )~"
                  R"~(preserveAspectRatio="none"><path d="M0,0 L10,5 L0,10 z" fill="#FF0000"/></marker></defs><line )~"
                  R"~(x1="6.000" y1="6.000" x2="106.000" y2="6.000" stroke="#FF0000" stroke-width="1.000" )~"
                  R"~(marker-end="url(#qv-tail-1270000-1270000-1270000-0)"/></svg>)~"
                  "\n");
  // The line has an effect set, but no timing is written for it, unlike the text shape with
  // "rise".
  EXPECT_FALSE(has(html, "animation"));
  // The small head at the start leaves the padding at 6 points, as the larger of the two ends
  // decides it. The flip swaps the ends of the line, and marker-start still belongs to the head.
  s.head = ArrowEnd{"oval", "sm", "sm"};
  s.flip_h = true;
  // A stroke that is not colour text is replaced by the foreground variable, so none of its
  // characters reach the markup.
  s.line = "\"><script>";
  const std::string both = write(s);
  EXPECT_TRUE(has(both, R"~(data-qv-head="oval" data-qv-tail="triangle")~"));
  EXPECT_TRUE(has(both, R"~(<line x1="106.000" y1="6.000" x2="6.000" y2="6.000" stroke="var(--qv-foreground)")~"));
  EXPECT_TRUE(has(both, R"~(marker-start="url(#qv-head-1270000-1270000-1270000-0)" marker-end=)~"));
  EXPECT_FALSE(has(both, "<script>"));
}

TEST(PresetPoints, Table) {
  // Writes a missing outline as "none", so that names with and without points can be compared in
  // the same way.
  auto text = [](const char* name, double w, double h) {
    const auto p = preset_points(name, w, h);
    return p ? preset_path(*p) : std::string("none");
  };
  EXPECT_EQ(text("diamond", 100, 50), "M50.00 0.00 L100.00 25.00 L50.00 50.00 L0.00 25.00 Z");
  // The arrow's tip is half the height long, 20 of 40, so it starts at 180. The shaft takes the
  // middle half of the height, from 10 to 30.
  EXPECT_EQ(text("rightArrow", 200, 40),
            "M0.00 10.00 L180.00 10.00 L180.00 0.00 L200.00 20.00 L180.00 40.00 L180.00 30.00 L0.00 30.00 Z");
  EXPECT_EQ(text("octagon", 100, 100),
            "M29.29 0.00 L70.71 0.00 L100.00 29.29 L100.00 70.71 L70.71 100.00 L29.29 100.00 L0.00 70.71 L0.00 29.29 Z");
  // Just the first 30 characters are compared, which cuts the third point short.
  EXPECT_EQ(text("star5", 100, 100).substr(0, 30), "M50.00 0.00 L61.23 37.64 L97.5");
  // These names get no polygon; the writer draws the rounded rectangle and the ellipse with CSS
  // corners instead. The lookup is case-sensitive, so "Diamond" is unknown.
  for (const char* none : {"roundRect", "ellipse", "rect", "cloud", "Diamond", ""}) EXPECT_EQ(text(none, 10, 10), "none") << none;
  for (const char* name : {"plus", "star5", "diamond", "hexagon", "octagon", "chevron", "upArrow", "triangle", "pentagon",
                           "trapezoid", "homePlate", "leftArrow", "downArrow", "rtTriangle", "rightArrow",
                           "parallelogram", "leftRightArrow"})
    EXPECT_TRUE(preset_points(name, 10, 10)) << name;
}
