// Open file descriptors owned by a scope, and reading one to its end: the one loop every reader of whole
// files uses.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "quor/base/bytes.h"
#include "quor/base/result.h"

namespace quor {

// A file descriptor closed when it goes out of scope.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  UniqueFd(UniqueFd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  void reset();

 private:
  int fd_;
};

// What is left to read from `fd`, stopping after `max_bytes` (a caller that must tell a file that is too
// large from one that just fits asks for one byte more than its limit). The error is the system error's
// text alone ("Is a directory (os error 21)"); callers put their own words first.
Result<Bytes> read_all(int fd, std::uint64_t max_bytes = std::numeric_limits<std::uint64_t>::max());

// Why a file of this mode is no regular file, as a person reads it ("it is a named pipe, not a file"); none
// for a regular file.
std::optional<std::string> not_a_file(mode_t mode);

// The same for whatever `path` names, its links followed, found without opening it (opening a named pipe
// waits for a writer); none for a regular file and for a path that names nothing (its open says why).
std::optional<std::string> not_a_file_at(const std::filesystem::path& path);

// The regular file at `path` read whole, opened without blocking and refused before a byte is read when it
// is anything else (`not_a_file`) or holds more than `max_bytes` ("it is larger than 1 MB"). The error is
// that reason, or the system error's text; callers put their own words first.
Result<Bytes> read_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes);

}  // namespace quor
