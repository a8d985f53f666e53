// The slide reading commands: each takes the deck state's lock for its whole run.
#include "quor/slides/commands.h"

#include <cstdint>

namespace quor::slides {

namespace {

using quor::app::Answer;
using quor::app::Invocation;

Result<std::uint64_t> total_slides(quor::app::Managed<quor::app::AppState>& state) {
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  const quor::app::AppState& s = **guard;
  if (!s.manifest) return err("No presentation loaded");
  return static_cast<std::uint64_t>(s.manifest->slides.size());
}

}  // namespace

void register_slide_commands(quor::app::Dispatcher& d) {
  (void)d.register_command("get_total_slides",
                           [](Invocation& inv) { return quor::app::json_answer(total_slides(inv.app_state())); });
}

}  // namespace quor::slides
