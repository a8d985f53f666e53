// Helpers shared by the slide command tests: small decks on disk (folders, our archives and archives
// written by another ZIP writer), a dispatcher with the life-cycle and slide commands, a counter of
// whole-archive rewrites, and standard error captured around a call.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "quor/app/dispatcher.h"
#include "quor/base/random.h"
#include "quor/deck/archive.h"
#include "quor/deck/hooks.h"
#include "quor/deck/manifest.h"
#include "quor/deck_dump/deck_dump.h"
#include "quor/json/writer.h"
#include "quor/lifecycle/commands.h"
#include "quor/lifecycle/folders.h"
#include "quor/slides/commands.h"

namespace quor::slides::testing {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  TempDir() {
    static const fs::path base = fs::canonical(fs::temp_directory_path());
    path = base / ("quor-slides-" + quor::random_name(8));
    fs::create_directories(path);
  }
  ~TempDir() { (void)quor::lifecycle::remove_tree(path); }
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

// A slide as the editor holds it: one style element with a rule of its own, a body with a heading.
inline std::string clean_slide(const std::string& heading) {
  return "<!DOCTYPE html>\n<html>\n<head>\n<style>\n  h1 { color: red; }\n</style>\n</head>\n<body>\n<h1>" +
         heading + "</h1>\n</body>\n</html>";
}

inline std::string js(const std::string& text) {
  std::string out;
  quor::json::write_string(text, out);
  return out;
}

// A deck of `n` slides s0.html ... titled "S0" ...; `manifest_extra` is spliced into the manifest object
// (",\"fields\":{...}"), `entry_extra(i)` into slide entry i.
struct DeckSpec {
  int slides = 3;
  std::string manifest_extra;
  std::function<std::string(int)> entry_extra = [](int) { return std::string(); };
  std::function<std::string(int)> html = [](int i) { return clean_slide("Slide " + std::to_string(i)); };
  std::map<std::string, std::string> members;
};

inline std::map<std::string, std::string> deck_members(const DeckSpec& spec) {
  std::string manifest = R"({"version":"1.0.0","title":"Deck","slides":[)";
  std::map<std::string, std::string> members = spec.members;
  for (int i = 0; i < spec.slides; ++i) {
    const std::string file = "s" + std::to_string(i) + ".html";
    if (i) manifest += ",";
    manifest += R"({"index":)" + std::to_string(i) + R"(,"file":")" + file + R"(","title":"S)" + std::to_string(i) +
                "\"" + spec.entry_extra(i) + "}";
    members[file] = spec.html(i);
  }
  manifest += "]" + spec.manifest_extra + "}";
  members["manifest.json"] = manifest;
  return members;
}

inline fs::path make_folder_deck(const fs::path& dir, const DeckSpec& spec = {}) {
  for (const auto& [name, bytes] : deck_members(spec)) put(dir / name, bytes);
  return dir;
}

inline fs::path make_archive_deck(const fs::path& file, const DeckSpec& spec = {}) {
  quor::deck::ArchiveMap map;
  for (const auto& [name, bytes] : deck_members(spec)) map[name] = bytes;
  EXPECT_TRUE(quor::deck::write_qvlg(file, map).ok());
  return file;
}

// The same deck written by Python's zipfile (deflated members, its own headers and order), as another
// program would leave it.
inline fs::path make_foreign_archive(const TempDir& d, const fs::path& file, const DeckSpec& spec = {}) {
  const fs::path src = d.path / "foreign-src";
  make_folder_deck(src, spec);
  const std::string script =
      "import os, sys, zipfile\n"
      "src, dst = sys.argv[1], sys.argv[2]\n"
      "with zipfile.ZipFile(dst, 'w', zipfile.ZIP_DEFLATED) as z:\n"
      "    z.writestr(zipfile.ZipInfo('mimetype'), 'application/vnd.quorstudio.deck')\n"
      "    for root, _, files in os.walk(src):\n"
      "        for f in sorted(files):\n"
      "            p = os.path.join(root, f)\n"
      "            z.write(p, os.path.relpath(p, src))\n";
  put(d.path / "zip.py", script);
  const std::string cmd = "python3 '" + (d.path / "zip.py").string() + "' '" + src.string() + "' '" + file.string() + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  return file;
}

