// The whole-file read loop.
#include "quor/base/file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "quor/base/os_error.h"

namespace quor {

namespace {
// The first room given to what is not a regular file (a pipe, a device) before it grows.
constexpr std::size_t kReadChunkBytes = 64 * 1024;
}  // namespace

void UniqueFd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Result<Bytes> read_all(int fd, std::uint64_t max_bytes) {
  // Read straight into the result: a regular file gets room for all of it and one byte more, so that one
  // buffer holds it and its end shows without a second read into more room; anything else grows as it comes.
  std::uint64_t room = kReadChunkBytes;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) room = static_cast<std::uint64_t>(st.st_size) + 1;
  Bytes out;
  std::size_t used = 0;
  while (used < max_bytes) {
    if (used == out.size()) {
      const std::uint64_t grown = std::max<std::uint64_t>(room, std::uint64_t{out.size()} * 2);
      const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(grown, max_bytes));
      reserve_bytes(out, size);
      out.resize(size);
    }
    const ssize_t n = ::read(fd, out.data() + used, out.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(last_os_error());
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  out.resize(used);
  return out;
}

}  // namespace quor
