// The slide documents the page has handed over for its frames, each answered later under the frame
// policy built here: a slide's policy comes with the response that delivers it, never from text in it.
// Each remembers the window it is for, the deck slide it shows and how far its frame got, so that a page
// that stops answering (or ends) can be told which slides were running then. Plain C++, tested without a
// display.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quor/base/result.h"

namespace quor::shell {

// The policy of every slide frame: no network of any kind, pictures, fonts and media only from data: and
// blob:, and script only where `script_sources` lets it (the hashes of the scripts the page guarded).
std::string slide_frame_policy(std::string_view script_sources);

// Whether `sources` is a list the page may ask for: "'none'", "'unsafe-hashes'" and SHA-256 hashes only, so
// that nothing handed over can widen the policy to a host, a scheme or inline script as such.
bool valid_script_sources(std::string_view sources);

class SlideDocs {
 public:
  // A frame whose document was pushed out shows nothing; the page keeps a few hundred frames at most, and
  // a document is fetched within moments of being handed over.
  static constexpr std::size_t kMaxDocs = 1024;
  static constexpr std::size_t kMaxBytes = std::size_t{256} << 20;

  // How far a document's frame got: handed over, asked for by its frame (its scripts may be running), or
  // said by the page to have loaded.
  enum class Stage { kHanded, kLoading, kLoaded };

  struct Doc {
    std::string policy;
    std::string html;
    std::uint64_t window = 0;
    std::optional<std::uint64_t> slide;
    Stage stage = Stage::kHanded;
  };

  // Keeps a document under `id`; `body` is the script sources, a line feed, then the document. The
  // oldest documents go first once the store is full. `window` is the serial of the window that handed it
  // over, `slide` the deck slide it shows (none for what is no slide of the deck).
  quor::Result<std::string> put(std::string id, std::string_view body, std::uint64_t window = 0,
                                std::optional<std::uint64_t> slide = std::nullopt);
  const Doc* find(std::string_view id) const;
  // A frame asked for the document: from here its scripts may run.
  void served(std::string_view id);
  // The page says these frames (a comma-separated list of ids) finished loading.
  void loaded_list(std::string_view ids);
  void drop(std::string_view id);
  // Drops each of a comma-separated list of ids (the page's `?drop=`); unknown and empty ones are no harm.
  void drop_list(std::string_view ids);
  // Every document a window's page handed over: its page is gone.
  void drop_window(std::uint64_t window);
  // The deck slides that may have stopped the window's page, in order, each once: those whose frames were
  // loading; when none was, those shown in the frames that had loaded.
  std::vector<std::uint64_t> suspects(std::uint64_t window) const;
  std::size_t size() const { return docs_.size(); }
  std::size_t bytes() const { return bytes_; }

 private:
  std::map<std::string, Doc, std::less<>> docs_;
  std::deque<std::string> order_;
  std::size_t bytes_ = 0;
};

}  // namespace quor::shell
