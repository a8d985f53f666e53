// The header and footer decision of an imported deck and the slide documents: which placeholders give way
// to the deck's own fields, origin keys and group names, the attributes added to each shape line, the text
// colour on a dark background, and the document text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quor/pptx_import/shape_model.h"
#include "quor/pptx_keep/index.h"

namespace quor::pptx_import {

// Which of a slide's shapes (positions in its shape list) are its slide-number, footer and date.
struct SlideFurniture {
  struct Date {
    std::size_t position = 0;
    std::string text;
    bool automatic = false;
    // The type of its first date field ("datetime1"), which says the form PowerPoint writes it in.
    std::optional<std::string> field;
  };
  std::optional<std::size_t> slide_number;
  std::optional<std::pair<std::size_t, std::string>> footer;
  std::optional<Date> date;
};

// The deck's header and footer settings as the slides show them.
struct ImportedFields {
  std::optional<std::string> fixed_date;
  std::optional<std::string> footer;
  bool show_slide_number = false;
  bool show_date = false;
  bool date_auto = false;
  bool skip_first_slide = false;
  // The most frequent field type of the automatic dates ("datetime1"), when the date is today's.
  std::optional<std::string> date_field;

  bool operator==(const ImportedFields&) const = default;
};

SlideFurniture furniture_of(const std::vector<Shape>& shapes);

// Fields on when more than half of the slides show them; the most frequent text (the later of equally
// frequent ones); skip-first-slide when only later slides show them.
ImportedFields deck_fields(const std::vector<SlideFurniture>& slides);

// Everything the document step needs of one slide.
struct SlideDraft {
  std::vector<Shape> shapes;
  PictureMap pictures;
  SlideFurniture furniture;
  // The lines of the shapes the slide's master and layout draw (inherited_lines), put above the slide's
  // background and below its own shapes.
  std::string inherited;
};

// The origin-key prefix of a slide: "{deck id}/{slide number}/".
struct DocumentContext {
  std::string_view deck_id;
  double slide_width = 0;
  double slide_height = 0;
};

struct SlideDocument {
  std::string html;
  bool hide_fields = false;
};

// Writes slide `number` (1-based): takes its furniture out when the deck draws those fields, gives keys and
// group names, fills the kept slide's drawn ids, members and furniture, and answers the document.
SlideDocument slide_document(SlideDraft& draft, std::size_t number, const ImportedFields& fields,
                             const DocumentContext& context, quor::pptx_keep::KeptSlide& kept);

// The lines of the shapes a master or layout draws, each marked with the inherited attribute and keeping its
// click action; `pictures` maps the part's own picture relationships.
std::string inherited_lines(const std::vector<Shape>& shapes, const PictureMap& pictures, std::string_view marker,
                            double slide_width, double slide_height);

// The line with `attrs` put right after its first element's tag name (unchanged when it has no tag).
std::string with_attributes(std::string line, std::string_view attrs);

}  // namespace quor::pptx_import
