// The per-shape bullet-marker CSS rules of imported lists and the tidying that runs on every slide save.
#pragma once

#include <string>
#include <string_view>

#include "quor/pptx_import/shape_model.h"

namespace quor::pptx_import {

inline constexpr std::string_view kBulletStyleOpen = "<style data-pptx-style>";

// Keeps, in each "<style data-pptx-style>" block of the slide, only the canonical rules whose shape key
// and class still occur in the document; blocks left empty go. A slide without such a block comes back
// byte for byte, and a block that is never closed is left as it is with everything after it.
std::string tidy_bullet_styles(std::string_view html);

}  // namespace quor::pptx_import
