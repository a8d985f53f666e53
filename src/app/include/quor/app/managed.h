// A state behind its own mutex that turns poisoned when a holder fails: a guard destroyed while an
// exception unwinds marks the state, and every later lock answers the poisoned-lock text.
#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <string_view>
#include <utility>

#include "quor/base/result.h"

namespace quor::app {

inline constexpr std::string_view kPoisonedLock = "poisoned lock: another task failed inside";

template <class T>
class Managed {
 public:
  class Guard {
   public:
    Guard(Guard&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)), lock_(std::move(other.lock_)), entry_(other.entry_) {}
    Guard& operator=(Guard&&) = delete;
    Guard(const Guard&) = delete;

    ~Guard() {
      // More exceptions in flight than when the lock was taken: the holder is being unwound, so whatever
      // it left half-changed must not be trusted by the next user.
      if (owner_ && std::uncaught_exceptions() > entry_) owner_->poisoned_.store(true);
    }

    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }

   private:
    friend class Managed;
    explicit Guard(Managed* owner)
        : owner_(owner), lock_(owner->mutex_), entry_(std::uncaught_exceptions()) {}

    Managed* owner_;
    std::unique_lock<std::mutex> lock_;
    int entry_;
  };

  Managed() = default;
  explicit Managed(T value) : value_(std::move(value)) {}
  Managed(const Managed&) = delete;
  Managed& operator=(const Managed&) = delete;

  // Waits for the mutex. A poisoned state answers kPoisonedLock (the mutex is released again); it stays
  // poisoned for the life of the process.
  Result<Guard> lock() {
    Guard g(this);
    if (poisoned_.load()) return err(std::string(kPoisonedLock));
    return Result<Guard>(std::move(g));
  }

  // The value behind a poisoned lock too, for inspection: no command recovers a poisoned state.
  Guard lock_even_if_poisoned() { return Guard(this); }

  bool poisoned() const { return poisoned_.load(); }

 private:
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
  T value_{};
};

}  // namespace quor::app
