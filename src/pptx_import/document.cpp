// Header and footer fields, and the slide documents of an imported deck.
#include "quor/pptx_import/document.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "quor/base/white_space.h"
#include "quor/pptx_import/colours.h"
#include "quor/pptx_import/shape_writer.h"
#include "text_util.h"

namespace quor::pptx_import {

namespace {

// Below this luminance a background counts as dark, and the slide's text turns light.
constexpr double kDarkBackground = 0.4;

// Joins runs without a separator, since one word may be split over several, and paragraphs with a
// space.
std::string shape_text(const Shape& s) {
  std::string out;
  for (std::size_t k = 0; k < s.paras.size(); ++k) {
    if (k) out += ' ';
    for (const auto& r : s.paras[k].runs) out += r.text;
  }
  return std::string(detail::trim(out));
}

// A prefix is compared because date fields come in numbered kinds such as datetime1.
bool field_starts(const Run& r, std::string_view prefix) { return r.field && r.field->starts_with(prefix); }

// True when the shape has runs with visible text and every one is a field of that kind.
bool only_fields(const Shape& s, std::string_view prefix) {
  // Blank runs count neither way, so a shape holding nothing else gives false.
  bool any = false;
  for (const auto& p : s.paras)
    for (const auto& r : p.runs) {
      if (detail::is_blank(r.text)) continue;
      if (!field_starts(r, prefix)) return false;
      any = true;
    }
  return any;
}

// The type of the shape's first date field with text.
std::optional<std::string> date_field(const Shape& s) {
  for (const auto& p : s.paras)
    for (const auto& r : p.runs)
      if (!detail::is_blank(r.text) && field_starts(r, "datetime")) return r.field;
  return std::nullopt;
}

// The most frequent text; of equally frequent ones the one first seen later.
std::optional<std::string> most_frequent(const std::vector<std::string>& texts) {
  // The keys are views into the texts passed in, which outlive both containers, so no text is
  // copied while counting.
  std::unordered_map<std::string_view, std::size_t> index;  // text -> its place in `counts`
  std::vector<std::pair<std::string_view, std::size_t>> counts;  // in the order first seen
  for (const auto& t : texts) {
    const auto [it, fresh] = index.try_emplace(t, counts.size());
    if (fresh) counts.emplace_back(t, 1);
    else ++counts[it->second].second;
  }
  std::optional<std::string> best;
  std::size_t best_count = 0;
  // Accepting an equal count lets the later text win: A twice, B once and C twice gives C.
  for (const auto& [text, count] : counts)
    if (count >= best_count) {
      best = std::string(text);
      best_count = count;
    }
  return best;
}

// A gradient with stops takes precedence over the fill. Its stops are averaged evenly, whatever
// their positions, and one unreadable stop makes the whole result unknown.
std::optional<double> luminance_of(const Shape& bg) {
  if (bg.gradient && !bg.gradient->stops.empty()) {
    double sum = 0;
    for (const auto& stop : bg.gradient->stops) {
      const auto l = seen_luminance(stop.colour);
      if (!l) return std::nullopt;
      sum += *l;
    }
    return sum / static_cast<double>(bg.gradient->stops.size());
  }
  if (bg.fill) return seen_luminance(*bg.fill);
  return std::nullopt;
}

// Both conditions are needed: a shape that covers the slide under another id is handled as an
// ordinary shape.
bool is_background(const Shape& s) { return s.fills_slide && s.id == std::optional<std::string>("bg"); }

// The tooltip is written only together with an action, and a blank one is left out.
std::string action_attributes(const Shape& s) {
  if (!s.action) return {};
  std::string attrs = " data-qv-action=\"" + escape(*s.action) + "\"";
  if (s.click && s.click->tooltip && !detail::is_blank(*s.click->tooltip))
    attrs += " data-qv-action-tip=\"" + escape(*s.click->tooltip) + "\"";
  return attrs;
}

// Gives a style rule that turns the slide's text light, or empty text when there is no background,
// its luminance is unknown, or it is 0.4 or more. White is used unless the background shape names
// a text colour of its own.
std::string dark_background_rule(const std::vector<Shape>& shapes) {
  const auto bg = std::find_if(shapes.begin(), shapes.end(), is_background);
  if (bg == shapes.end()) return {};
  const auto l = luminance_of(*bg);
  if (!l || *l >= kDarkBackground) return {};
  std::string colour = "#FFFFFF";
  if (bg->text_colour) {
    const auto text_l = seen_luminance(*bg->text_colour);
    // The colour goes unescaped into the style sheet, so only hex colours are accepted. A text
    // colour that is itself dark also means no rule.
    if (!is_hex_colour(*bg->text_colour) || !text_l || *text_l < kDarkBackground) return {};
    colour = *bg->text_colour;
  }
  return "\n         .slide { --qv-foreground: " + colour + "; color: " + colour + "; }";
}

// Ends inside the style element, so that the dark background rule can be appended before kMiddle
// closes it.
constexpr std::string_view kHead =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\">\n"
    "<head>\n"
    "<meta charset=\"UTF-8\">\n"
    "<title>Slide</title>\n"
    "<style>\n"
    "* { margin: 0; padding: 0; box-sizing: border-box; }\n"
    "html, body { width: 100%; height: 100%; overflow: hidden; }\n"
    "body { background: var(--qv-background); color: var(--qv-foreground);\n"
    "       font-family: system-ui, -apple-system, 'Segoe UI', sans-serif; }\n"
    "/* Imported slides are positioned the way PowerPoint positioned them,\n"
    "   as percentages of the slide so they still scale. */\n"
    ".slide { position: relative; width: 100%; height: 100%; }\n"
    "li { margin-bottom: 0.8vmin; }\n"
    "/* A title is a heading for what it is, and bold only where PowerPoint\n"
    "   set it bold (a run, the layout or the master says so). */\n"
    "h1 { font-weight: normal; }";
constexpr std::string_view kMiddle =
    "\n"
    "</style>\n"
    "</head>\n"
    "<body>\n"
    "<div class=\"slide\">\n";
constexpr std::string_view kTail =
    "</div>\n"
    "</body>\n"
    "</html>\n";

}  // namespace

// Finds the footer, slide number and date among a slide's shapes, by placeholder type first and
// otherwise by text made only of fields. A later match replaces an earlier one. The stored
// positions index this very list, so it must not be reordered or shortened before slide_document
// uses them.
SlideFurniture furniture_of(const std::vector<Shape>& shapes) {
  SlideFurniture f;
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    const Shape& s = shapes[i];
    const std::string type = s.ph_type.value_or("");
    const std::string text = shape_text(s);
    if (type == "ftr" && !text.empty()) {
      f.footer = std::pair{i, text};
    } else if (type == "sldNum") {
      // A number placeholder counts even without text, unlike a footer or date placeholder.
      f.slide_number = i;
    } else if (type == "dt" && !text.empty()) {
      f.date = SlideFurniture::Date{i, text, false, date_field(s)};
      // A date placeholder holding only typed text has no field and is therefore a fixed date.
      f.date->automatic = f.date->field.has_value();
    } else if (only_fields(s, "slidenum")) {
      f.slide_number = i;
    } else if (only_fields(s, "datetime")) {
      f.date = SlideFurniture::Date{i, text, true, date_field(s)};
    }
  }
  return f;
}

