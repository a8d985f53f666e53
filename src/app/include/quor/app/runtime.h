// The task runtime of the command interface: a pool of workers for tasks, a growing pool for blocking
// work, tasks written as coroutines that answer their call when they end, awaiting a job on the blocking
// pool without holding a worker, and the one-slot channel over which a native dialog hands its answer.
#pragma once

#include <condition_variable>
#include <coroutine>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "quor/app/answer.h"
#include "quor/base/result.h"

namespace quor::app {

// "Command {} failed: {}" for the exception being handled; "Command {} failed" when it has no text.
std::string failure_text(std::string_view command);

class ThreadPool {
 public:
  // Starts `min_threads` at once and adds threads, up to `max_threads`, while jobs wait for one.
  ThreadPool(std::size_t min_threads, std::size_t max_threads);
  // Runs what is queued, then joins.
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  void post(std::function<void()> job);
  // Waits until no job is queued or running.
  void wait_idle();
  bool idle();
  // Counts every post, so that a caller can tell whether anything arrived while it looked away.
  std::size_t posted();
  std::size_t thread_count();

 private:
  void work();

  std::mutex m_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  std::size_t max_threads_;
  std::size_t waiting_ = 0;
  std::size_t running_ = 0;
  std::size_t posted_ = 0;
  bool stop_ = false;
};

class Runtime {
 public:
  static constexpr std::size_t kDefaultBlockingThreads = 64;

  // `workers` 0: one per processor, at least two.
  explicit Runtime(std::size_t workers = 0, std::size_t blocking_threads = kDefaultBlockingThreads);
  // Lets every task and job that can finish finish. A job that never returns (a dialog nobody answers)
  // keeps the runtime from ending.
  ~Runtime();

  ThreadPool& workers() { return *workers_; }
  ThreadPool& blocking() { return *blocking_; }

  // Both pools idle at the same moment.
  void wait_idle();

 private:
  std::unique_ptr<ThreadPool> workers_;
  std::unique_ptr<ThreadPool> blocking_;
};

// A command run as a task: a coroutine that starts suspended, is resumed on a worker, and answers its call
// with the value it co_returns (or with failure_text when an exception escapes) after its locals are gone,
// so that no state lock is still held when the page hears back.
class Task {
 public:
  struct promise_type {
    Reply reply;
    std::string command;
    std::optional<Answer> answer;

    Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct Final {
      bool await_ready() noexcept { return false; }
      void await_suspend(std::coroutine_handle<promise_type> h) noexcept;
      void await_resume() noexcept {}
    };
    Final final_suspend() noexcept { return {}; }
    void return_value(Answer a) { answer = std::move(a); }
    void unhandled_exception() noexcept { answer = Answer::error(failure_text(command)); }
  };

  Task(Task&& other) noexcept : h_(std::exchange(other.h_, {})) {}
  Task& operator=(Task&&) = delete;
  ~Task() {
    if (h_) h_.destroy();
  }

  // Hands the coroutine its reply and resumes it for the first time on a worker of `rt`.
  void start(Runtime& rt, std::string command, Reply reply) &&;
  // The same on the calling thread, which must be a worker.
  void resume_here(std::string command, Reply reply) &&;

 private:
  explicit Task(std::coroutine_handle<promise_type> h) : h_(h) {}
  std::coroutine_handle<promise_type> h_;
};

// co_await run_blocking(rt, job): runs `job` on the blocking pool and resumes on a worker with its value,
// or with "blocking job failed: {}" when the job threw.
template <class R>
class BlockingAwait {
 public:
  BlockingAwait(Runtime& rt, std::function<R()> job) : rt_(rt), job_(std::move(job)) {}

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    // Last statement: once posted, the coroutine may resume, and this awaiter end, on another thread.
    rt_.blocking().post([this, h] {
      try {
        result_.emplace(job_());
      } catch (const std::exception& e) {
        result_.emplace(err(std::string("blocking job failed: ") + e.what()));
      } catch (...) {
        result_.emplace(err("blocking job failed"));
      }
      Runtime& rt = rt_;
      rt.workers().post([h] { h.resume(); });
    });
  }
  Result<R> await_resume() { return std::move(*result_); }

