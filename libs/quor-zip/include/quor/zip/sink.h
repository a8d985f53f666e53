// Where a ZIP writer's bytes go: a string in memory, or an open file descriptor the caller owns (for
// example the temporary file of an atomic replacement).
#pragma once

#include <cstddef>
#include <cstdint>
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
  // Writes `bytes` again over what was written at `offset` (counting the bytes written through this sink),
  // for completing a header once what follows it is known.
  virtual quor::Status write_at(std::uint64_t offset, std::string_view bytes) {
    (void)offset;
    (void)bytes;
    return quor::err("this sink cannot write back");
  }
};

class StringSink final : public Sink {
 public:
  quor::Status write(std::string_view bytes) override {
    bytes_.append(bytes);
    return {};
  }
  quor::Status write_at(std::uint64_t offset, std::string_view bytes) override {
    bytes_.replace(static_cast<std::size_t>(offset), bytes.size(), bytes);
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
  explicit FdSink(int fd);
  FdSink(const FdSink&) = delete;
  FdSink& operator=(const FdSink&) = delete;

  quor::Status write(std::string_view bytes) override;
  quor::Status flush() override;
  quor::Status write_at(std::uint64_t offset, std::string_view bytes) override;

 private:
  quor::Status write_all(std::string_view bytes);

  int fd_;
  std::uint64_t start_ = 0;  // the file position the sink started at
  std::string pending_;
};

}  // namespace quor::zip
