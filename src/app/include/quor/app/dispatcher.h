// The single way in from the page: a call names a command and carries its arguments; the dispatcher
// finds the row, reads each argument as the table types it, hands the command the states and handles it
// asks for, runs it on the calling thread or as a task, and answers the call exactly once.
#pragma once

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "quor/app/answer.h"
#include "quor/app/args.h"
#include "quor/app/command_table.h"
#include "quor/app/managed.h"
#include "quor/app/payload.h"
#include "quor/app/runtime.h"
#include "quor/app/shell.h"
#include "quor/app/state.h"

namespace quor::app {

// The four managed states. One that is left null is not managed, and a command that asks for it is
// refused with the shell's message; start-up registers all four.
struct States {
  std::shared_ptr<Managed<AppState>> app_state;
  std::shared_ptr<Managed<PendingSignIn>> pending_sign_in;
  std::shared_ptr<Managed<ConvertState>> convert;
  std::shared_ptr<Managed<StayAwake>> stay_awake;

  // All four with their start-up values; `convert` holds the accepted conversion job, if any.
  static States fresh(ConvertState convert = {});
};

// One call as the shell delivers it.
struct Call {
  std::string command;
  Payload payload;
  // The label of the calling window ("main", "presenter").
  std::string window;
  Reply reply;
};

// What a command function receives: its arguments, read and typed as its row says, and what it is handed.
class Invocation {
 public:
  const CommandRow& row() const { return *row_; }

  // The argument under `key`, as the type its row gives it (std::string for text, std::optional<double>
  // for an optional number, ...). Asking for a key the row lacks, or as another type, is a fault in the
  // command's code and throws std::logic_error.
  template <class T>
  T& arg(std::string_view key) {
    ArgValue& v = slot(key);
    if (T* p = std::get_if<T>(&v)) return *p;
    throw std::logic_error("command " + std::string(row_->name) + " reads `" + std::string(key) +
                           "` as another type than its row gives");
  }
  Bytes& bytes(std::string_view key) { return arg<ArgBytes>(key).bytes; }
  // The argument as held, whatever its type.
  ArgValue& arg_value(std::string_view key) { return slot(key); }

  // Handed values. Asking for one the row does not hand throws std::logic_error.
  Managed<AppState>& app_state() { return *need(states_.app_state, Handed::kAppState); }
  Managed<PendingSignIn>& pending_sign_in() { return *need(states_.pending_sign_in, Handed::kPendingSignIn); }
  Managed<ConvertState>& convert_state() { return *need(states_.convert, Handed::kConvertState); }
  Managed<StayAwake>& stay_awake() { return *need(states_.stay_awake, Handed::kStayAwake); }
  AppHandle& app() { return *app_; }
  const std::string& window() const { return window_; }
  Runtime& runtime() { return *runtime_; }

 private:
  friend class Dispatcher;
  Invocation() = default;

  ArgValue& slot(std::string_view key);
  template <class S>
  const std::shared_ptr<S>& need(const std::shared_ptr<S>& s, Handed h) const {
    if (!s || !hands(h)) throw std::logic_error("command " + std::string(row_->name) + " is not handed that state");
    return s;
  }
  bool hands(Handed h) const;

  const CommandRow* row_ = nullptr;
  std::vector<ArgValue> args_;
  States states_;
  AppHandle* app_ = nullptr;
  std::string window_;
  Runtime* runtime_ = nullptr;
};

using SyncCommand = std::function<Answer(Invocation&)>;
// A task is a coroutine: `Task f(Invocation inv) { ...; co_return json_answer(...); }`. Its captures, if
// it is a lambda, must outlive the dispatcher.
using TaskCommand = std::function<Task(Invocation)>;

class Dispatcher {
 public:
  Dispatcher(AppHandle& app, States states, Runtime& runtime);
  // Waits for the runtime to go idle: queued tasks and running ones refer to this dispatcher's functions.
  ~Dispatcher();
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // Wires a row to its function, replacing any earlier one. Refused for a name that is no row, and for a
  // function of the other mode. Done at start-up, before the first call.
  Status register_command(std::string_view name, SyncCommand fn);
  Status register_task(std::string_view name, TaskCommand fn);

  // The readers of the record types other subsystems own; theirs replace the shape checks.
  ForeignReaders& foreign_readers() { return foreign_; }

  // Whether the row has a function; a row without one is answered as no command.
  bool is_wired(std::string_view name) const;

  // True when the call was taken: answered now (sync), or later by its task. False for a name that is no
  // wired command; the reply is then untouched, for the caller to answer "Command {} not found".
  bool invoke_handler(Call& call);

  // invoke_handler, answering "Command {} not found" for a call it did not take.
  void dispatch(Call call);

  const States& states() const { return states_; }

 private:
  Result<Invocation> prepare(const CommandRow& row, Call& call);
  std::size_t slot_of(const CommandRow& row) const;

  AppHandle& app_;
  States states_;
  Runtime& runtime_;
  ForeignReaders foreign_;
  std::array<SyncCommand, kCommandCount> sync_{};
  std::array<TaskCommand, kCommandCount> tasks_{};
};

}  // namespace quor::app
