// The import driver: the package opened under its limits, the package-level reads before the first slide,
// every slide's steps in order, the slide documents, and the hand-over of the kept original.
#include "quor/pptx_import/import.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "quor/base/utf8.h"
#include "quor/chart-xml/chart.h"
#include "quor/chart-xml/data.h"
#include "quor/chart-xml/svg.h"
#include "quor/container/bounded.h"
#include "quor/container/zip_reader.h"
#include "quor/pptx_import/backgrounds.h"
#include "quor/pptx_import/links.h"
#include "quor/pptx_import/master_shapes.h"
#include "quor/pptx_import/package.h"
#include "quor/pptx_import/placeholders.h"
#include "quor/pptx_import/readers.h"
#include "quor/pptx_import/show.h"
#include "quor/pptx_import/slide_reader.h"
#include "quor/pptx_import/theme.h"
#include "quor/pptx_import/titles.h"
#include "quor/pptx_keep/check.h"

namespace quor::pptx_import {

namespace {

namespace bounded = quor::container::bounded;

constexpr double kEmuPerPoint = 12'700;
constexpr std::string_view kChartLine = "a chart";
constexpr std::string_view kKeptEnding = " (not shown here; kept in the PowerPoint original)";
constexpr std::string_view kEmbeddedObjectLine = "an embedded object (not shown here; kept in the PowerPoint original)";

// Member extensions a deck would serve as documents that run script; their bytes are kept as "bin".
constexpr std::string_view kScriptCarriers[] = {"htm", "html", "xhtml", "xht", "shtml", "svg", "svgz",
                                                "xml", "xsl",  "xslt",  "js",  "mjs"};

// The chart library's palette is used where the theme names no accent.
std::vector<std::string> accent_colours(const ThemeMap& theme) {
  std::map<std::string, std::string> colours;
  for (int k = 1; k <= 6; ++k) {
    const std::string key = "accent" + std::to_string(k);
    if (const auto it = theme.find(key); it != theme.end()) colours[key] = it->second;
  }
  return quor::chart_xml::accents(colours);
}

// Stands for the slide's number in the lines of a master's or layout's shapes: a control character that
// slide documents cannot hold, taken out of those shapes' own text first.
constexpr std::string_view kSlideNumberMark = "\x1e";

// The colours a layout's or master's shapes are read with, as one key: the same part drawn under another
// colour mapping is read again. The placeholder text fills of a layout colour only placeholders.
std::string theme_digest(const ThemeMap& theme) {
  std::string all;
  for (const auto& [key, value] : theme) {
    if (key.starts_with("colour:ph:")) continue;
    all += key;
    all += '\0';
    all += value;
    all += '\0';
  }
  return fnv64(all);
}

// Whatever text of the package reaches the deck, without the characters XML cannot hold.
void keep_xml_chars(ImportedSlide& slide) {
  slide.html = xml_chars(slide.html);
  slide.title = xml_chars(slide.title);
  if (slide.notes) slide.notes = xml_chars(*slide.notes);
  if (slide.section) slide.section = xml_chars(*slide.section);
  for (auto& c : slide.comments) {
    c.author = xml_chars(c.author);
    c.text = xml_chars(c.text);
  }
}

quor::chart_xml::Resolver chart_colours(const ThemeMap& theme) {
  return [&theme](std::string_view kind, std::string_view value,
                  const quor::chart_xml::Modifiers& modifiers) -> std::optional<std::string> {
    if (kind == "schemeClr") {
      const auto c = hex_only(theme_colour(theme, value));
      if (!c) return std::nullopt;
      return modified_colour(*c, modifiers);
    }
    return modified_colour("#" + std::string(value), modifiers);
  };
}

// One import: the bounded reader, the refusals met while reading, and what is built slide by slide.
class Importer {
 public:
  Importer(bounded::BoundedZip zip, std::string deck_id) : zip_(std::move(zip)) { kept_.deck = std::move(deck_id); }

