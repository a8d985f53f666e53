// Where a ZIP writer's bytes go: a string in memory, or an open file descriptor the caller owns (for
// example the temporary file of an atomic replacement).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "quor/base/result.h"

namespace quor::zip {

class Sink {
 public:
  virtual ~Sink() = default;
  // All of `bytes`, or the reason (for a file, the system error's text).
  virtual quor::Status write(std::string_view bytes) = 0;
  // Hands over whatever the sink still holds back. It does not fsync.
  virtual quor::Status flush() { return {}; }
};

class StringSink final : public Sink {
 public:
  quor::Status write(std::string_view bytes) override {
    bytes_.append(bytes);
    return {};
  }
  const std::string& bytes() const { return bytes_; }
  std::string take() { return std::move(bytes_); }

 private:
  std::string bytes_;
};

// Writes to `fd` from its current position. Headers are small, so they are gathered and written in
// larger pieces; member data goes straight through. The descriptor stays open and is never synced here:
// the caller flushes it to disk and moves the file into place.
class FdSink final : public Sink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  FdSink(const FdSink&) = delete;
  FdSink& operator=(const FdSink&) = delete;

  quor::Status write(std::string_view bytes) override;
  quor::Status flush() override;

 private:
  quor::Status write_all(std::string_view bytes);

  int fd_;
  std::string pending_;
};

}  // namespace quor::zip