// Derives settings for the whole deck from what its slides show. A field is turned on only by more
// than half of the slides: of four, two are too few and three are enough. An empty deck turns
// nothing on.
ImportedFields deck_fields(const std::vector<SlideFurniture>& slides) {
  ImportedFields out;
  const std::size_t n = slides.size();
  std::size_t numbers = 0, dates = 0, automatic = 0;
  std::vector<std::string> footers, fixed_dates, date_fields;
  for (const auto& s : slides) {
    if (s.slide_number) ++numbers;
    if (s.footer) footers.push_back(s.footer->second);
    if (s.date) {
      ++dates;
      if (s.date->automatic) ++automatic;
      else fixed_dates.push_back(s.date->text);
      if (s.date->automatic && s.date->field) date_fields.push_back(*s.date->field);
    }
  }
  out.show_slide_number = numbers * 2 > n;
  out.show_date = dates * 2 > n;
  if (out.show_date) {
    // Measured against the slides with a date, not all slides; a tie makes the date fixed.
    out.date_auto = automatic * 2 > dates;
    if (!out.date_auto) out.fixed_date = most_frequent(fixed_dates);
    else out.date_field = most_frequent(date_fields);
  }
  // The majority test counts slides with any footer, whatever its text. Three slides with three
  // different footers pass it, and the last text is then used for the deck.
  if (footers.size() * 2 > n) out.footer = most_frequent(footers);
  auto shows = [&](const SlideFurniture& s) {
    return (out.show_slide_number && s.slide_number) || (out.show_date && s.date) || (out.footer && s.footer);
  };
  // The first slide is skipped only if it shows none of the chosen fields while a later slide
  // does; a deck of one slide cannot meet this.
  if (n >= 2 && !shows(slides.front()))
    out.skip_first_slide = std::any_of(slides.begin() + 1, slides.end(), shows);
  return out;
}

