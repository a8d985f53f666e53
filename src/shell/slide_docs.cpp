// The slide documents handed over for frames, and the one policy they are answered under.
#include "slide_docs.h"

#include <algorithm>
#include <set>

namespace quor::shell {

namespace {

constexpr std::string_view kHashPrefix = "'sha256-";
// A SHA-256 digest in base64: 43 characters and one "=".
constexpr std::size_t kDigestChars = 43;

// The "=" of the padding is not part of this set, so valid_source can demand it at the very end
// alone.
bool is_base64(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// A source is matched whole and never trimmed or unescaped: a stray ";" let through here would end
// script-src and begin a directive of its own.
bool valid_source(std::string_view s) {
  if (s == "'none'" || s == "'unsafe-hashes'") return true;
  // The prefix is 8 characters, so a hash source is exactly 8 + 43 + 2 = 53 long; with the length
  // settled here, the slices below stay in range.
  if (s.size() != kHashPrefix.size() + kDigestChars + 2 || s.substr(0, kHashPrefix.size()) != kHashPrefix) return false;
  const std::string_view digest = s.substr(kHashPrefix.size(), kDigestChars);
  for (char c : digest)
    if (!is_base64(c)) return false;
  return s.substr(kHashPrefix.size() + kDigestChars) == "='";
}

}  // namespace

bool valid_script_sources(std::string_view sources) {
  if (sources.empty()) return false;
  std::size_t from = 0;
  // The bound is <= so that a trailing space leaves one last empty source, which is refused;
  // without one, from ends at size + 1 and the loop stops.
  while (from <= sources.size()) {
    std::size_t space = sources.find(' ', from);
    if (space == std::string_view::npos) space = sources.size();
    if (!valid_source(sources.substr(from, space - from))) return false;
    from = space + 1;
  }
  return true;
}

// The sources are pasted in unchecked, so they must have passed valid_script_sources first, as put
// sees to.
std::string slide_frame_policy(std::string_view script_sources) {
  return "default-src 'none'; script-src " + std::string(script_sources) +
         "; style-src 'unsafe-inline'; img-src data: blob:; font-src data: blob:; media-src data: blob:; "
         "object-src 'none'; base-uri 'none'; form-action 'none'";
}

quor::Result<std::string> SlideDocs::put(std::string id, std::string_view body, std::uint64_t window,
                                         std::optional<std::uint64_t> slide) {
  // Only the first line feed divides the body; later ones belong to the document, which may be
  // empty.
  const std::size_t line_end = body.find('\n');
  if (line_end == std::string_view::npos) return quor::err("a slide document needs its script sources first");
  const std::string_view sources = body.substr(0, line_end);
  if (!valid_script_sources(sources)) return quor::err("a slide document's script sources are not hashes");
  const std::string_view html = body.substr(line_end + 1);
  if (html.size() > kMaxBytes) return quor::err("a slide document is too large to show");
  // The older document under this id goes first: emplace would not replace it, and its bytes would
  // count against the new one. The eviction below ends because html alone fits within kMaxBytes.
  drop(id);
  while (!order_.empty() && (docs_.size() >= kMaxDocs || bytes_ + html.size() > kMaxBytes)) drop(order_.front());
  bytes_ += html.size();
  docs_.emplace(id, Doc{slide_frame_policy(sources), std::string(html), window, slide, Stage::kHanded});
  order_.push_back(id);
  return id;
}

// The pointer holds until this document is dropped, which a later put may do to make room; changes
// to other map entries do not move it.
const SlideDocs::Doc* SlideDocs::find(std::string_view id) const {
  auto it = docs_.find(id);
  return it == docs_.end() ? nullptr : &it->second;
}

// The id is still read after the map entry is erased, so it must not view a key of docs_. A view
// of order_.front(), as put passes, lasts until the final erase.
void SlideDocs::drop(std::string_view id) {
  auto it = docs_.find(id);
  if (it == docs_.end()) return;
  bytes_ -= it->second.html.size();
  docs_.erase(it);
  for (auto o = order_.begin(); o != order_.end(); ++o)
    if (*o == id) {
      order_.erase(o);
      break;
    }
}

namespace {

template <class Fn>
void each_id(std::string_view ids, Fn fn) {
  while (!ids.empty()) {
    const std::size_t comma = ids.find(',');
    fn(ids.substr(0, comma));
    // Without a comma the rest is cleared by hand: npos + 1 wraps to 0 and would give the same
    // list again for ever.
    ids = comma == std::string_view::npos ? std::string_view() : ids.substr(comma + 1);
  }
}

}  // namespace

void SlideDocs::drop_list(std::string_view ids) {
  each_id(ids, [&](std::string_view id) { drop(id); });
}

void SlideDocs::served(std::string_view id) {
  auto it = docs_.find(id);
  // A frame asked again (the engine loads a document anew now and then) runs its scripts again.
  if (it != docs_.end()) it->second.stage = Stage::kLoading;
}

void SlideDocs::loaded_list(std::string_view ids) {
  each_id(ids, [&](std::string_view id) {
    auto it = docs_.find(id);
    // A report for a document no frame has asked for yet is ignored, so kLoaded is reached only
    // through kLoading.
    if (it != docs_.end() && it->second.stage == Stage::kLoading) it->second.stage = Stage::kLoaded;
  });
}

void SlideDocs::drop_window(std::uint64_t window) {
  // The ids are copied out first, since drop erases from the map this loop walks and reads its id
  // after that.
  std::vector<std::string> gone;
  for (const auto& [id, doc] : docs_)
    if (doc.window == window) gone.push_back(id);
  for (const std::string& id : gone) drop(id);
}

std::vector<std::uint64_t> SlideDocs::suspects(std::uint64_t window) const {
  std::set<std::uint64_t> loading, loaded;
  for (const auto& [id, doc] : docs_) {
    // This asks whether a slide is set, not its value, so slide 0 counts.
    if (doc.window != window || !doc.slide) continue;
    if (doc.stage == Stage::kLoading) loading.insert(*doc.slide);
    else if (doc.stage == Stage::kLoaded) loaded.insert(*doc.slide);
  }
  const std::set<std::uint64_t>& out = loading.empty() ? loaded : loading;
  return {out.begin(), out.end()};
}

}  // namespace quor::shell
