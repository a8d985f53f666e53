// Runs independent pieces of one job on a few threads, the caller's among them, so that a job made of
// many small equal steps (a deck's slides, its member files) does not wait on one processor.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace quor {

// The threads a job of `count` steps is worth: one per processor up to `most`, and none beyond one per
// `per_thread` steps, so that small jobs start no thread at all.
inline unsigned threads_for(std::size_t count, std::size_t per_thread, unsigned most = 4) {
  const unsigned cpus = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t worth = per_thread ? count / per_thread : count;
  return static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>({worth, cpus, most})));
}

// Calls `step(i)` once for every i below `count`, on `threads` threads in all (the caller's included),
// and returns when every call has returned. Steps must not depend on each other's order. The first
// exception a step throws is rethrown here once all threads have stopped; steps not yet started then
// are skipped.
template <class Step>
void for_each_index(std::size_t count, unsigned threads, Step&& step) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr error;
  std::mutex error_mutex;
  auto work = [&] {
    for (std::size_t i; !failed.load(std::memory_order_relaxed) && (i = next.fetch_add(1)) < count;) {
      try {
        step(i);
      } catch (...) {
        std::lock_guard lock(error_mutex);
        if (!error) error = std::current_exception();
        failed = true;
      }
    }
  };
  std::vector<std::thread> helpers;
  const std::size_t extra = std::min<std::size_t>(threads > 1 ? threads - 1 : 0, count > 1 ? count - 1 : 0);
  helpers.reserve(extra);
  try {
    for (std::size_t t = 0; t < extra; ++t) helpers.emplace_back(work);
  } catch (...) {
    // No thread to be had: the ones already started and the caller finish the job.
  }
  work();
  for (auto& t : helpers) t.join();
  if (error) std::rethrow_exception(error);
}

}  // namespace quor
