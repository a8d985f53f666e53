// The file descriptor sink: gathers small writes, passes large ones straight to the file.
#include <algorithm>
#include <cerrno>
#include <unistd.h>

#include "quor/base/os_error.h"
#include "quor/zip/sink.h"

namespace quor::zip {

namespace {
// Headers are tens of bytes; gathering them into one write of this size keeps a deck of thousands of
// small members from costing a system call per header.
constexpr std::size_t kGatherBytes = 64 * 1024;
// One write(2) moves at most about 2 GiB on Linux; asking for less keeps every call whole-sized.
constexpr std::size_t kLargestWrite = std::size_t{1} << 30;
}  // namespace

FdSink::FdSink(int fd) : fd_(fd) {
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  start_ = at < 0 ? 0 : static_cast<std::uint64_t>(at);
}

quor::Status FdSink::write_at(std::uint64_t offset, std::string_view bytes) {
  if (auto st = flush(); !st) return st;
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(start_ + offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return quor::err(quor::last_os_error());
    }
    if (n == 0) return quor::err(quor::os_error_text(EIO));
    bytes.remove_prefix(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  return {};
}

quor::Status FdSink::write(std::string_view bytes) {
  if (pending_.size() + bytes.size() <= kGatherBytes) {
    pending_.append(bytes);
    return {};
  }
  if (auto st = flush(); !st) return st;
  if (bytes.size() <= kGatherBytes) {
    pending_.append(bytes);
    return {};
  }
  return write_all(bytes);
}

quor::Status FdSink::flush() {
  if (pending_.empty()) return {};
  auto st = write_all(pending_);
  pending_.clear();
  return st;
}

quor::Status FdSink::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), std::min(bytes.size(), kLargestWrite));
    if (n < 0) {
      if (errno == EINTR) continue;
      return quor::err(quor::last_os_error());
    }
    // A regular file never takes nothing; looping again would spin forever.
    if (n == 0) return quor::err(quor::os_error_text(EIO));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace quor::zip
