// Matching, parameter reading in the table's order, the two ways of running, and the answer's delivery.
#include "quor/app/dispatcher.h"

#include <algorithm>

namespace quor::app {

// Each cell is a fresh shared object, so two States made here share nothing, while copies of one
// States point at the same cells. Only the convert state starts from a value the caller gives.
States States::fresh(ConvertState convert) {
  States s;
  s.app_state = std::make_shared<Managed<AppState>>();
  s.pending_sign_in = std::make_shared<Managed<PendingSignIn>>();
  s.convert = std::make_shared<Managed<ConvertState>>(std::move(convert));
  s.stay_awake = std::make_shared<Managed<StayAwake>>();
  return s;
}

// Finds the key's position in the row and uses it as the index into args_. That works because
// prepare pushes exactly one value per row argument, in row order. An unknown key throws, which
// for a synchronous command ends as an error answer.
ArgValue& Invocation::slot(std::string_view key) {
  const auto args = row_->args();
  for (std::size_t i = 0; i < args.size(); ++i)
    if (args[i].key == key) return args_[i];
  throw std::logic_error("command " + std::string(row_->name) + " has no argument `" + std::string(key) + "`");
}

bool Invocation::hands(Handed h) const {
  const auto handed = row_->handed();
  return std::find(handed.begin(), handed.end(), h) != handed.end();
}

Dispatcher::Dispatcher(AppHandle& app, States states, Runtime& runtime)
    : app_(app), states_(std::move(states)), runtime_(runtime) {}

// Posted jobs hold this and a reference into tasks_, so the members must not go before the workers
// are done.
Dispatcher::~Dispatcher() { runtime_.wait_idle(); }

// Pointer distance from the table's start, so the row must be the table's own element and not a
// copy: the third row gives 2.
std::size_t Dispatcher::slot_of(const CommandRow& row) const {
  return static_cast<std::size_t>(&row - command_table().data());
}

// Registering a name again replaces the earlier function. A row of the wrong mode is refused,
// since invoke_handler looks in one list per mode and would not find it.
Status Dispatcher::register_command(std::string_view name, SyncCommand fn) {
  const CommandRow* row = find_command(name);
  if (!row) return err("no command " + std::string(name) + " in the command table");
  if (row->mode != Mode::kSync) return err("command " + std::string(name) + " runs as a task");
  sync_[slot_of(*row)] = std::move(fn);
  return {};
}

Status Dispatcher::register_task(std::string_view name, TaskCommand fn) {
  const CommandRow* row = find_command(name);
  if (!row) return err("no command " + std::string(name) + " in the command table");
  if (row->mode != Mode::kTask) return err("command " + std::string(name) + " runs synchronously");
  tasks_[slot_of(*row)] = std::move(fn);
  return {};
}

bool Dispatcher::is_wired(std::string_view name) const {
  const CommandRow* row = find_command(name);
  if (!row) return false;
  const std::size_t i = slot_of(*row);
  return row->mode == Mode::kSync ? static_cast<bool>(sync_[i]) : static_cast<bool>(tasks_[i]);
}

// Arguments are read first, then the states are checked, and the first failure ends it. A call
// with both a bad argument and a missing state is told of the argument.
Result<Invocation> Dispatcher::prepare(const CommandRow& row, Call& call) {
  Invocation inv;
  inv.row_ = &row;
  inv.args_.reserve(row.arg_count);
  const std::string name(row.name);
  for (const ArgDef& def : row.args()) {
    const std::string key(def.key);
    const auto invalid = [&](const std::string& reason) {
      return err("invalid args `" + key + "` for command `" + name + "`: " + reason);
    };
    // Checked inside the loop, so a raw body is refused only when the command reads at least one
    // key.
    if (call.payload.is_raw())
      return invalid("command " + name + " expected a value for key " + key + " but the IPC call used a bytes payload");
    Result<std::optional<ArgJson>> json = call.payload.find(def.key);
    if (!json) return invalid(json.error());
    // An absent key arrives here as an empty optional, and read_arg decides by type whether that
    // is null or an error.
    Result<ArgValue> v = read_arg(def.type, row.name, def.key, std::move(*json), foreign_);
    if (!v) return invalid(v.error());
    inv.args_.push_back(std::move(*v));
  }
  for (Handed h : row.handed()) {
    const bool managed = [&] {
      switch (h) {
        case Handed::kAppState: return static_cast<bool>(states_.app_state);
        case Handed::kPendingSignIn: return static_cast<bool>(states_.pending_sign_in);
        case Handed::kConvertState: return static_cast<bool>(states_.convert);
        case Handed::kStayAwake: return static_cast<bool>(states_.stay_awake);
        // The other kinds are not cells of States, so there is nothing that could be missing.
        default: return true;
      }
    }();
    if (!managed)
      return err("state not managed for field `" + std::string(parameter_name(h)) + "` on command `" + name +
                 "`. You must register it before using this command");
  }
  // Copies the shared pointers, so a running task works on the same cells as later commands.
  inv.states_ = states_;
  inv.app_ = &app_;
  inv.window_ = call.window;
  inv.runtime_ = &runtime_;
  return inv;
}

namespace {

// Only the row that declares a raw body may answer one; any other byte answer travels as JSON.
Reply checked_reply(const CommandRow& row, Reply reply) {
  if (row.raw_result()) return reply;
  auto target = std::make_shared<Reply>(std::move(reply));
  return Reply([target](Answer a) {
    if (a.kind() == Answer::Kind::kRaw) {
      std::string out;
      append_byte_array(a.body(), out);
      a = Answer::json(std::move(out));
    }
    target->send(std::move(a));
  });
}

}  // namespace

// Returns false only while call.reply is still unmoved, because dispatch then answers "not found"
// through it. Both checks for an empty slot must therefore stay ahead of the moves.
bool Dispatcher::invoke_handler(Call& call) {
  const CommandRow* row = find_command(call.command);
  if (!row) return false;
  const std::size_t i = slot_of(*row);

  if (row->mode == Mode::kSync) {
    const SyncCommand& fn = sync_[i];
    if (!fn) return false;
    Reply reply = checked_reply(*row, std::move(call.reply));
    Result<Invocation> inv = prepare(*row, call);
    if (!inv) {
      reply.send(Answer::error(inv.error()));
      return true;
    }
    Answer answer = Answer::null();
    // failure_text is called inside the handler so that the exception is still current when its
    // message is read.
    try {
      answer = fn(*inv);
    } catch (...) {
      answer = Answer::error(failure_text(row->name));
    }
    reply.send(std::move(answer));
    return true;
  }

  const TaskCommand& fn = tasks_[i];
  if (!fn) return false;
  // The call goes to the task unread: its arguments are read on the worker, off the delivering thread.
  auto moved = std::make_shared<Call>(std::move(call));
  runtime_.workers().post([this, row, &fn, moved] {
    Reply reply = checked_reply(*row, std::move(moved->reply));
    Result<Invocation> inv = prepare(*row, *moved);
    if (!inv) {
      reply.send(Answer::error(inv.error()));
      return;
    }
    // Held outside the try so that it outlives it. The try covers making the task; after that the
    // reply belongs to the task, which answers with it.
    std::optional<Task> task;
    try {
      task.emplace(fn(std::move(*inv)));
    } catch (...) {
      reply.send(Answer::error(failure_text(row->name)));
      return;
    }
    std::move(*task).resume_here(std::string(row->name), std::move(reply));
  });
  return true;
}

void Dispatcher::dispatch(Call call) {
  if (!invoke_handler(call)) call.reply.send(Answer::error("Command " + call.command + " not found"));
}

}  // namespace quor::app
