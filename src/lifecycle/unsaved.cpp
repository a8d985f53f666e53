// The page's unsaved state, kept per deck in a store of its own. The deck's key is read under the
// AppState lock, which is let go before the store's own is taken: the two are never held together.
#include "quor/lifecycle/unsaved.h"

#include <map>
#include <mutex>
#include <set>

#include "quor/app/answer.h"
#include "quor/base/utf8.h"
#include "quor/deck/manifest.h"
#include "quor/deck/source.h"

namespace quor::lifecycle {

namespace {

struct Store {
  std::mutex lock;
  std::map<std::string, std::string> by_deck;  // the deck's folder or file as loaded -> the page's state
  // The deck -> the member files of its slides that stopped a page: a member name stays with its slide
  // wherever it moves, and goes with it.
  std::map<std::string, std::set<std::string>> stopped;
};

Store& store() {
  static Store s;
  return s;
}

struct OpenDeck {
  std::string key;
  std::optional<std::string> path;
  quor::deck::PresentationInfo info;
  std::vector<std::string> slide_files;  // in deck order
};

Result<OpenDeck> open_deck(quor::app::Managed<quor::app::AppState>& app) {
  auto guard = app.lock();
  if (!guard) return std::move(guard).take_error();
  const quor::app::AppState& s = **guard;
  if (!s.source || !s.manifest) return err("No presentation loaded");
  OpenDeck d;
  d.key = quor::lossy_utf8(quor::deck::source_path(*s.source).native());
  if (!s.scratch) d.path = d.key;
  d.info = quor::deck::presentation_info(*s.manifest);
  for (const auto& slide : s.manifest->slides) d.slide_files.push_back(slide.file);
  return d;
}

}  // namespace

void UnsavedRecovery::to_json_text(std::string& out) const {
  quor::app::ObjectText(out).field("path", path).field("info", info).field("state", state).field("stopped", stopped).close();
}

Status keep_unsaved(quor::app::Managed<quor::app::AppState>& app, std::optional<std::string> state) {
  if (state && state->size() > kMaxUnsavedBytes) return err("The unsaved state is too large to keep");
  auto deck = open_deck(app);
  if (!deck) return std::move(deck).take_error();
  Store& s = store();
  std::lock_guard<std::mutex> hold(s.lock);
  if (state) s.by_deck[deck->key] = std::move(*state);
  else s.by_deck.erase(deck->key);
  return {};
}

Result<std::optional<UnsavedRecovery>> unsaved_recovery(quor::app::Managed<quor::app::AppState>& app) {
  auto deck = open_deck(app);
  if (!deck) return std::optional<UnsavedRecovery>();
  Store& s = store();
  std::lock_guard<std::mutex> hold(s.lock);
  std::vector<std::uint64_t> stopped;
  if (auto files = s.stopped.find(deck->key); files != s.stopped.end())
    for (std::size_t i = 0; i < deck->slide_files.size(); ++i)
      if (files->second.count(deck->slide_files[i])) stopped.push_back(i);
  auto it = s.by_deck.find(deck->key);
  if (it == s.by_deck.end() && stopped.empty()) return std::optional<UnsavedRecovery>();
  return std::optional<UnsavedRecovery>(UnsavedRecovery{std::move(deck->path), std::move(deck->info),
                                                        it == s.by_deck.end() ? std::string() : it->second,
                                                        std::move(stopped)});
}

void note_stopped_slides(quor::app::Managed<quor::app::AppState>& app, const std::vector<std::uint64_t>& indexes) {
  auto deck = open_deck(app);
  if (!deck) return;
  Store& s = store();
  std::lock_guard<std::mutex> hold(s.lock);
  for (std::uint64_t i : indexes)
    if (i < deck->slide_files.size()) s.stopped[deck->key].insert(deck->slide_files[i]);
}

void forget_stopped_slides(quor::app::Managed<quor::app::AppState>& app) {
  auto deck = open_deck(app);
  if (!deck) return;
  Store& s = store();
  std::lock_guard<std::mutex> hold(s.lock);
  s.stopped.erase(deck->key);
}

}  // namespace quor::lifecycle
