// Fuzz entry for the Office Math converter: any fragment gives MathML or nothing, never a crash, and the
// MathML it gives is well-formed XML (so text from the fragment can never open markup in the slide).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "quor/omml/omml.h"
#include "quor/xml/reader.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

constexpr std::string_view kOpen = "<math xmlns=\"http://www.w3.org/1998/Math/MathML\">";

// Each input element becomes at most a few nested output elements, so output depth stays within this.
constexpr std::size_t kOutputDepth = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto inline_math = quor::omml::to_mathml(input, false);
  const auto block_math = quor::omml::to_mathml(input, true);
  require(inline_math.has_value() == block_math.has_value());
  if (!inline_math) return 0;

  const std::string& m = *inline_math;
  require(m.starts_with(kOpen) && m.ends_with("</math>"));
  require(*block_math ==
          std::string(kOpen.substr(0, kOpen.size() - 1)) + " display=\"block\">" + m.substr(kOpen.size()));

  quor::xml::Options options;
  options.max_depth = kOutputDepth;
  quor::xml::Reader reader(m, options);
  while (true) {
    auto ev = reader.next();
    require(ev.ok());
    if (ev->kind == quor::xml::EventKind::End) break;
    require(ev->kind != quor::xml::EventKind::CData && ev->kind != quor::xml::EventKind::Comment &&
            ev->kind != quor::xml::EventKind::ProcessingInstruction);
  }
  return 0;
}
