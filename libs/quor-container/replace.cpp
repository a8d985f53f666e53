// Atomic file replacement through a temporary file beside the target.
#include "quor/container/replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "quor/base/os_error.h"
#include "quor/base/warn.h"

namespace quor::container {

namespace {

// Shared by every replacement in the process; with the process id it keeps concurrent replacements from
// picking the same temporary name, and exclusive creation settles what is left (a leftover of a crashed run
// with the same id).
std::atomic<std::uint64_t> replace_count{0};

// Only "already exists" leads to another name; a hundred of them in a row means something is wrong with the
// folder rather than bad luck.
constexpr int kTempNameAttempts = 100;

constexpr mode_t kAccessBits = 0777;
constexpr mode_t kAllPermissionBits = 07777;

constexpr std::size_t kCopyChunkBytes = 64 * 1024;

// The last component of `path` the way path components are usually read: trailing slashes and "." parts do
// not count, and "..", the root or nothing at all leave no file name. Answers the name and where it starts in
// the text, so that the temporary file lands in the same folder however the path was written.
struct FileName {
  std::string name;
  std::size_t start = 0;
};

std::optional<FileName> file_name_of(const std::string& path) {
  std::optional<FileName> last;
  std::size_t i = 0;
  while (i < path.size()) {
    if (path[i] == '/') {
      ++i;
      continue;
    }
    std::size_t end = path.find('/', i);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(i, end - i);
    if (part != ".") last = FileName{part, i};
    i = end;
  }
  if (!last || last->name == "..") return std::nullopt;
  return last;
}

void sync_folder(int dir_fd, std::string_view shown, const ReplaceOps& ops) {
  // The new content is already in place, so this cannot fail the replacement; some file systems simply do
  // not flush folders (EINVAL), which is no news to anyone.
  if (ops.sync_folder(dir_fd) != 0 && errno != EINVAL)
    quor::warn("could not flush the folder of " + std::string(shown) + ": " + quor::last_os_error());
}

// Below this a file's release costs less than starting a thread.
constexpr off_t kReleaseLaterBytes = 8 * 1024 * 1024;

// Closes the descriptor of a large file that has just been replaced, which frees it, on a thread of its own.
// Should the thread not start, it is closed here.
void release_later(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    try {
      std::thread([fd] { ::close(fd); }).detach();
      return;
    } catch (const std::system_error&) {
    }
  }
  ::close(fd);
}

ReplaceFault fault(ReplaceStage stage, std::string text) { return ReplaceFault{stage, std::move(text)}; }

}  // namespace

quor::Status TempFile::write_all(std::string_view data) {
  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    ssize_t n = ops_.write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return quor::err(quor::last_os_error());
    }
    if (n == 0) return quor::err("failed to write whole buffer");
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return {};
}

quor::Status TempFile::copy_from(const std::filesystem::path& source) {
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return quor::err(quor::last_os_error());
  std::string buf(kCopyChunkBytes, '\0');
  quor::Status result;
  for (;;) {
    ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      result = quor::err(quor::last_os_error());
      break;
    }
    if (n == 0) break;
    result = write_all(std::string_view(buf.data(), static_cast<std::size_t>(n)));
    if (!result) break;
  }
  ::close(in);
  return result;
}

