// The PowerPoint import: the bytes of a .pptx package in, everything a new deck will hold out (slide
// documents, titles, notes, comments, transitions, fields, pictures, chart data, the kept original and the
// report of what did not come across). It reads no file, writes nothing and touches no deck.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quor/base/result.h"
#include "quor/json/value.h"
#include "quor/pptx_comments/read.h"
#include "quor/pptx_import/document.h"
#include "quor/pptx_import/theme.h"
#include "quor/pptx_keep/index.h"

namespace quor::pptx_import {

// A part the package limits refused makes the import end with this after the refusal's sentence.
inline constexpr std::string_view kNotOpened = " The file is not opened.";
inline constexpr std::string_view kNotReadable = "Not a readable PowerPoint file: ";
inline constexpr std::string_view kNoPresentation =
    "This file has no ppt/presentation.xml, so it is not a PowerPoint deck";
inline constexpr std::string_view kNoSlides = "No slides could be read from that file";

struct ImportedSlide {
  std::string title;
  std::string html;
  std::optional<std::string> notes;
  std::vector<quor::pptx_comments::Imported> comments;
  std::optional<std::string> section;
  std::optional<std::string> transition;
  std::optional<quor::json::Value> pptx_transition;  // stored as the slide's "pptxTransition"
  std::optional<double> advance_after;               // seconds
  bool hidden = false;
  bool hide_fields = false;
};

struct ImportedDeck {
  std::vector<ImportedSlide> slides;                           // never empty
  std::vector<std::pair<std::string, std::string>> images;     // "images/pptx-{n}.{ext}", bytes
  std::vector<std::pair<std::string, std::string>> data;       // "data/pptx-chart-{n}.csv", bytes
  std::vector<std::string> skipped;                            // the report lines, in order
  quor::pptx_keep::KeptSource kept;
  ImportedFields fields;
  // The original's page (`p:sldSz`), in EMU; PowerPoint's 16:9 default when the file names none.
  double slide_width = kDefaultSlideWidth;
  double slide_height = kDefaultSlideHeight;
};

struct ImportOptions {
  // The deck id of the kept original; `pptx_keep::new_deck_id` when not given.
  std::function<std::string()> deck_id;
};

quor::Result<ImportedDeck> import(std::string_view package, const ImportOptions& options = {});

// The extension of a picture's deck member from its part name: the text after the last '.' in lower case
// when it is 1 to 8 letters and digits and not a format that can carry script; "bin" otherwise; "png"
// for a name without '.'.
std::string media_extension(std::string_view part);

}  // namespace quor::pptx_import
