// The slide and deck-setting commands wired into the dispatcher's table rows.
#pragma once

#include "quor/app/dispatcher.h"

namespace quor::slides {

// Reading, saving, adding, duplicating, deleting and reordering slides, per-slide properties, inlining for
// display and the theme CSS; the deck settings (fields, slide size, show setup, global CSS), comments,
// chart data files and the template storage.
void register_slide_commands(quor::app::Dispatcher& d);

}  // namespace quor::slides
