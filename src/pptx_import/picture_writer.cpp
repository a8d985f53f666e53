// Pictures: the img with its crop or fit, CSS filters, the SVG recolour chain and its record.
#include "quor/pptx_import/picture_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "quor/pptx_import/colours.h"
#include "quor/pptx_import/numbers.h"

namespace quor::pptx_import {

namespace {

// A channel matches the colour to replace within this distance, about 12 of 255 steps.
constexpr double kColourTolerance = 0.0478125;
// Each step covers 1/64 of the channel range, about 0.016, so the tolerance on both sides of a
// colour spans roughly six steps.
constexpr int kTableSteps = 64;

// Clamping comes first so that the result stays within 0 to 255 and hex2 writes exactly two
// digits. A fraction of 0.5 gives 127.5, rounded to 128.
int byte_of(double fraction) { return static_cast<int>(std::round(std::clamp(fraction, 0.0, 1.0) * 255)); }

std::string hex2(int v) {
  char buf[4];
  std::snprintf(buf, sizeof buf, "%02X", v);
  return buf;
}

std::string hex6(const Rgba& c) { return hex2(byte_of(c.r)) + hex2(byte_of(c.g)) + hex2(byte_of(c.b)); }

std::optional<Rgba> parsed(const std::optional<std::string>& colour) {
  return colour ? rgba_of(*colour) : std::nullopt;
}

// Colours that cannot be read are left out. Callers test for exactly two, so with two listed
// colours one unreadable entry turns the duotone off.
std::vector<Rgba> duotone_colours(const Shape& shape) {
  std::vector<Rgba> out;
  for (const auto& c : shape.duotone)
    if (const auto v = rgba_of(c)) out.push_back(*v);
  return out;
}

// Builds the table of a discrete transfer function: entry i serves channel values from i/64 to (i
// + 1)/64 and is 1 when the middle of that step lies within the tolerance of c. For c = 0 the
// middles 0.008, 0.023 and 0.039 pass and 0.055 does not, so the table starts with three ones.
std::string match_table(double c) {
  std::string out;
  for (int i = 0; i < kTableSteps; ++i) {
    if (i) out += ' ';
    out += std::fabs((i + 0.5) / kTableSteps - c) <= kColourTolerance ? '1' : '0';
  }
  return out;
}

// Writes the weighted sum of red, green and blue into all three channels and leaves alpha alone.
// The weights add up to 1, so white stays white.
std::string luminance_step(std::string_view in, std::string_view result) {
  return "<feColorMatrix in=\"" + std::string(in) +
         "\" type=\"matrix\" values=\"0.2126 0.7152 0.0722 0 0 0.2126 0.7152 0.0722 0 0 0.2126 0.7152 0.0722 0 0 0 0 0 "
         "1 0\" result=\"" + std::string(result) + "\"/>";
}

}  // namespace

// Chains up to three steps in a fixed order: colour change, bilevel, duotone. The variable input
// holds the result name of the last step written, so each step works on the output of the one
// before; a new step must read it and then set it. The text is empty if no step applies, which
// picture_look takes as no filter needed.
std::string recolour_chain(const Shape& shape) {
  std::string chain;
  std::string input = "SourceGraphic";
  if (shape.clr_change) {
    if (const auto from = rgba_of(shape.clr_change->from)) {
      const auto to = parsed(shape.clr_change->to);
      const std::string r = to ? std::to_string(byte_of(to->r)) : "0";
      const std::string g = to ? std::to_string(byte_of(to->g)) : "0";
      const std::string b = to ? std::to_string(byte_of(to->b)) : "0";
      // Without a readable target colour the flood has zero opacity, so the matched pixels become
      // transparent.
      const std::string opacity = to ? fixed(to->a, 4) : "0.0000";
      // The tables turn each channel into 1 for a match and 0 otherwise, and the matrix puts a
      // third of each into alpha. Slope 3 and intercept -2 then leave about 1 for three matches,
      // while two matches give just under 0 and are clamped. The mask is limited to the input's
      // own alpha, so transparent areas are not filled. Finally, the flood inside the mask is
      // merged with the input outside it.
      chain += "<feComponentTransfer in=\"" + input + "\" result=\"cm\"><feFuncR type=\"discrete\" tableValues=\"" +
               match_table(from->r) + "\"/><feFuncG type=\"discrete\" tableValues=\"" + match_table(from->g) +
               "\"/><feFuncB type=\"discrete\" tableValues=\"" + match_table(from->b) +
               "\"/></feComponentTransfer><feColorMatrix in=\"cm\" type=\"matrix\" values=\"0 0 0 0 0 0 0 0 0 0 0 0 0 0 "
               "0 0.3333 0.3333 0.3333 0 0\" result=\"cs\"/><feComponentTransfer in=\"cs\" result=\"ca\"><feFuncA "
               "type=\"linear\" slope=\"3\" intercept=\"-2\"/></feComponentTransfer><feComposite in=\"ca\" in2=\"" +
               input + "\" operator=\"in\" result=\"cmask\"/><feComposite in=\"" + input +
               "\" in2=\"cmask\" operator=\"out\" result=\"ckept\"/><feFlood flood-color=\"rgb(" + r + ", " + g + ", " +
               b + ")\" flood-opacity=\"" + opacity +
               "\" result=\"cto\"/><feComposite in=\"cto\" in2=\"cmask\" operator=\"in\" result=\"cnew\"/><feMerge "
               "result=\"cc\"><feMergeNode in=\"cnew\"/><feMergeNode in=\"ckept\"/></feMerge>";
      input = "cc";
    }
  }
  if (shape.bilevel) {
    // The slope of 255 makes a steep ramp that acts as a threshold. With bilevel 0.5 the intercept
    // is -127.5: luminance 0.49 gives -2.55 and becomes 0, while 0.51 gives 2.55 and becomes 1.
    const std::string intercept = fixed(-255 * *shape.bilevel, 4);
    chain += luminance_step(input, "bg") + "<feComponentTransfer in=\"bg\" result=\"bl\">";
    for (const char* ch : {"R", "G", "B"})
      chain += std::string("<feFunc") + ch + " type=\"linear\" slope=\"255\" intercept=\"" + intercept + "\"/>";
    chain += "</feComponentTransfer>";
    input = "bl";
  }
  // A two-entry table interpolates linearly, so black takes the first colour and white the second.
  // With reds of 0.2 and 1.0, a luminance of 0.5 gives 0.6.
  if (const auto duo = duotone_colours(shape); duo.size() == 2) {
    chain += luminance_step(input, "dg") + "<feComponentTransfer in=\"dg\" result=\"duo\">";
    chain += "<feFuncR type=\"table\" tableValues=\"" + fixed(duo[0].r, 4) + " " + fixed(duo[1].r, 4) + "\"/>";
    chain += "<feFuncG type=\"table\" tableValues=\"" + fixed(duo[0].g, 4) + " " + fixed(duo[1].g, 4) + "\"/>";
    chain += "<feFuncB type=\"table\" tableValues=\"" + fixed(duo[0].b, 4) + " " + fixed(duo[1].b, 4) + "\"/>";
    chain += "</feComponentTransfer>";
    input = "duo";
  }
  return chain;
}

namespace {

// The picture's opacity and filters as style declarations, and the SVG filter element its recolour chain
// needs (empty without one).
struct PictureLook {
  std::string style;
  std::string filter;
};

PictureLook picture_look(const Shape& shape) {
  PictureLook look;
  if (shape.alpha && *shape.alpha < 1) look.style += " opacity: " + fixed(*shape.alpha, 2) + ";";
  const std::string chain = recolour_chain(shape);
  std::string filter_id;
  std::vector<std::string> filters;
  if (!chain.empty()) {
    // The id is derived from the chain's text, so pictures with the same recolouring get the same
    // id and an identical filter definition.
    filter_id = "qv-recolour-" + fnv64(chain);
    filters.push_back("url(#" + filter_id + ")");
    // SVG filters work in linear RGB unless told otherwise; sRGB keeps the pixel values on the
    // same scale as the match tables and colours in the chain.
    look.filter = "<svg width=\"0\" height=\"0\" aria-hidden=\"true\" style=\"position: absolute;\"><filter id=\"" +
                  filter_id + "\" x=\"0\" y=\"0\" width=\"1\" height=\"1\" color-interpolation-filters=\"sRGB\">" +
                  chain + "</filter></svg>";
  }
  // CSS applies the functions in list order, so the recolour filter sees the untouched picture,
  // and grey, brightness and contrast act on its result.
  if (shape.grayscale) filters.push_back("grayscale(1)");
  // The stored value is an offset from no change, while CSS expects a factor: 0.2 becomes
  // brightness(1.20), and 0 adds nothing.
  if (shape.lum && shape.lum->brightness != 0) filters.push_back("brightness(" + fixed(shape.lum->brightness + 1, 2) + ")");
  if (shape.lum && shape.lum->contrast != 0) filters.push_back("contrast(" + fixed(shape.lum->contrast + 1, 2) + ")");
  if (!filters.empty()) {
    std::string joined;
    for (std::size_t k = 0; k < filters.size(); ++k) joined += (k ? " " : "") + filters[k];
    look.style += " filter: " + joined + ";";
  }
  return look;
}

}  // namespace

// Draws a picture as the fill of a shape's box, using fractions of the box for all positions. It
// returns an empty text if the shape has no embed id or the id is not in pictures.
std::string picture_fill(const Shape& shape, const PictureMap& pictures, std::string_view outline,
                         std::string_view transform, double w, double h) {
  const auto src = shape.embed ? pictures.find(*shape.embed) : pictures.end();
  if (src == pictures.end()) return {};
  // Where the picture stands in the box (a:fillRect: inward offsets, in 100000ths of the box).
  double left = 0, top = 0, width = 1, height = 1;
  if (shape.fill_rect) {
    const Crop& f = *shape.fill_rect;
    left = f.l / 100000;
    top = f.t / 100000;
    width = 1 - (f.l + f.r) / 100000;
    height = 1 - (f.t + f.b) / 100000;
  }
  // The part of the picture shown there (a:srcRect): the whole picture is that much larger.
  if (shape.crop) {
    const Crop& c = *shape.crop;
    // The floor of 0.01 prevents division by zero or a negative size when the crops cover the
    // whole picture, and limits the enlargement to 100 times.
    const double fx = std::max(1 - (c.l + c.r) / 100000, 0.01), fy = std::max(1 - (c.t + c.b) / 100000, 0.01);
    width /= fx;
    height /= fy;
    // Uses the width already enlarged above, so the order matters. Crops of 25000 left and right
    // give fx 0.5, width 2 and left -0.5: the picture is twice as wide as the box and moved back
    // by half a box.
    left -= c.l / 100000 * width;
    top -= c.t / 100000 * height;
  }
  const PictureLook look = picture_look(shape);
  std::string clip, clip_style = " border-radius: inherit;";
  // Both sides must be positive because the scale divides by them; otherwise the fill keeps the
  // box's corner radius as its only clip. The outline's own transform is written after the scale,
  // which in SVG means it is applied to the path first.
  if (!outline.empty() && w > 0 && h > 0) {
    const std::string id = "qv-fill-" + fnv64(std::string(outline) + std::string(transform) + src->second);
    // In the box's own fractions, so that the clip follows the box as the slide scales.
    clip = "<svg width=\"0\" height=\"0\" aria-hidden=\"true\" style=\"position: absolute;\"><clipPath id=\"" + id +
           "\" clipPathUnits=\"objectBoundingBox\"><path transform=\"scale(" + fixed(1 / w, 6) + " " + fixed(1 / h, 6) +
           ")" + (transform.empty() ? "" : " " + std::string(transform)) + "\" d=\"" + std::string(outline) +
           "\"/></clipPath></svg>";
    clip_style = " clip-path: url(#" + id + ");";
  }
  // The wrapper hides what the crop pushes outside the box, sits behind the shape's content
  // through its negative z-index, and lets pointer events through.
  return clip + look.filter +
         "<div data-qv-picture-fill aria-hidden=\"true\" style=\"position: absolute; left: 0; top: 0; width: 100%; "
         "height: 100%; overflow: hidden; z-index: -1; pointer-events: none;" + clip_style + look.style +
         "\"><img src=\"" + escape(src->second) + "\" alt=\"\" style=\"position: absolute; left: " + fixed(left * 100, 3) +
         "%; top: " + fixed(top * 100, 3) + "%; width: " + fixed(width * 100, 3) + "%; height: " + fixed(height * 100, 3) +
         "%; max-width: none;\"></div>";
}

// Returns the style, content and recolour record separately. The style and record are filled even
// when no picture is found; only the content depends on the source.
PictureParts render_picture(const Shape& shape, const PictureMap& pictures) {
  PictureParts parts;
  const PictureLook look = picture_look(shape);
  parts.style += look.style;

  const auto src = shape.embed ? pictures.find(*shape.embed) : pictures.end();
  if (src != pictures.end()) {
    const std::string source = escape(src->second);
    if (shape.crop) {
      const Crop& c = *shape.crop;
      parts.style += " overflow: hidden;";
      const double fx = std::max(1 - (c.l + c.r) / 100000, 0.01);
      const double fy = std::max(1 - (c.t + c.b) / 100000, 0.01);
      // Same arithmetic as in picture_fill for a picture that fills the whole box. Crops of 20000
      // left and 30000 right give fx 0.5, a width of 200% and a left of -40%.
      parts.content = "<img src=\"" + source + "\" alt=\"\" style=\"position: absolute; width: " + fixed(100 / fx, 3) +
                      "%; height: " + fixed(100 / fy, 3) + "%; left: " + fixed(-(c.l / 100000) / fx * 100, 3) +
                      "%; top: " + fixed(-(c.t / 100000) / fy * 100, 3) + "%; max-width: none;\">";
    } else {
      // Stretched over its box, as a:stretch says and as a cropped picture is.
      parts.content = "<img src=\"" + source + "\" alt=\"\" style=\"width: 100%; height: 100%; object-fit: fill;\">";
    }
    // The style refers to the filter by its id, so the definition has to travel with the image.
    parts.content += look.filter;
  }

  // Collects the adjustments in readable form, in a fixed order and joined by semicolons, for
  // example: grey; alpha 0.500. The duotone and clr entries use the same conditions as
  // recolour_chain, so a change there belongs here too.
  std::vector<std::string> record;
  if (shape.grayscale) record.push_back("grey");
  if (shape.lum) record.push_back("lum " + fixed(shape.lum->brightness, 3) + " " + fixed(shape.lum->contrast, 3));
  if (shape.alpha && *shape.alpha < 1) record.push_back("alpha " + fixed(*shape.alpha, 3));
  if (shape.bilevel) record.push_back("bilevel " + fixed(*shape.bilevel, 3));
  if (const auto duo = duotone_colours(shape); duo.size() == 2)
    record.push_back("duotone " + hex6(duo[0]) + " " + hex6(duo[1]));
  if (shape.clr_change) {
    if (const auto from = rgba_of(shape.clr_change->from)) {
      const auto to = parsed(shape.clr_change->to);
      // The target has eight digits, the last two being its alpha. The zeros for an unreadable
      // target mirror the transparent flood in the filter.
      record.push_back("clr " + hex6(*from) + " " + (to ? hex6(*to) + hex2(byte_of(to->a)) : "00000000"));
    }
  }
  if (!record.empty()) {
    std::string joined;
    for (std::size_t k = 0; k < record.size(); ++k) joined += (k ? "; " : "") + record[k];
    parts.recolour = " data-qv-recolour=\"" + joined + "\"";
  }
  return parts;
}

}  // namespace quor::pptx_import
