// Helpers of the desktop-service tests: folders, small decks, the environment per test, fake desktop
// programs on PATH, and a dispatcher with the desktop and life-cycle commands over a recording handle.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "quor/app/dispatcher.h"
#include "quor/base/random.h"
#include "quor/deck/archive.h"
#include "quor/desktop/desktop.h"
#include "quor/lifecycle/commands.h"

namespace quor::desktop::testing {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  TempDir() {
    static const fs::path base = fs::canonical(fs::temp_directory_path());
    path = base / ("quor-desk-" + quor::random_name(8));
    fs::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void put(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

inline quor::deck::ArchiveMap deck_members(const std::string& title) {
  const std::string slide = "<!DOCTYPE html>\n<html>\n<head>\n</head>\n<body>\n<h1>" + title + "</h1>\n</body>\n</html>";
  return {{"manifest.json", R"({"version":"1.0.0","title":")" + title +
                                R"(","author":{"name":"Ann"},"slides":[{"index":0,"file":"a.html","title":"A"}]})"},
          {"a.html", slide}};
}

inline fs::path make_archive_deck(const fs::path& file, const std::string& title = "Talk") {
  fs::create_directories(file.parent_path());
  EXPECT_TRUE(quor::deck::write_qvlg(file, deck_members(title)).ok());
  return file;
}

inline fs::path make_folder_deck(const fs::path& dir, const std::string& title = "Talk") {
  for (const auto& [name, member] : deck_members(title)) put(dir / name, member.bytes());
  return dir;
}

// Sets (or unsets, with null) variables for one test and puts them back after.
struct Env {
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  void set(const char* name, const std::optional<std::string>& value) {
    const char* old = std::getenv(name);
    saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~Env() {
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }
};

// A home of the test's own: configuration, data and state folders beneath it.
struct Home {
  TempDir dir;
  Env env;
  Home() {
    env.set("HOME", dir.path.string());
    env.set("XDG_CONFIG_HOME", std::nullopt);
    env.set("XDG_DATA_HOME", std::nullopt);
    env.set("XDG_STATE_HOME", std::nullopt);
  }
  fs::path recent_file() const { return dir.path / ".local/share/dev.quorvine.viewer/recent_files.json"; }
  fs::path settings_file() const { return dir.path / ".config/dev.quorvine.viewer/settings.json"; }
};

// Programs of the test's own put first on PATH.
struct FakeBin {
  TempDir dir;
  Env env;
  FakeBin() {
    const char* path = std::getenv("PATH");
    env.set("PATH", dir.path.string() + ":" + (path ? path : "/usr/bin:/bin"));
  }
  void script(const std::string& name, const std::string& body) {
    const fs::path p = dir.path / name;
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(p, fs::perms::owner_all);
  }
  // Only these folders: a program not faked here is not found.
  void only() { env.set("PATH", dir.path.string()); }
};

// The application handle with a version and the events it sent.
class RecordingApp : public quor::app::AppHandle {
 public:
  std::string version() const override { return "0.8.1"; }
  std::string shell_version() const override { return "2.50.6"; }
  void emit(std::string_view event, std::string payload) override {
    {
      std::lock_guard lock(m_);
      events_.emplace_back(std::string(event), std::move(payload));
    }
    cv_.notify_all();
  }
  std::vector<std::pair<std::string, std::string>> events() {
    std::lock_guard lock(m_);
    return events_;
  }
  // Waits until `n` events came, for at most `limit`.
  std::vector<std::pair<std::string, std::string>> wait_events(std::size_t n, std::chrono::milliseconds limit) {
    std::unique_lock lock(m_);
    cv_.wait_for(lock, limit, [&] { return events_.size() >= n; });
    return events_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::pair<std::string, std::string>> events_;
};

// The handle the process-wide watcher emits through; it lives as long as the watcher does.
inline RecordingApp& process_app() {
  static auto* app = new RecordingApp();
  return *app;
}

struct Harness {
  RecordingApp& app;
  quor::app::Runtime runtime{2};
  quor::app::Dispatcher dispatcher{app, quor::app::States::fresh(), runtime};

  explicit Harness(RecordingApp& a) : app(a) {
    register_desktop_commands(dispatcher);
    quor::lifecycle::register_lifecycle_commands(dispatcher);
  }

  quor::app::Answer call(const std::string& name, const std::string& json = "{}") {
    auto promise = std::make_shared<std::promise<quor::app::Answer>>();
    auto answer = promise->get_future();
    dispatcher.dispatch(quor::app::Call{name, quor::app::Payload::json_text(json), "main",
                                        quor::app::Reply([promise](quor::app::Answer a) { promise->set_value(std::move(a)); })});
    if (answer.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
      return quor::app::Answer::error("(no answer within 20 s)");
    return answer.get();
  }
  // The answer as one text: its JSON, or "error: " and the message.
  std::string shown(const std::string& name, const std::string& json = "{}") {
    auto a = call(name, json);
    return a.is_error() ? "error: " + a.body() : a.body();
  }

  quor::app::Managed<quor::app::AppState>& state() { return *dispatcher.states().app_state; }
  void grant(const fs::path& p) {
    auto g = state().lock();
    ASSERT_TRUE(g.ok());
    (**g).authorize_open(p.native());
  }
};

// A JSON string of a path.
inline std::string q(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace quor::desktop::testing
