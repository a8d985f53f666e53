// An imported slide's transition, automatic advance, hidden flag and entrance effects: which transition the
// deck plays, what is recorded of the PowerPoint one for a later export, and the report lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quor/json/value.h"
#include "quor/xml/reader.h"
#include "quor/pptx_import/shape_model.h"

namespace quor::pptx_import {

// One p:transition element of the slide.
struct Candidate {
  std::optional<std::uint32_t> advance_ms;
  std::string speed = "fast";
  std::optional<std::string> effect;
  std::optional<std::string> dir, orient;
  bool renderable = false;
  std::optional<std::uint32_t> duration_ms;
  bool in_choice = false;
  bool advance_on_click = true;
};

struct SlideShow {
  std::vector<Candidate> candidates;  // in document order
  bool hidden = false;
};

struct ShowSettings {
  std::optional<std::string> transition;       // a deck name, or "pptx:{effect}" with "|{fallback}"
  std::optional<quor::json::Value> pptx_transition;  // effect, rendered, durationMs, speed, advanceOnClick, unsupported
  std::optional<double> advance_after;         // seconds
  bool hidden = false;
};

// Collects a slide's transitions and show flag from the tag events of a pass over the slide, so that the
// slide reader's own pass can carry it. `stack` holds the open elements' local names, the event's own
// element not among them.
class ShowScanner {
 public:
  void start(const quor::xml::Event& tag, const std::vector<std::string_view>& stack);
  void end(const quor::xml::Event& tag, const std::vector<std::string_view>& stack);
  SlideShow take() { return std::move(show_); }

 private:
  SlideShow show_;
  std::optional<Candidate> open_;
  std::size_t open_depth_ = 0;
  bool child_seen_ = false;
};

// The slide's transitions and its show flag, in a pass of their own.
SlideShow read_slide_show(std::string_view slide);

// What the slide gets from them; the report lines name the slide by its number among the imported slides.
ShowSettings show_settings(const SlideShow& show, std::size_t slide_number, std::vector<std::string>& report);

// Every shape without an effect takes the entrance its id (else its outermost group) has in the timing tree.
void apply_entrances(std::vector<Shape>& shapes, std::string_view slide);

}  // namespace quor::pptx_import
