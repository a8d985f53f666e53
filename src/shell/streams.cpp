// The bodies served to the page's media elements.
#include "streams.h"

#include <algorithm>

#include "kept.h"

namespace quor::shell {

bool streamable_type(std::string_view type) {
  std::string_view rest;
  // Both prefixes are six characters long, hence the same cut.
  if (type.starts_with("audio/")) rest = type.substr(6);
  else if (type.starts_with("video/")) rest = type.substr(6);
  else return false;
  if (rest.empty() || rest.size() > 64) return false;
  // Capitals, spaces, line breaks, ";" and a second "/" all fail here, so the type stays one bare
  // value.
  return std::all_of(rest.begin(), rest.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-';
  });
}

std::string Streams::add(std::uint64_t window, std::string document, std::string type, std::string bytes,
                         std::string token) {
  // The limit is counted per window and document together, so one document cannot push out the
  // bodies of another.
  const auto mine = [&](const Entry& e) { return e.window == window && e.document == document; };
  // New entries go to the back, so the first match is the oldest. The count has just shown that a
  // match exists, so erase never gets end().
  while (static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), mine)) >= kPerDocument)
    entries_.erase(std::find_if(entries_.begin(), entries_.end(), mine));
  // The token is copied, not moved, because it is returned below.
  entries_.push_back({token, window, std::move(document), std::move(type),
                      std::make_shared<const std::string>(std::move(bytes))});
  return token;
}

// The pointer goes into the vector and lasts only until the next add, release or drop_window; to
// use the body longer, copy its shared bytes pointer.
const Streams::Entry* Streams::find(std::string_view token) const {
  const Entry* found = nullptr;
  // Every token is compared whole, so that the time taken tells nothing of how near a guess came.
  for (const Entry& e : entries_)
    if (same_secret(e.token, token)) found = &e;
  return found;
}

bool Streams::release(std::uint64_t window, std::string_view document, std::string_view token) {
  const auto n = std::erase_if(entries_, [&](const Entry& e) {
    return e.window == window && same_secret(e.document, document) && same_secret(e.token, token);
  });
  return n > 0;
}

void Streams::drop_window(std::uint64_t window) {
  std::erase_if(entries_, [&](const Entry& e) { return e.window == window; });
}

}  // namespace quor::shell