quor::Result<PreparedReplacement, ReplaceFault> prepare_in_folder(int dir_fd, const std::string& name,
                                                                 std::optional<mode_t> mode, const WriteStep& write,
                                                                 std::string_view shown, const ReplaceOps& ops) {
  const std::string prefix = name + "." + std::to_string(::getpid()) + "-";
  int fd = -1;
  std::string temp;
  for (int attempt = 0; attempt < kTempNameAttempts && fd < 0; ++attempt) {
    temp = prefix + std::to_string(replace_count.fetch_add(1)) + ".tmp";
    fd = ::openat(dir_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return fault(ReplaceStage::Create, quor::last_os_error());
  }
  if (fd < 0) return fault(ReplaceStage::Create, "no free temporary name");
  PreparedReplacement prepared(dir_fd, fd, name, temp, ops);

  if (mode && ::fchmod(fd, *mode & kAccessBits) != 0) return fault(ReplaceStage::Permissions, quor::last_os_error());

  std::string temp_shown(shown);
  if (auto slash = temp_shown.rfind('/'); slash != std::string::npos) {
    temp_shown.resize(slash + 1);
  } else {
    temp_shown.clear();
  }
  TempFile file(fd, temp_shown + temp, ops);
  if (auto written = write(file); !written) return fault(ReplaceStage::Write, written.error());

  if (ops.fsync(fd) != 0) return fault(ReplaceStage::Flush, quor::last_os_error());

  struct stat old {};
  if (::fstatat(dir_fd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
    prepared.had_previous_ = true;
    if (S_ISREG(old.st_mode))
      prepared.previous_ = ::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  }
  return prepared;
}

PreparedReplacement::PreparedReplacement(PreparedReplacement&& other) noexcept
    : dir_fd_(other.dir_fd_), fd_(std::exchange(other.fd_, -1)), name_(std::move(other.name_)),
      temp_(std::exchange(other.temp_, std::string())), ops_(other.ops_), previous_(std::exchange(other.previous_, -1)),
      had_previous_(other.had_previous_), placed_(other.placed_) {}

PreparedReplacement& PreparedReplacement::operator=(PreparedReplacement&& other) noexcept {
  if (this != &other) {
    drop();
    dir_fd_ = other.dir_fd_;
    fd_ = std::exchange(other.fd_, -1);
    name_ = std::move(other.name_);
    temp_ = std::exchange(other.temp_, std::string());
    ops_ = other.ops_;
    previous_ = std::exchange(other.previous_, -1);
    had_previous_ = other.had_previous_;
    placed_ = other.placed_;
  }
  return *this;
}

PreparedReplacement::~PreparedReplacement() { drop(); }

// A failed removal is ignored: the earlier message is the one that matters, and the leftover carries a name
// no one else uses.
void PreparedReplacement::drop() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlinkat(dir_fd_, temp_.c_str(), 0);
  temp_.clear();
  if (previous_ >= 0) {
    // A large file just replaced is freed as its last descriptor closes: on a thread of its own.
    struct stat st {};
    if (placed_ && ::fstat(previous_, &st) == 0 && st.st_size >= kReleaseLaterBytes) release_later(previous_);
    else ::close(previous_);
  }
  previous_ = -1;
}

quor::Result<void, ReplaceFault> PreparedReplacement::place(std::string_view shown, struct stat* placed) {
  if (placed_ || temp_.empty()) return fault(ReplaceStage::Move, "already placed");
  // The file being replaced is held open across the rename, so that releasing a large one (its cached pages
  // and blocks) happens on a thread of its own instead of inside the rename the caller waits for.
  int replaced = -1;
  struct stat old {};
  if (previous_ < 0 && ::fstatat(dir_fd_, name_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode) &&
      old.st_size >= kReleaseLaterBytes)
    replaced = ::openat(dir_fd_, name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (ops_.rename(dir_fd_, temp_.c_str(), dir_fd_, name_.c_str()) != 0) {
    if (replaced >= 0) ::close(replaced);
    return fault(ReplaceStage::Move, quor::last_os_error());
  }
  temp_.clear();
  placed_ = true;
  if (replaced >= 0) release_later(replaced);
  // After the rename, which moves the file's change time on most file systems.
  if (placed && ::fstat(fd_, placed) != 0) *placed = {};
  ::close(fd_);
  fd_ = -1;

  sync_folder(dir_fd_, shown, ops_);
  return {};
}

quor::Result<void, ReplaceFault> replace_in_folder(int dir_fd, const std::string& name, std::optional<mode_t> mode,
                                                   const WriteStep& write, std::string_view shown,
                                                   const ReplaceOps& ops, struct stat* placed) {
  auto prepared = prepare_in_folder(dir_fd, name, mode, write, shown, ops);
  if (!prepared) return std::move(prepared).take_error();
  return prepared->place(shown, placed);
}

quor::Status replace_atomically_like(const std::filesystem::path& target, const std::filesystem::path& like,
                                     const WriteStep& write, const ReplaceOps& ops, struct stat* placed) {
  const std::string shown = target.string();
  auto name = file_name_of(shown);
  if (!name) return quor::err(shown + " is not a file path");

  std::optional<mode_t> mode;
  struct stat st {};
  if (::stat(like.c_str(), &st) == 0) {
    mode = st.st_mode & kAccessBits;
  } else if (errno != ENOENT) {
    return quor::err("cannot write " + shown + ": its permissions could not be read (" + quor::last_os_error() +
                     ")");
  }

  const std::string folder_text = shown.substr(0, name->start);
  const int dir = ::open(folder_text.empty() ? "." : folder_text.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return quor::err("cannot write " + shown + ": " + quor::last_os_error());
  auto replaced = replace_in_folder(dir, name->name, mode, write, shown, ops, placed);
  ::close(dir);
  if (replaced) return {};
  const ReplaceFault& f = replaced.error();
  switch (f.stage) {
    case ReplaceStage::Create:
    case ReplaceStage::Move:
      return quor::err("cannot write " + shown + ": " + f.text);
    case ReplaceStage::Permissions:
      return quor::err("cannot write " + shown + ": its permissions could not be kept (" + f.text + ")");
    case ReplaceStage::Write:
      return quor::err(f.text);
    case ReplaceStage::Flush:
      return quor::err("could not flush " + shown + ": " + f.text);
  }
  return quor::err(f.text);
}

quor::Status replace_keeping_mode(const std::filesystem::path& path, const WriteStep& write,
                                  const std::optional<std::filesystem::path>& mode_source, const ReplaceOps& ops,
                                  struct stat* placed) {
  std::filesystem::path target = path;
  struct stat lst {};
  if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
      return quor::err("cannot write " + path.string() + ": the link points to nothing usable (" +
                       quor::last_os_error() + ")");
    target = resolved;
    std::free(resolved);
  }

  // Nothing to keep when the file is not there yet: the new one gets the default mode.
  std::optional<mode_t> keep;
  struct stat st {};
  if (::stat((mode_source ? *mode_source : target).c_str(), &st) == 0) keep = st.st_mode & kAllPermissionBits;

  const std::string shown = target.string();
  return replace_atomically_like(
      target, target,
      [&](TempFile& file) -> quor::Status {
        // The temporary file only got the 0777 part so far; set-user-ID and the like go on here.
        if (keep && ::fchmod(file.fd(), *keep) != 0)
          return quor::err("cannot write " + shown + ": " + quor::last_os_error());
        return write(file);
      },
      ops, placed);
}

}  // namespace quor::container
