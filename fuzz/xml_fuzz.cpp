// Fuzz entry for the XML tokenizer: any input must end in events or an error, never a crash; accepted input
// must come back byte for byte from the events' raw slices, and rebuilt start tags must read back.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "quor/xml/reader.h"
#include "quor/xml/writer.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

void run(std::string_view input, quor::xml::Options options) {
  quor::xml::Reader r(input, options);
  std::string joined;
  std::size_t at = 0;
  while (true) {
    auto ev = r.next();
    if (!ev.ok()) {
      require(r.error_offset().has_value() && *r.error_offset() <= input.size());
      return;
    }
    const auto& e = *ev;
    require(e.begin == at && e.end >= e.begin && e.end <= input.size());
    require(e.raw == input.substr(e.begin, e.end - e.begin));
    at = e.end;
    if (e.kind == quor::xml::EventKind::End) break;
    joined += e.raw;
    if (e.kind == quor::xml::EventKind::Text) {
      auto strict = quor::xml::decode_text(e.content);
      (void)strict;
      (void)quor::xml::decode_text_lossy(e.content);
    }
    if (e.kind == quor::xml::EventKind::StartTag) {
      auto alone = quor::xml::parse_start_tag(e.raw);
      require(alone.ok() && alone->attributes.size() == e.attributes.size());
      for (const auto& a : e.attributes) {
        (void)quor::xml::decode_attr(a.value);
        (void)quor::xml::decode_attr_lossy(a.value);
      }
      (void)quor::xml::prefix_map(e.attributes);
      const std::string wider = quor::xml::with_attribute(input, e, "q:added", "v&<\"\t");
      auto back = quor::xml::parse_start_tag(wider);
      // The added name may repeat an attribute of the tag; anything else must read back.
      require(back.ok() || e.find_attribute("q:added") != nullptr);
    }
  }
  require(joined == input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  run(input, {});
  quor::xml::Options loose;
  loose.fragment = true;
  loose.check_end_tags = false;
  loose.report_unclosed = false;
  loose.split_references = true;
  loose.max_depth = 8;
  run(input, loose);

  // Escaped text and attribute values read back as written (control characters aside, which are replaced).
  bool controls = false;
  for (char c : input) controls |= static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r';
  if (!controls) {
    auto t = quor::xml::decode_text(quor::xml::escape_text(input));
    auto a = quor::xml::decode_attr(quor::xml::escape_attr(input));
    require(t.ok() && *t == input && a.ok() && *a == input);
  }
  return 0;
}
