// The one place the text writer reaches the Office Math converter (not public).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quor::pptx_import::detail {

// Inline MathML for an equation run's Office Math XML, or none when it cannot be converted.
std::optional<std::string> equation_mathml(std::string_view omml);

}  // namespace quor::pptx_import::detail
