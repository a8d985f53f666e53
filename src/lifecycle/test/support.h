// Helpers shared by the life-cycle tests: temporary folders, small decks on disk (folders and archives),
// a state with grants, and a dispatcher with the life-cycle commands over a fake application handle.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "quor/app/dispatcher.h"
#include "quor/base/random.h"
#include "quor/deck/archive.h"
#include "quor/deck/manifest.h"
#include "quor/lifecycle/commands.h"
#include "quor/lifecycle/folders.h"
#include "quor/lifecycle/open.h"

namespace quor::lifecycle::testing {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  TempDir() {
    // Taken once: tests point TMPDIR elsewhere while they run.
    static const fs::path base = fs::canonical(fs::temp_directory_path());
    path = base / ("quor-life-" + quor::random_name(8));
    fs::create_directories(path);
  }
  ~TempDir() { (void)remove_tree(path); }
};

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void put(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

inline unsigned mode_of(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

// A slide with one style element and a THEME block holding `theme_mark`.
inline std::string slide_html(const std::string& body, const std::string& theme_mark = "old-theme") {
  return "<!DOCTYPE html>\n<html>\n<head>\n<style>\n/* === QUORVINE THEME === */\n" + theme_mark +
         "\n/* === END THEME === */\n  h1 { color: red; }\n</style>\n</head>\n<body>\n<h1>" + body +
         "</h1>\n</body>\n</html>";
}

// The manifest of a small deck: two slides (the first with a companion slide), a theme, an author with
// an email, and the four asset lists.
inline std::string deck_manifest(const std::string& title = "Quarterly") {
  return R"({"version":"1.0.0","title":")" + title +
         R"(","author":{"name":"Ann","email":"ann@example.org"},"description":"Numbers","tags":["q3"],)"
         R"("slides":[{"index":0,"file":"a.html","title":"A","facilitator":"a-notes.html"},)"
         R"({"index":1,"file":"b.html","title":"B"}],)"
         R"("theme":{"background":"#000000","foreground":"#ffffff","accent":"#ff0000","secondary":"#00ff00"},)"
         R"("images":["images/p.png"],"data":["data/chart-1.csv"],"models":["models/m.glb"],"audio":["audio/n.webm"]})";
}

inline quor::deck::ArchiveMap deck_members(const std::string& title = "Quarterly") {
  return {{"manifest.json", deck_manifest(title)},
          {"a.html", slide_html("A")},
          {"a-notes.html", slide_html("notes", "companion-theme")},
          {"b.html", slide_html("B")},
          {"images/p.png", std::string("\x89PNG", 4)}};
}

inline fs::path make_folder_deck(const fs::path& dir, const std::string& title = "Quarterly") {
  for (const auto& [name, member] : deck_members(title)) put(dir / name, member.bytes());
  return dir;
}

inline fs::path make_archive_deck(const fs::path& file, const std::string& title = "Quarterly") {
  EXPECT_TRUE(quor::deck::write_qvlg(file, deck_members(title)).ok());
  return file;
}

// The manifest in an archive on disk, or the reason it does not open.
inline quor::Result<quor::deck::Manifest> manifest_on_disk(const fs::path& archive) {
  auto files = quor::deck::load_zip(archive);
  if (!files) return std::move(files).take_error();
  auto it = files->find("manifest.json");
  if (it == files->end()) return quor::err("no manifest.json");
  return quor::deck::Manifest::from_json_text(it->second.bytes());
}

inline void grant(SharedState& state, const fs::path& p) {
  auto g = state.lock();
  ASSERT_TRUE(g.ok());
  (**g).authorize_open(p.native());
}

// The open manifest's title, or "(none)".
inline std::string open_title(SharedState& state) {
  auto g = state.lock_even_if_poisoned();
  return g->manifest ? g->manifest->title : "(none)";
}

// Points TMPDIR at a folder of the test's own for its lifetime.
struct ScratchRoot {
  TempDir dir;
  std::string before;
  bool had = false;
  ScratchRoot() {
    if (const char* t = std::getenv("TMPDIR")) {
      had = true;
      before = t;
    }
    ::setenv("TMPDIR", (dir.path / "tmp").c_str(), 1);  // a missing parent is made
  }
  ~ScratchRoot() {
    if (had) {
      ::setenv("TMPDIR", before.c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  std::vector<fs::path> folders() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir.path / "tmp")) out.push_back(e.path());
    return out;
  }
};

class FakeApp : public quor::app::AppHandle {
 public:
  std::optional<std::string> answer;
  bool drop = false;
  std::mutex m;
  std::vector<quor::app::DialogRequest> requests;
  std::vector<std::pair<std::string, std::string>> events;

  void show_dialog(const quor::app::DialogRequest& request, quor::app::DialogDone done) override {
    std::lock_guard lock(m);
    requests.push_back(request);
    if (!drop) done(answer);
  }
  void emit(std::string_view event, std::string payload) override {
    std::lock_guard lock(m);
    events.emplace_back(std::string(event), std::move(payload));
  }
};

struct Harness {
  FakeApp app;
  quor::app::Runtime runtime{2};
  quor::app::Dispatcher dispatcher{app, quor::app::States::fresh(), runtime};

  Harness() { register_lifecycle_commands(dispatcher); }

  quor::app::Answer call(const std::string& name, const std::string& json) {
    auto promise = std::make_shared<std::promise<quor::app::Answer>>();
    auto future = promise->get_future();
    dispatcher.dispatch(quor::app::Call{name, quor::app::Payload::json_text(json), "main",
                                        quor::app::Reply([promise](quor::app::Answer a) { promise->set_value(a); })});
    if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
      return quor::app::Answer::error("(no answer within 20 s)");
    return future.get();
  }
  SharedState& state() { return *dispatcher.states().app_state; }
};

// The answer as one text: the JSON, or "error: " and the message.
inline std::string shown(const quor::app::Answer& a) { return a.is_error() ? "error: " + a.body() : a.body(); }

// A JSON string literal of a path.
inline std::string js(const fs::path& p) {
  std::string out;
  quor::json::write_string(p.native(), out);
  return out;
}

}  // namespace quor::lifecycle::testing
