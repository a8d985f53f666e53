// inotify on the folders that hold watched files: a replacement by rename is an event of the folder, never
// of the file's old inode.
#include "notifier.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace quor::watch {

namespace {

// Every change of an entry, but no access notices: reading a deck (ours or another program's) must not wake
// the watcher. Closing a file that was open for writing is taken.
constexpr std::uint32_t kMask = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

std::unique_ptr<Notifier> Notifier::create(Handler handler, Overflow overflow) {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return nullptr;
  const int stop_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stop_fd < 0) {
    ::close(fd);
    return nullptr;
  }
  std::unique_ptr<Notifier> n(new Notifier(fd, stop_fd, std::move(handler), std::move(overflow)));
  try {
    n->thread_ = std::thread([raw = n.get()] { raw->run(); });
  } catch (const std::system_error&) {
    return nullptr;  // the watcher polls instead
  }
  return n;
}

Notifier::Notifier(int fd, int stop_fd, Handler handler, Overflow overflow)
    : fd_(fd), stop_fd_(stop_fd), handler_(std::move(handler)), overflow_(std::move(overflow)) {}

Notifier::~Notifier() {
  const std::uint64_t one = 1;
  (void)!::write(stop_fd_, &one, sizeof one);
  if (thread_.joinable()) thread_.join();
  ::close(fd_);
  ::close(stop_fd_);
}

bool Notifier::add(const std::filesystem::path& dir) {
  const int wd = ::inotify_add_watch(fd_, dir.c_str(), kMask);
  if (wd < 0) return false;
  std::lock_guard lock(mutex_);
  dirs_[wd] = dir;
  wds_[dir] = wd;
  return true;
}

void Notifier::remove(const std::filesystem::path& dir) {
  int wd = -1;
  {
    std::lock_guard lock(mutex_);
    auto it = wds_.find(dir);
    if (it == wds_.end()) return;
    wd = it->second;
    wds_.erase(it);
    dirs_.erase(wd);
  }
  (void)::inotify_rm_watch(fd_, wd);
}

void Notifier::run() {
  pthread_setname_np(pthread_self(), "quor-inotify");
  // Aligned for the event records the kernel writes.
  alignas(struct inotify_event) char buf[64 * 1024];
  for (;;) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) continue;  // notifier errors are dropped
    std::vector<std::filesystem::path> paths;
    bool overflowed = false;
    {
      std::lock_guard lock(mutex_);
      for (ssize_t at = 0; at < n;) {
        const auto* ev = reinterpret_cast<const struct inotify_event*>(buf + at);
        at += static_cast<ssize_t>(sizeof(struct inotify_event) + ev->len);
        if (ev->mask & IN_Q_OVERFLOW) {
          overflowed = true;
          continue;
        }
        auto it = dirs_.find(ev->wd);
        if (it == dirs_.end()) continue;
        if (ev->mask & IN_IGNORED) {
          wds_.erase(it->second);
          dirs_.erase(it);
          continue;
        }
        if (ev->len > 0 && ev->name[0] != '\0') {
          paths.push_back(it->second / std::string(ev->name));
        } else {
          paths.push_back(it->second);
        }
      }
    }
    if (overflowed && overflow_) overflow_();
    for (const auto& p : paths) handler_(p);
  }
}

}  // namespace quor::watch