  quor::Result<ImportedDeck> run() {
    const bool has_presentation = cached("ppt/presentation.xml") != nullptr;
    if (auto failed = checkpoint()) return std::move(*failed);
    if (!has_presentation) return quor::err(std::string(kNoPresentation));
    const std::string_view presentation = text("ppt/presentation.xml");

    std::tie(width_, height_) = slide_size(presentation);
    default_size_ = default_text_size(presentation);
    indents_ = level_indents(presentation);

    const std::string_view theme_text =
        text(theme_part_name(parse_rels(text("ppt/slideMasters/_rels/slideMaster1.xml.rels"))));
    const std::string_view master_text = text("ppt/slideMasters/slideMaster1.xml");
    theme_ = theme_map(theme_text, master_text);
    fill_styles_ = fill_style_lists(theme_text);
    table_styles_ = read_table_styles(text("ppt/tableStyles.xml"));

    const Rels rels = parse_rels(text("ppt/_rels/presentation.xml.rels"));
    const auto ids = slide_ids(presentation);
    slide_parts_ = slide_order(ids, rels);
    if (slide_parts_.empty()) slide_parts_ = fallback_slide_parts(entry_names());
    positions_ = slide_positions(slide_parts_);
    sections_ = section_map(section_starts(presentation), ids, rels);

    for (const auto& name : slide_parts_) {
      if (auto failed = checkpoint()) return std::move(*failed);
      read_slide(name);
    }
    if (auto failed = checkpoint()) return std::move(*failed);
    if (deck_.slides.empty()) return quor::err(std::string(kNoSlides));

    write_documents();
    for (auto& slide : deck_.slides) keep_xml_chars(slide);
    keep_original();
    if (auto failed = checkpoint()) return std::move(*failed);
    for (auto& line : quor::pptx_keep::refused_lines(kept_.refused)) deck_.skipped.push_back(std::move(line));
    deck_.kept = std::move(kept_);
    deck_.slide_width = width_;
    deck_.slide_height = height_;
    return std::move(deck_);
  }

 private:
  // --- reading parts
  // Every part is unpacked once: what is read is kept for the later steps and for the package check, so
  // that no part is inflated twice or counted twice against the package's total.
  std::optional<std::string> part(std::string_view name) {
    auto bytes = zip_.bytes(name);
    if (!bytes) {
      if (bytes.error().kind() != bounded::Refusal::Kind::MissingPart) refusals_.push_back(bytes.error());
      return std::nullopt;
    }
    return std::move(*bytes);
  }

  const std::string* cached(std::string_view name) {
    if (const auto it = cache_.find(std::string(name)); it != cache_.end()) return &it->second;
    auto bytes = part(name);
    if (!bytes) return nullptr;
    return &cache_.emplace(std::string(name), std::move(*bytes)).first->second;
  }

  // The part as UTF-8 text (invalid sequences replaced), empty when it is absent; valid for the import.
  std::string_view text(std::string_view name) {
    const std::string* bytes = cached(name);
    if (!bytes) return {};
    if (quor::is_utf8(*bytes)) return *bytes;
    auto it = lossy_.find(std::string(name));
    if (it == lossy_.end()) it = lossy_.emplace(std::string(name), quor::lossy_utf8(*bytes)).first;
    return it->second;
  }

  std::optional<quor::Error> checkpoint() const {
    if (refusals_.empty()) return std::nullopt;
    return quor::err(refusals_.front().text() + std::string(kNotOpened));
  }

  bool refused(std::string_view name) const {
    return std::any_of(refusals_.begin(), refusals_.end(), [&](const bounded::Refusal& r) { return r.part() == name; });
  }

  std::vector<std::string> entry_names() {
    std::vector<std::string> names;
    auto& archive = zip_.archive();
    const std::uint64_t count = archive.size();
    for (std::uint64_t i = 0; i < count; ++i)
      if (auto n = package_entry_name(archive, i)) names.push_back(std::move(*n));
    return names;
  }

