// Test seam for the command interface: a fake application handle, a dispatcher over fresh states, and
// calls that wait for their answer.
#pragma once

#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include "quor/app/dispatcher.h"
#include "quor/base/random.h"

namespace quor::app::testing {

class FakeApp : public AppHandle {
 public:
  std::vector<std::string> args{"quorvine"};
  // How dialogs behave: answer at once with a path, cancel, drop the callback, or hold it for later.
  enum class DialogMode { kAnswer, kCancel, kDrop, kHold } dialog_mode = DialogMode::kAnswer;
  std::string dialog_answer = "/chosen/deck.qvnx";

  std::vector<std::string> process_args() const override { return args; }

  void show_dialog(const DialogRequest& request, DialogDone done) override {
    std::lock_guard lock(m);
    requests.push_back(request);
    switch (dialog_mode) {
      case DialogMode::kAnswer: done(dialog_answer); break;
      case DialogMode::kCancel: done(std::nullopt); break;
      case DialogMode::kDrop: break;
      case DialogMode::kHold: held.push_back(std::move(done)); break;
    }
  }

  std::mutex m;
  std::vector<DialogRequest> requests;
  std::vector<DialogDone> held;
};

struct Harness {
  FakeApp app;
  Runtime runtime{2};
  Dispatcher dispatcher{app, States::fresh(), runtime};

  // Dispatches and waits for the answer, whichever thread gives it.
  Answer call(const std::string& name, Payload payload, std::string window = "main") {
    auto promise = std::make_shared<std::promise<Answer>>();
    std::future<Answer> answer = promise->get_future();
    dispatcher.dispatch(Call{name, std::move(payload), std::move(window),
                             Reply([promise](Answer a) { promise->set_value(std::move(a)); })});
    if (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
      return Answer::error("(no answer within 10 s)");
    return answer.get();
  }
  Answer call(const std::string& name, const std::string& json_text) {
    return call(name, Payload::json_text(json_text));
  }

  Managed<AppState>& app_state() { return *dispatcher.states().app_state; }
};

// The answer as one text for tables: the JSON, the raw bytes, or "error: " and the message.
inline std::string shown(const Answer& a) {
  return a.is_error() ? "error: " + a.body() : a.body();
}

// A fresh folder under the system's temporary folder, removed with the object.
struct TempDir {
  std::filesystem::path path;
  TempDir() : path(std::filesystem::temp_directory_path() / ("quor-app-" + quor::random_name(8))) {
    std::filesystem::create_directories(path);
    path = std::filesystem::canonical(path);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

}  // namespace quor::app::testing
