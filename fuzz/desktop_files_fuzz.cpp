// Every reader of the desktop services' outside files takes any bytes without crashing, and what it
// answers keeps its promises: recent entries round-trip, cleaned names are short and single-spaced.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "quor/base/utf8.h"
#include "quor/desktop/desktop.h"
#include "quor/json/reader.h"
#include "quor/recent/recent.h"
#include "quor/signin/saver.h"
#include "quor/signin/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  (void)quor::desktop::parse_recent_entries(text);
  if (auto e = quor::recent::RecentEntry::from_line(text)) {
    auto again = quor::recent::RecentEntry::from_line(e->to_line());
    if (!again || again->path != e->path || again->title != e->title) std::abort();
  }
  (void)quor::signin::saver::full_name_in_passwd(text, "root");
  if (auto name = quor::signin::saver::clean_name(text)) {
    if (name->empty() || name->front() == ' ' || name->back() == ' ' || name->find("  ") != std::string::npos ||
        !quor::is_utf8(*name))
      std::abort();
  }
  if (auto v = quor::json::parse(text)) (void)quor::signin::settings::cached_account_name_in(*v);
  (void)quor::desktop::link_address_valid(text);
  return 0;
}