  // --- one slide
  void read_slide(const std::string& name) {
    if (!cached(name)) {
      if (!refused(name)) deck_.skipped.push_back("slide part " + name + " is missing");
      return;
    }
    const std::string_view slide = text(name);
    const std::size_t number = deck_.slides.size() + 1;
    const auto [folder, file] = split_part(name);
    const Rels rels = parse_rels(text(folder + "/_rels/" + file + ".rels"));
    const auto layout = target_containing(rels, "slideLayout", folder);
    const PhDefs* entry = &no_layout_;
    if (layout) {
      auto it = layout_entries_.find(*layout);
      if (it == layout_entries_.end()) it = layout_entries_.emplace(*layout, layout_entry(text(*layout))).first;
      entry = &it->second;
    }
    const ThemeMap theme = slide_theme(theme_, slide, *entry);

    SlideShapes read = parse_slide_themed(slide, theme);
    std::vector<Shape>& shapes = read.shapes;
    apply_table_styles(shapes, table_styles_);
    for (auto& s : shapes)
      if (s.fills_slide) {
        s.x = s.y = 0;
        s.cx = width_;
        s.cy = height_;
      }
    for (auto& line : read.report) deck_.skipped.push_back(std::move(line));

    auto& report = deck_.skipped;
    link_words(shapes, theme, rels, folder, positions_, report);
    PictureMap inherited_pictures;
    background(shapes, slide, layout, theme, inherited_pictures);
    link_shapes(shapes, rels, folder, positions_, report);
    apply_text_defaults(shapes, default_size_, indents_);
    inherit(shapes, layout);
    fix_text_sizes(shapes);
    SlideFurniture furniture = furniture_of(shapes);
    charts(shapes, rels, folder, theme);
    PictureMap pictures = this->pictures(shapes, rels, folder, deck_.skipped);
    pictures.merge(inherited_pictures);
    std::string inherited;
    if (layout && shows_master_shapes(slide)) {
      const std::string digest = theme_digest(theme);
      const auto master = master_of(*layout);
      if (master && layout_shows_master(*layout)) inherited += drawn_by(*master, DrawnBy::master, theme, digest);
      inherited += drawn_by(*layout, DrawnBy::layout, theme, digest);
      for (std::size_t at = 0; (at = inherited.find(kSlideNumberMark, at)) != std::string::npos;)
        inherited.replace(at, kSlideNumberMark.size(), std::to_string(number));
    }

    ImportedSlide imported;
    if (const auto notes = target_containing(rels, "notesSlide", folder)) imported.notes = notes_text(text(*notes));
    std::vector<std::string> comment_parts;
    for (const auto& [id, target] : rels)
      if (target.find("comments/") != std::string::npos) comment_parts.push_back(resolve(folder, target));
    if (!comment_parts.empty()) {
      const quor::pptx_comments::PartReader reader = [this](std::string_view n) -> std::optional<std::string> {
        const std::string* bytes = cached(n);
        if (!bytes) return std::nullopt;
        return *bytes;
      };
      imported.comments = quor::pptx_comments::read_for_slide(reader, comment_parts, number);
    }
    if (const auto it = sections_.find(name); it != sections_.end()) imported.section = it->second;
    imported.title = slide_title(shapes, number);
    apply_entrances(shapes, slide);
    ShowSettings show = show_settings(read.show, number, report);
    imported.transition = std::move(show.transition);
    imported.pptx_transition = std::move(show.pptx_transition);
    imported.advance_after = show.advance_after;
    imported.hidden = show.hidden;

    quor::pptx_keep::KeptSlide kept;
    kept.part = name;
    kept_.slides.push_back(std::move(kept));
    drafts_.push_back(SlideDraft{std::move(shapes), std::move(pictures), std::move(furniture), std::move(inherited)});
    deck_.slides.push_back(std::move(imported));
  }

  std::optional<std::string> master_of(const std::string& layout) {
    const auto it = layout_masters_.find(layout);
    if (it != layout_masters_.end()) return it->second;
    // A layout named without a folder has its relationships at "/_rels/{name}.rels", which names no part.
    const auto [folder, file] = split_part(layout, "");
    auto master = target_containing(parse_rels(text(folder + "/_rels/" + file + ".rels")), "slideMaster", folder);
    layout_masters_.emplace(layout, master);
    return master;
  }

  Shape background_shape(const Paint& paint) const {
    Shape bg;
    bg.id = "bg";
    bg.fills_slide = true;
    bg.cx = width_;
    bg.cy = height_;
    if (const auto* solid = paint.solid()) {
      bg.fill = *solid;
    } else if (const auto* g = paint.gradient()) {
      bg.gradient = *g;
      if (!g->stops.empty()) bg.fill = g->stops.front().colour;
    }
    return bg;
  }