// Counts the writes of the archive file itself, which go through the watcher's saving guard; `fail` makes
// them fail as a full disk would.
struct RewriteCounter {
  std::atomic<int> writes{0};
  std::atomic<bool> fail{false};
  RewriteCounter() {
    quor::deck::WatchHooks hooks;
    hooks.told = [](const std::string&) { return quor::deck::Told::Nothing; };
    hooks.saving = [this](const std::string&, const std::function<quor::Status()>& write) -> quor::Status {
      if (fail) return quor::err("Failed to write archive: No space left on device (os error 28)");
      ++writes;
      return write();
    };
    quor::deck::set_watch_hooks(std::move(hooks));
  }
  ~RewriteCounter() { quor::deck::clear_watch_hooks(); }
};

// The application handle with a data folder of the test's choosing (none: the resolver fails).
struct TestApp : quor::app::AppHandle {
  std::optional<fs::path> data_dir;
  quor::Result<std::string> app_data_dir() const override {
    if (!data_dir) return quor::err("no home folder");
    return data_dir->native();
  }
};

struct Harness {
  TestApp app;
  quor::app::Runtime runtime{2};
  quor::app::Dispatcher dispatcher{app, quor::app::States::fresh(), runtime};

  Harness() {
    quor::lifecycle::register_lifecycle_commands(dispatcher);
    register_slide_commands(dispatcher);
  }

  quor::app::Answer call(const std::string& name, const std::string& json = "{}") {
    auto promise = std::make_shared<std::promise<quor::app::Answer>>();
    auto future = promise->get_future();
    dispatcher.dispatch(quor::app::Call{name, quor::app::Payload::json_text(json), "main",
                                        quor::app::Reply([promise](quor::app::Answer a) { promise->set_value(a); })});
    if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
      return quor::app::Answer::error("(no answer within 20 s)");
    return future.get();
  }
  // The answer as one text: the JSON, or "error: " and the message.
  std::string text(const std::string& name, const std::string& json = "{}") {
    const auto a = call(name, json);
    return a.is_error() ? "error: " + a.body() : a.body();
  }

  quor::app::Managed<quor::app::AppState>& state() { return *dispatcher.states().app_state; }

  void open(const fs::path& deck) {
    {
      auto g = state().lock();
      ASSERT_TRUE(g.ok());
      (**g).authorize_open(deck.native());
    }
    const auto a = call("load_presentation", R"({"folder":)" + js(deck.native()) + "}");
    ASSERT_FALSE(a.is_error()) << a.body();
  }

  // The manifest held in memory.
  quor::deck::Manifest manifest() {
    auto g = state().lock_even_if_poisoned();
    return *g->manifest;
  }
};

// The manifest as stored in a deck folder or archive.
inline quor::deck::Manifest stored_manifest(const fs::path& deck) {
  if (fs::is_directory(deck)) return *quor::deck::Manifest::from_json_text(slurp(deck / "manifest.json"));
  auto files = quor::deck::load_zip(deck);
  EXPECT_TRUE(files.ok());
  return *quor::deck::Manifest::from_json_text(files->at("manifest.json").bytes());
}

// A member as stored in a deck folder or archive; "(missing)" when it is not there.
inline std::string stored_member(const fs::path& deck, const std::string& name) {
  if (fs::is_directory(deck)) return fs::exists(deck / name) ? slurp(deck / name) : "(missing)";
  auto files = quor::deck::load_zip(deck);
  EXPECT_TRUE(files.ok());
  auto it = files->find(name);
  return it == files->end() ? "(missing)" : it->second.bytes();
}

// What `quorvine --dump` prints for the deck.
inline std::string dump(const fs::path& deck) {
  auto text = quor::deck_dump::dump(deck.native());
  EXPECT_TRUE(text.ok()) << (text.ok() ? "" : text.error());
  return text.ok() ? *text : "";
}

// The warning lines written to standard error while `f` runs.
template <class F>
std::vector<std::string> warnings_of(F f) {
  ::testing::internal::CaptureStderr();
  f();
  std::istringstream lines(::testing::internal::GetCapturedStderr());
  std::vector<std::string> out;
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("[quorvine:warn] ")) out.push_back(line.substr(16));
  return out;
}

inline std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

}  // namespace quor::slides::testing
