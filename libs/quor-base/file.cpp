// The whole-file read loop, and reading outside files only when they are regular files of a bounded size.
#include "quor/base/file.h"

#include <fcntl.h>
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

std::optional<std::string> not_a_file(mode_t mode) {
  if (S_ISREG(mode)) return std::nullopt;
  if (S_ISDIR(mode)) return std::string("it is a folder, not a file");
  if (S_ISFIFO(mode)) return std::string("it is a named pipe, not a file");
  if (S_ISCHR(mode) || S_ISBLK(mode)) return std::string("it is a device, not a file");
  if (S_ISSOCK(mode)) return std::string("it is a socket, not a file");
  return std::string("it is not a file");
}

std::optional<std::string> not_a_file_at(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return not_a_file(st.st_mode);
}

namespace {

std::string larger_than(std::uint64_t max_bytes) {
  constexpr std::uint64_t kMb = std::uint64_t{1} << 20;
  if (max_bytes >= kMb && max_bytes % kMb == 0) return "it is larger than " + std::to_string(max_bytes / kMb) + " MB";
  return "it is larger than " + std::to_string(max_bytes) + " bytes";
}

}  // namespace

Result<Bytes> read_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
  if (auto why = not_a_file_at(path)) return err(*why);
  // Not blocking: what became a pipe since the look above is refused below instead of waited on.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.ok()) return err(last_os_error());
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return err(last_os_error());
  if (auto why = not_a_file(st.st_mode)) return err(*why);
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) return err(larger_than(max_bytes));
  auto bytes = read_all(fd.get(), max_bytes == std::numeric_limits<std::uint64_t>::max() ? max_bytes : max_bytes + 1);
  if (!bytes) return bytes;
  // It grew while it was read.
  if (bytes->size() > max_bytes) return err(larger_than(max_bytes));
  return bytes;
}

}  // namespace quor