  // The slide's background shape: its own, else its layout's, else its master's. A picture of a layout or
  // master is named in `pictures` under a key no relationship id of the slide can be.
  void background(std::vector<Shape>& shapes, std::string_view slide, const std::optional<std::string>& layout,
                  const ThemeMap& theme, PictureMap& pictures) {
    auto is_bg = [](const Shape& s) { return s.fills_slide && s.id == std::optional<std::string>("bg"); };
    if (std::none_of(shapes.begin(), shapes.end(), is_bg)) {
      // The first part that says anything.
      auto take = [&](const Background& b, const std::string* part) {
        if (b.kind == Background::Kind::paint && b.paint) {
          shapes.insert(shapes.begin(), background_shape(*b.paint));
        } else if (b.kind == Background::Kind::picture && part && b.embed) {
          const auto media = media_of(*part, *b.embed);
          const auto member = media ? member_of(*media, deck_.skipped) : std::nullopt;
          if (member) {
            const std::string key = "\x1f" + *part;
            pictures[key] = *member;
            shapes.insert(shapes.begin(), background_picture(key));
          }
        } else if (b.kind == Background::Kind::not_drawable || b.kind == Background::Kind::picture) {
          // A slide's own picture is the shape reader's; one named here could not be read.
          deck_.skipped.push_back(b.kind == Background::Kind::picture ? std::string(kUndrawableBackground) : b.reason);
        }
        return b.kind != Background::Kind::none;
      };
      // Only a part with a bg element has a background of its own; most slides have none, and are not read again.
      const bool own = tag_mentions(slide, "bg", 1) > 0 && take(background_of(slide, theme, fill_styles_), nullptr);
      if (!own && layout) {
        std::string colours;
        for (const std::string_view key : {"bg1", "tx1", "bg2", "tx2"}) {
          if (key != "bg1") colours += ',';
          colours += theme_colour(theme, key).value_or("");
        }
        std::vector<std::string> chain{*layout};
        if (auto master = master_of(*layout)) chain.push_back(std::move(*master));
        for (const auto& p : chain) {
          const std::string key = p + "|" + colours;
          auto it = backgrounds_.find(key);
          if (it == backgrounds_.end()) it = backgrounds_.emplace(key, background_of(text(p), theme, fill_styles_)).first;
          if (take(it->second, &p)) break;
        }
      }
    }
    const auto tx1 = theme_colour(theme, "tx1");
    for (auto& s : shapes)
      if (is_bg(s)) s.text_colour = tx1;
  }

  Shape background_picture(std::string key) const {
    Shape bg;
    bg.id = "bg";
    bg.fills_slide = true;
    bg.kind = ShapeKind::picture;
    bg.embed = std::move(key);
    bg.cx = width_;
    bg.cy = height_;
    return bg;
  }

  // The media part a relationship of `part` names, or none.
  std::optional<std::string> media_of(const std::string& part, const std::string& rel_id) {
    const Rels& rels = rels_of(part);
    const auto rel = rels.find(rel_id);
    if (rel == rels.end()) return std::nullopt;
    return resolve(split_part(part, "").first, rel->second);
  }

  const Rels& rels_of(const std::string& part) {
    auto it = part_rels_.find(part);
    if (it == part_rels_.end()) it = part_rels_.emplace(part, parse_rels(text(rels_part_of(part, "")))).first;
    return it->second;
  }

  // Whether a layout lets its master's shapes show, read once per layout.
  bool layout_shows_master(const std::string& layout) {
    auto it = layout_shows_.find(layout);
    if (it == layout_shows_.end()) it = layout_shows_.emplace(layout, shows_master_shapes(text(layout))).first;
    return it->second;
  }

  // What a master or layout draws besides its placeholders, as slide lines: read, linked, pictured and
  // written once per part and colour mapping; its report lines are given once per part.
  const std::string& drawn_by(const std::string& part, DrawnBy by, const ThemeMap& theme, const std::string& digest) {
    const std::string key = part + '\0' + digest;
    if (const auto it = drawn_.find(key); it != drawn_.end()) return it->second;
    PartShapes read = part_shapes(text(part), theme, table_styles_, default_size_, indents_);
    const Rels& rels = rels_of(part);
    const std::string folder = split_part(part, "").first;
    link_words(read.shapes, theme, rels, folder, positions_, read.report);
    link_shapes(read.shapes, rels, folder, positions_, read.report);
    const PictureMap pictures = this->pictures(read.shapes, rels, folder, read.report);
    // A slide number in such a shape is each slide's own: the lines are written once for all of them.
    for (auto& shape : read.shapes)
      for (auto& para : shape.paras)
        for (auto& run : para.runs) {
          std::erase(run.text, kSlideNumberMark.front());
          if (run.field == std::optional<std::string>("slidenum")) run.text = kSlideNumberMark;
        }
    if (reported_parts_.insert(part).second)
      for (const auto& line : read.report) deck_.skipped.push_back(placed_line(line, by));
    return drawn_.emplace(key, inherited_lines(read.shapes, pictures, inherited_attribute(by), width_, height_))
        .first->second;
  }