 private:
  Runtime& rt_;
  std::function<R()> job_;
  std::optional<Result<R>> result_;
};

template <class F>
auto run_blocking(Runtime& rt, F job) {
  using R = std::invoke_result_t<F&>;
  return BlockingAwait<R>(rt, std::function<R()>(std::move(job)));
}

// A channel with room for exactly one message.
template <class T>
class OneSlot {
  struct Shared {
    std::mutex m;
    std::condition_variable cv;
    std::optional<T> value;
    bool sent = false;
    bool sender_gone = false;
    bool receiver_gone = false;
  };

 public:
  class Sender {
   public:
    explicit Sender(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
    Sender(Sender&&) noexcept = default;
    Sender(const Sender&) = delete;
    ~Sender() {
      if (!s_) return;
      std::lock_guard lock(s_->m);
      s_->sender_gone = true;
      s_->cv.notify_all();
    }
    // False when the slot is taken or nobody listens any more; never blocks.
    bool send(T value) {
      std::lock_guard lock(s_->m);
      if (s_->sent || s_->receiver_gone) return false;
      s_->value.emplace(std::move(value));
      s_->sent = true;
      s_->cv.notify_all();
      return true;
    }

   private:
    std::shared_ptr<Shared> s_;
  };

  class Receiver {
   public:
    explicit Receiver(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver(const Receiver&) = delete;
    ~Receiver() {
      if (!s_) return;
      std::lock_guard lock(s_->m);
      s_->receiver_gone = true;
    }
    // Waits for the message; "receiving on a closed channel" when the sender went away without one.
    Result<T> receive() {
      std::unique_lock lock(s_->m);
      s_->cv.wait(lock, [&] { return s_->value.has_value() || s_->sender_gone; });
      if (!s_->value) return err("receiving on a closed channel");
      T v = std::move(*s_->value);
      s_->value.reset();
      return v;
    }

   private:
    std::shared_ptr<Shared> s_;
  };

  static std::pair<Sender, Receiver> make() {
    auto s = std::make_shared<Shared>();
    return {Sender(s), Receiver(s)};
  }
};

// What a native dialog answers: the chosen path as text, or none when it was cancelled. The callback
// never blocks; calling it again, or after the wait ended, does nothing. Dropping every copy without a call
// closes the channel.
using DialogDone = std::function<void(std::optional<std::string>)>;

// co_await wait_dialog(rt, start): calls `start` with the callback, then waits on the blocking pool for the
// one message. "Dialog channel error: {}" when the channel closed without one, "Dialog task error: {}"
// when the waiting job itself failed.
class DialogWait {
  using Channel = OneSlot<std::optional<std::string>>;

 public:
  DialogWait(Runtime& rt, std::function<void(DialogDone)> start)
      : DialogWait(rt, std::move(start), Channel::make()) {}
  // The blocking job holds on to this awaiter while it waits.
  DialogWait(const DialogWait&) = delete;
  DialogWait(DialogWait&&) = delete;

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h);
  Result<std::optional<std::string>> await_resume();

 private:
  DialogWait(Runtime& rt, std::function<void(DialogDone)> start,
             std::pair<Channel::Sender, Channel::Receiver> channel);

  std::function<void(DialogDone)> start_;
  std::shared_ptr<Channel::Receiver> receiver_;
  std::shared_ptr<Channel::Sender> sender_;
  BlockingAwait<Result<std::optional<std::string>>> wait_;
};

inline DialogWait wait_dialog(Runtime& rt, std::function<void(DialogDone)> start) {
  return DialogWait(rt, std::move(start));
}

}  // namespace quor::app
