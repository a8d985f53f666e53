// Office Math (OMML) to MathML: turns the equation fragment of a PowerPoint text run into one <math> element.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quor::omml {

// `xml` is the fragment exactly as it sits in the slide part (an m:oMath or m:oMathPara element, prefixes
// included). Answers the MathML <math> element, or nullopt when the fragment cannot be read or shows nothing;
// the caller then shows its placeholder. `display` adds display="block" (imported runs pass false).
std::optional<std::string> to_mathml(std::string_view xml, bool display);

}  // namespace quor::omml