  const PlaceholderDefs& defs_of(const std::string& part) {
    auto it = defs_.find(part);
    if (it == defs_.end()) it = defs_.emplace(part, placeholder_defs(text(part))).first;
    return it->second;
  }

  void inherit(std::vector<Shape>& shapes, const std::optional<std::string>& layout) {
    static const PlaceholderDefs kNone;
    if (!layout) return inherit_placeholders(shapes, kNone, kNone);
    const PlaceholderDefs& layout_defs = defs_of(*layout);
    const auto master = master_of(*layout);
    inherit_placeholders(shapes, layout_defs, master ? defs_of(*master) : kNone);
  }

  void charts(std::vector<Shape>& shapes, const Rels& rels, const std::string& folder, const ThemeMap& theme) {
    for (auto& s : shapes) {
      if (!s.chart_rel) continue;
      const auto rel = rels.find(*s.chart_rel);
      std::optional<quor::chart_xml::Chart> chart;
      if (rel != rels.end()) {
        const std::string name = resolve(folder, rel->second);
        if (cached(name)) chart = quor::chart_xml::parse(text(name), chart_colours(theme));
      }
      if (chart) {
        std::erase_if(chart->series, [](const quor::chart_xml::Series& series) {
          return std::none_of(series.values.begin(), series.values.end(), [](const auto& v) { return v.has_value(); });
        });
        if (chart->series.empty()) chart.reset();
      }
      if (!chart) {
        deck_.skipped.emplace_back(kChartLine);
        continue;
      }
      const std::string member = "data/pptx-chart-" + std::to_string(deck_.data.size() + 1) + ".csv";
      ShapeChart render;
      render.svg = quor::chart_xml::svg(*chart, accent_colours(theme), s.cx / kEmuPerPoint, s.cy / kEmuPerPoint);
      render.binding = quor::chart_xml::json_text(quor::chart_xml::binding(*chart, member));
      render.series = quor::chart_xml::json_text(quor::chart_xml::series_json(*chart));
      s.chart = std::move(render);
      deck_.data.emplace_back(member, quor::chart_xml::csv(*chart));
    }
  }

  PictureMap pictures(const std::vector<Shape>& shapes, const Rels& rels, const std::string& folder,
                      std::vector<std::string>& report) {
    PictureMap map;
    if (rels.empty()) return map;
    for (const auto& s : shapes) {
      // Pictures, and shapes filled with a picture.
      if (!s.embed || (s.kind != ShapeKind::picture && s.kind != ShapeKind::text)) continue;
      const auto rel = rels.find(*s.embed);
      if (rel == rels.end()) continue;
      if (auto member = member_of(resolve(folder, rel->second), report)) map[*s.embed] = std::move(*member);
    }
    return map;
  }

  // The deck member of a media part, written once however many slides use it; none when it cannot be read.
  std::optional<std::string> member_of(const std::string& media, std::vector<std::string>& report) {
    if (const auto known = media_.find(media); known != media_.end()) return known->second;
    auto bytes = part(media);
    if (!bytes) {
      report.push_back("image " + media);
      return std::nullopt;
    }
    std::string member = "images/pptx-" + std::to_string(deck_.images.size() + 1) + "." + media_extension(media);
    deck_.images.emplace_back(member, std::move(*bytes));
    media_.emplace(media, member);
    return member;
  }

  // --- after the last slide
  void write_documents() {
    std::vector<SlideFurniture> furniture;
    furniture.reserve(drafts_.size());
    for (const auto& d : drafts_) furniture.push_back(d.furniture);
    deck_.fields = deck_fields(furniture);
    const DocumentContext context{kept_.deck, width_, height_};
    for (std::size_t i = 0; i < drafts_.size(); ++i) {
      SlideDocument doc = slide_document(drafts_[i], i + 1, deck_.fields, context, kept_.slides[i]);
      deck_.slides[i].html = std::move(doc.html);
      deck_.slides[i].hide_fields = doc.hide_fields;
      drafts_[i] = SlideDraft{};
    }
  }

