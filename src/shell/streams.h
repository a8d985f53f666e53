// Byte bodies a page plays as media from the loopback server (media.cpp): each under an unguessable token,
// owned by the document that asked for it. Plain C++, tested without a display.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quor::shell {

// Whether `type` may be served: an audio or video type, letters, digits and ". + -" only, no parameters.
bool streamable_type(std::string_view type);

class Streams {
 public:
  // A document plays one track at a time; a few in flight are kept, the oldest going first.
  static constexpr std::size_t kPerDocument = 4;

  struct Entry {
    std::string token;
    std::uint64_t window = 0;   // the window's serial
    std::string document;       // the secret of the document that asked
    std::string type;
    std::shared_ptr<const std::string> bytes;
  };

  // Keeps `bytes` for the window's document under `token` (fresh and unguessable) and answers the token.
  std::string add(std::uint64_t window, std::string document, std::string type, std::string bytes, std::string token);
  // The body under `token`; none for a token never given or let go.
  const Entry* find(std::string_view token) const;
  // Lets go of the window document's body under `token`: whether it was there.
  bool release(std::uint64_t window, std::string_view document, std::string_view token);
  // Every body of the window's (its document ended, or the window went).
  void drop_window(std::uint64_t window);
  std::size_t size() const { return entries_.size(); }

 private:
  std::vector<Entry> entries_;  // oldest first
};

}  // namespace quor::shell
