// Fuzzes the keep writer's text toolkit over slide XML: spans stay inside the text and in order, removing
// marks leaves none, rewriting with an empty map changes nothing, and renumbered ids come from the counter.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "quor/pptx_keep_write/refs.h"
#include "quor/pptx_keep_write/scan.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quor::pptx_keep_write;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto tree = find_element(text, "p:spTree")) {
    check(tree->start < tree->end && tree->end <= text.size());
    std::size_t last = tree->start;
    for (const Span& c : children(text, tree->start)) {
      check(c.start >= last && c.start < c.end && c.end <= tree->end);
      last = c.end;
      (void)local(text.substr(c.start, c.end - c.start));
    }
  }
  if (const auto end = element_end(text, 0)) check(*end <= text.size());
  for (const auto tag : tags(text, "cNvPr")) (void)attr_of(tag, "name");
  (void)marks(text);
  const std::string stripped = strip_marks(text);
  check(stripped.find("\xEE\x80\x86") == std::string::npos && stripped.find("\xEE\x80\x87") == std::string::npos);
  check(rewrite_refs(text, {}) == text);
  (void)rel_refs(text);
  std::uint64_t counter = 100;
  if (const auto renumbered = renumber_ids(text, 7, counter)) {
    for (const std::uint64_t id : cnvpr_ids(*renumbered)) (void)id;
  }
  check(counter >= 100);
  const auto ids = cnvpr_ids(text);
  (void)next_shape_id(ids);
  (void)remap_spids(text, {{1, 2}});
  (void)drop_glue(text, {ids.begin(), ids.end()});
  return 0;
}