  void keep_original() {
    quor::pptx_keep::PartMap package;
    std::unordered_map<std::string, const std::string*> pictures;
    for (const auto& [member, bytes] : deck_.images) pictures.emplace(member, &bytes);
    for (const auto& name : entry_names()) {
      if (const auto it = cache_.find(name); it != cache_.end()) {
        package.insert_or_assign(name, std::move(it->second));
      } else if (const auto member = media_.find(name); member != media_.end()) {
        package.insert_or_assign(name, *pictures.at(member->second));
      } else if (auto bytes = part(name)) {
        package.insert_or_assign(name, std::move(*bytes));
      }
    }
    cache_.clear();
    lossy_.clear();
    auto checked = quor::pptx_keep::check_package(std::move(package));
    if (!checked) {
      kept_.refused.push_back("the PowerPoint original (" + checked.error() + ")");
    } else {
      for (auto& reason : checked->reasons) kept_.refused.push_back(std::move(reason));
      for (auto& [name, bytes] : checked->parts) {
        // A picture the deck already holds is kept by reference to its member, not stored twice.
        if (const auto member = media_.find(name); member != media_.end()) kept_.media[name] = member->second;
        else kept_.parts.emplace_back(name, std::move(bytes));
      }
    }
    const bool retained = !kept_.parts.empty();
    if (!retained) {
      kept_.media.clear();
      // Without the original nothing is kept in it: the lines say so no more, wherever the thing was.
      for (auto& line : deck_.skipped)
        for (const std::string_view kept : {kOtherAction, kEmbeddedObjectLine})
          for (const DrawnBy by : {DrawnBy::master, DrawnBy::layout}) {
            if (line == kept) line.resize(line.size() - kKeptEnding.size());
            else if (line == placed_line(kept, by))
              line = placed_line(kept.substr(0, kept.size() - kKeptEnding.size()), by);
          }
    }
    for (auto& slide : deck_.slides)
      if (slide.pptx_transition) (*slide.pptx_transition)["retained"] = retained;
  }

  bounded::BoundedZip zip_;
  std::vector<bounded::Refusal> refusals_;
  std::unordered_map<std::string, std::string> cache_, lossy_;
  ImportedDeck deck_;
  quor::pptx_keep::KeptSource kept_;
  std::vector<SlideDraft> drafts_;

  double width_ = kDefaultSlideWidth, height_ = kDefaultSlideHeight;
  double default_size_ = kDefaultTextSize;
  LevelIndents indents_{};
  ThemeMap theme_;
  FillStyles fill_styles_;
  TableStyles table_styles_;
  std::vector<std::string> slide_parts_;
  SlidePositions positions_;
  std::map<std::string, std::string> sections_;

  const PhDefs no_layout_{};
  std::unordered_map<std::string, PhDefs> layout_entries_;
  std::unordered_map<std::string, std::optional<std::string>> layout_masters_;
  std::unordered_map<std::string, PlaceholderDefs> defs_;
  std::unordered_map<std::string, Background> backgrounds_;
  std::unordered_map<std::string, std::string> media_;
  std::unordered_map<std::string, Rels> part_rels_;
  std::unordered_map<std::string, bool> layout_shows_;
  std::unordered_map<std::string, std::string> drawn_;
  std::unordered_set<std::string> reported_parts_;
};

}  // namespace

std::string media_extension(std::string_view part) {
  const auto dot = part.rfind('.');
  if (dot == std::string_view::npos) return "png";
  std::string ext(part.substr(dot + 1));
  for (auto& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const bool plain = !ext.empty() && ext.size() <= 8 &&
                     std::all_of(ext.begin(), ext.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
  if (!plain || std::find(std::begin(kScriptCarriers), std::end(kScriptCarriers), ext) != std::end(kScriptCarriers))
    return "bin";
  return ext;
}

quor::Result<ImportedDeck> import(std::string_view package, const ImportOptions& options) {
  auto archive = quor::container::ZipArchive::open_checked(package);
  if (!archive) return quor::err(std::string(kNotReadable) + archive.error());
  auto zip = bounded::BoundedZip::open(std::move(*archive), bounded::package_limits());
  if (!zip) return quor::err(zip.error().text() + std::string(kNotOpened));
  std::string id = options.deck_id ? options.deck_id() : quor::pptx_keep::new_deck_id();
  return Importer(std::move(*zip), std::move(id)).run();
}

}  // namespace quor::pptx_import
