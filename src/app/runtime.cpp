// Thread pools, the task's final answer, and the dialog wait.
#include "quor/app/runtime.h"

#include <algorithm>

#include "quor/base/warn.h"

namespace quor::app {

std::string failure_text(std::string_view command) {
  try {
    throw;
  } catch (const std::exception& e) {
    return "Command " + std::string(command) + " failed: " + e.what();
  } catch (...) {
    return "Command " + std::string(command) + " failed";
  }
}

// ---- ThreadPool ----

ThreadPool::ThreadPool(std::size_t min_threads, std::size_t max_threads)
    : max_threads_(std::max<std::size_t>({max_threads, min_threads, 1})) {
  std::lock_guard lock(m_);
  for (std::size_t i = 0; i < min_threads; ++i) threads_.emplace_back([this] { work(); });
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(m_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void ThreadPool::post(std::function<void()> job) {
  std::lock_guard lock(m_);
  ++posted_;
  jobs_.push_back(std::move(job));
  // Threads are added only while more jobs wait than threads do: blocking work (a dialog left open) must
  // never keep a later job from starting.
  if (jobs_.size() > waiting_ && threads_.size() < max_threads_) threads_.emplace_back([this] { work(); });
  wake_.notify_one();
}

void ThreadPool::wait_idle() {
  std::unique_lock lock(m_);
  idle_.wait(lock, [&] { return jobs_.empty() && running_ == 0; });
}

bool ThreadPool::idle() {
  std::lock_guard lock(m_);
  return jobs_.empty() && running_ == 0;
}

std::size_t ThreadPool::posted() {
  std::lock_guard lock(m_);
  return posted_;
}

std::size_t ThreadPool::thread_count() {
  std::lock_guard lock(m_);
  return threads_.size();
}

void ThreadPool::work() {
  std::unique_lock lock(m_);
  for (;;) {
    ++waiting_;
    wake_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
    --waiting_;
    if (jobs_.empty()) return;  // stopping, and nothing left to run
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    ++running_;
    lock.unlock();
    try {
      job();
    } catch (const std::exception& e) {
      quor::warn(std::string("a background job failed: ") + e.what());
    } catch (...) {
      quor::warn("a background job failed");
    }
    job = nullptr;  // its captures go before the pool counts it done
    lock.lock();
    --running_;
    if (jobs_.empty() && running_ == 0) idle_.notify_all();
  }
}

// ---- Runtime ----

Runtime::Runtime(std::size_t workers, std::size_t blocking_threads) {
  if (workers == 0) workers = std::max(2u, std::thread::hardware_concurrency());
  workers_ = std::make_unique<ThreadPool>(workers, workers);
  blocking_ = std::make_unique<ThreadPool>(0, blocking_threads);
}

void Runtime::wait_idle() {
  // Each pool hands work to the other: both must be idle with nothing posted since the look began.
  for (;;) {
    const std::size_t before = workers_->posted() + blocking_->posted();
    workers_->wait_idle();
    blocking_->wait_idle();
    if (workers_->idle() && blocking_->idle() && workers_->posted() + blocking_->posted() == before) return;
  }
}

Runtime::~Runtime() {
  wait_idle();
  blocking_.reset();
  workers_.reset();
}

// ---- Task ----

void Task::promise_type::Final::await_suspend(std::coroutine_handle<promise_type> h) noexcept {
  promise_type& p = h.promise();
  Reply reply = std::move(p.reply);
  // Every way out of the body sets the answer: co_return, or the exception handler.
  Answer answer = p.answer ? std::move(*p.answer) : Answer::null();
  h.destroy();
  reply.send(std::move(answer));
}

void Task::start(Runtime& rt, std::string command, Reply reply) && {
  std::coroutine_handle<promise_type> h = std::exchange(h_, {});
  h.promise().command = std::move(command);
  h.promise().reply = std::move(reply);
  rt.workers().post([h] { h.resume(); });
}

void Task::resume_here(std::string command, Reply reply) && {
  std::coroutine_handle<promise_type> h = std::exchange(h_, {});
  h.promise().command = std::move(command);
  h.promise().reply = std::move(reply);
  h.resume();
}

// ---- DialogWait ----

DialogWait::DialogWait(Runtime& rt, std::function<void(DialogDone)> start,
                       std::pair<Channel::Sender, Channel::Receiver> channel)
    : start_(std::move(start)),
      receiver_(std::make_shared<Channel::Receiver>(std::move(channel.second))),
      sender_(std::make_shared<Channel::Sender>(std::move(channel.first))),
      wait_(rt, [rx = receiver_]() -> Result<std::optional<std::string>> { return rx->receive(); }) {}

void DialogWait::await_suspend(std::coroutine_handle<> h) {
  // Only the callback keeps the sender from here on, so that dropping it closes the channel.
  DialogDone done = [tx = std::move(sender_)](std::optional<std::string> path) { tx->send(std::move(path)); };
  start_(std::move(done));
  wait_.await_suspend(h);
}

Result<std::optional<std::string>> DialogWait::await_resume() {
  Result<Result<std::optional<std::string>>> job = wait_.await_resume();
  if (!job) return err("Dialog task error: " + job.error());
  Result<std::optional<std::string>> message = std::move(*job);
  if (!message) return err("Dialog channel error: " + message.error());
  return message;
}

}  // namespace quor::app
