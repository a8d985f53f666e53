// The slide commands wired into the dispatcher's table rows.
#pragma once

#include "quor/app/dispatcher.h"

namespace quor::slides {

// get_total_slides.
void register_slide_commands(quor::app::Dispatcher& d);

}  // namespace quor::slides
