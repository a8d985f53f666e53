// Fuzz entry for the core and extended-properties rewrites. The first byte picks which optional values the
// stamp carries; the rest is the part's text. A rewrite that succeeds must give a document the strict
// reader takes whole, with one Application under the extended-properties root, and must be a fixed point.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "quor/container/office_props.h"
#include "quor/xml/reader.h"

namespace {

using namespace quor::container::meta;

void require(bool ok) {
  if (!ok) std::abort();
}

// Counts the root's children with each local name; aborts unless the text is one well-formed document.
struct Children {
  int application = 0;
  int dropped = 0;
};

Children read_whole(std::string_view xml) {
  quor::xml::Reader r(xml);
  Children c;
  for (;;) {
    auto ev = r.next();
    require(ev.ok());
    if (ev->kind == quor::xml::EventKind::End) return c;
    if (ev->is_start() && ev->depth == 1) {
      const std::string_view local = quor::xml::local_name(ev->name);
      c.application += local == "Application";
      c.dropped += local == "Company" || local == "AppVersion";
    }
  }
}

CoreProps props_for(std::uint8_t bits) {
  CoreProps p;
  p.modified = (bits & 0x40) ? std::string_view("2024-05-06T07:08:09+02:00") : std::string_view("2024-05-06T07:08:09Z");
  if (bits & 0x01) p.title = (bits & 0x80) ? std::string_view("") : std::string_view("T & <t> 'q' \"d\"");
  if (bits & 0x02) p.creator = "O'Neil \x01\r\n";
  if (bits & 0x04) p.created = (bits & 0x08) ? std::string_view("2020-01-02") : std::string_view("not a time");
  if (bits & 0x10) p.last_modified_by = "Cy";
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const CoreProps props = props_for(data[0]);
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  if (auto core = rewrite_core_xml(text, props)) {
    read_whole(*core);
    auto again = rewrite_core_xml(*core, props);
    require(again.ok() && *again == *core);
  }
  const std::string_view application = (data[0] & 0x20) ? "Vine & Co" : "Quorstudio Vine";
  if (auto app = rewrite_app_xml(text, application)) {
    const Children c = read_whole(*app);
    require(c.application == 1 && c.dropped == 0);
    auto again = rewrite_app_xml(*app, application);
    require(again.ok() && *again == *app);
  }
  read_whole(new_core_xml(props));
  (void)prefixes(text);
  return 0;
}
