// Fuzzes the comment readers of both formats over the same text: every reply points at a comment of the
// result, and times carry a zone.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "quor/pptx_comments/read.h"

namespace {

void check_threads(const std::vector<quor::pptx_comments::Imported>& list) {
  std::set<std::string> ids;
  for (const auto& c : list) ids.insert(c.id);
  for (const auto& c : list) {
    if (c.reply_to && !ids.count(*c.reply_to)) std::abort();
    if (!c.created.empty() && quor::pptx_comments::zoned(c.created) != c.created) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quor::pptx_comments;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto authors = read_authors(text);
  check_threads(read_classic(text, authors, 1));
  check_threads(read_modern(text, authors, 2));
  return 0;
}