// Renders shapes with the marker and any action attributes, but without the origin keys that
// slide_document gives the slide's own shapes. A marker that is not empty must begin with a space,
// as with_attributes inserts it directly.
std::string inherited_lines(const std::vector<Shape>& shapes, const PictureMap& pictures, std::string_view marker,
                            double slide_width, double slide_height) {
  std::string lines;
  for (const auto& s : shapes)
    lines += with_attributes(render_shape_body(s, pictures, slide_width, slide_height),
                             std::string(marker) + action_attributes(s));
  return lines;
}

// Inserts the attributes right after the name of the first tag, ahead of those already there, so
// attrs must bring its own leading space. Text without a tag comes back unchanged.
std::string with_attributes(std::string line, std::string_view attrs) {
  if (attrs.empty()) return line;
  const auto lt = line.find('<');
  if (lt == std::string::npos) return line;
  std::size_t i = lt + 1;
  while (i < line.size()) {
    // Reading a code point moves i past it, so its starting byte is kept as the place to insert.
    const std::size_t at = i;
    const char32_t cp = detail::next_code_point(line, i);
    if (cp == '/' || cp == '>' || quor::is_white_space(cp)) {
      line.insert(at, attrs);
      return line;
    }
  }
  return line;
}

// Builds one slide's page and records in kept what was drawn or taken out. Deck-wide fields are
// removed first, so that groups, keys and markup cover only the remaining shapes. It changes
// draft.shapes, and the furniture positions fit only the unchanged list, so a draft can go through
// here once.
SlideDocument slide_document(SlideDraft& draft, std::size_t number, const ImportedFields& fields,
                             const DocumentContext& context, quor::pptx_keep::KeptSlide& kept) {
  SlideDocument doc;
  auto& shapes = draft.shapes;
  const SlideFurniture& f = draft.furniture;
  const bool numbers_on = fields.show_slide_number, date_on = fields.show_date, footer_on = fields.footer.has_value();
  const bool any_on = numbers_on || date_on || footer_on;
  const bool has_on = (numbers_on && f.slide_number) || (date_on && f.date) || (footer_on && f.footer);
  // Fields are hidden on a slide that showed none of those the deck turns on. The first slide is
  // left alone when skip_first_slide already covers it.
  doc.hide_fields = !any_on || has_on ? false : number == 1 ? !fields.skip_first_slide : true;

  // Copied as strings, because erasing shapes below moves or destroys the originals.
  std::vector<std::string> ids_before;
  for (const auto& s : shapes)
    if (s.id) ids_before.push_back(*s.id);

  std::vector<std::size_t> remove;
  if (numbers_on && f.slide_number) remove.push_back(*f.slide_number);
  if (date_on && f.date) remove.push_back(f.date->position);
  if (footer_on && f.footer) remove.push_back(f.footer->first);
  std::sort(remove.begin(), remove.end());
  remove.erase(std::unique(remove.begin(), remove.end()), remove.end());
  // Erasing from the highest position down keeps the others valid: taking out 2 before 5 would
  // shift the latter to 4.
  for (auto it = remove.rbegin(); it != remove.rend(); ++it)
    if (*it < shapes.size()) shapes.erase(shapes.begin() + static_cast<std::ptrdiff_t>(*it));

  std::unordered_set<std::string_view> remaining;
  for (const auto& s : shapes)
    if (s.id) remaining.insert(*s.id);
  // An id that a remaining shape still carries is not reported as removed.
  for (const auto& id : ids_before)
    if (!remaining.contains(id)) kept.furniture.push_back(id);

  // Groups in the order they first occur, with how many of their shapes are drawn.
  std::unordered_map<std::string_view, std::size_t> group_index;
  // The views point into the shapes' own group ids, which must stay unchanged while these
  // containers are in use.
  std::vector<std::pair<std::string_view, std::size_t>> groups;
  for (const auto& s : shapes) {
    if (!s.group_id) continue;
    const auto [it, fresh] = group_index.try_emplace(*s.group_id, groups.size());
    if (fresh) groups.emplace_back(*s.group_id, 1);
    else ++groups[it->second].second;
  }
  std::unordered_map<std::string_view, std::string> names;
  // Only groups with at least two drawn shapes are named and use up a number: counts of 1, 3 and 2
  // give no name, g1 and g2.
  std::size_t next_name = 1;
  for (const auto& [group, count] : groups)
    if (count >= 2) names[group] = "g" + std::to_string(next_name++);

  // Deck d1, slide 3 and shape id 7 give the key d1/3/7.
  const std::string prefix = std::string(context.deck_id) + "/" + std::to_string(number) + "/";
  // Starts from what kept already lists, so an id recorded earlier is not added again.
  std::unordered_set<std::string> drawn(kept.drawn.begin(), kept.drawn.end());
  std::unordered_set<std::string> keyed;  // "top id" NUL "origin key": each key once under its id
  for (auto& s : shapes) {
    if (s.id) {
      s.origin_key = prefix + *s.id;
      if (s.group_id) s.group_key = prefix + *s.group_id;
      // A grouped shape is recorded under its group's id, so the members of a group gather in one
      // entry.
      const std::string top = s.group_id ? *s.group_id : *s.id;
      if (drawn.insert(top).second) kept.drawn.push_back(top);
      if (keyed.insert(top + '\0' + *s.origin_key).second) kept.members[top].push_back(*s.origin_key);
    }
    if (s.group_id)
      if (const auto it = names.find(*s.group_id); it != names.end()) s.group_name = it->second;
  }

  std::string body;
  // PowerPoint draws the background, then the master's and the layout's shapes, then the slide's.
  bool inherited_written = draft.inherited.empty();
  for (const auto& s : shapes) {
    // The inherited markup goes in before the first shape that is not the background, which puts
    // it above the background and below the rest.
    if (!inherited_written && !is_background(s)) {
      body += draft.inherited;
      inherited_written = true;
    }
    std::string attrs;
    if (s.origin_key) {
      attrs += " data-pptx=\"" + escape(*s.origin_key) + "\"";
      if (s.group_key) attrs += " data-pptx-group=\"" + escape(*s.group_key) + "\"";
      if (s.alt) attrs += " data-pptx-alt=\"1\"";
    }
    if (s.group_name) attrs += " data-qv-group=\"" + escape(*s.group_name) + "\"";
    if (s.anim) attrs += " data-qv-anim=\"" + escape(s.anim->name) + "\"";
    attrs += action_attributes(s);
    body += with_attributes(render_shape_body(s, draft.pictures, context.slide_width, context.slide_height), attrs);
  }
  // Reached when the slide has no shapes beyond a background, so the inherited ones are still
  // drawn.
  if (!inherited_written) body += draft.inherited;

  // The extra 64 bytes leave room for the optional dark background rule.
  doc.html.reserve(kHead.size() + kMiddle.size() + body.size() + kTail.size() + 64);
  doc.html += kHead;
  doc.html += dark_background_rule(shapes);
  doc.html += kMiddle;
  doc.html += body;
  doc.html += kTail;
  return doc;
}

}  // namespace quor::pptx_import
