// Equation runs through the Office Math converter, when the build has it.
#include "equations.h"

#ifdef QUOR_PPTX_HAVE_OMML
#include "quor/omml/omml.h"
#endif

namespace quor::pptx_import::detail {

std::optional<std::string> equation_mathml([[maybe_unused]] std::string_view omml) {
#ifdef QUOR_PPTX_HAVE_OMML
  // Imported equations are inline, never display blocks.
  return quor::omml::to_mathml(omml, false);
#else
  // SEAM: without the converter every equation shows its "[equation]" placeholder.
  return std::nullopt;
#endif
}

}  // namespace quor::pptx_import::detail
