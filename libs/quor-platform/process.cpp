// fork and exec with an error pipe: the parent learns whether the program started, and the child closes
// every inherited descriptor above standard error before it runs anything.
#include "quor/platform/process.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "quor/base/os_error.h"

namespace quor::platform::process {

namespace {

// Where programs live when PATH is not set, as the C library's own lookup assumes.
constexpr const char* kDefaultPath = "/usr/local/bin:/usr/bin:/bin";

bool executable_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Only async-signal-safe calls between fork and exec: the parent may have any number of threads.
[[noreturn]] void child(const Spec& spec, const char* path, char* const* argv, int null_fd, int error_fd,
                        pid_t parent) {
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::signal(SIGPIPE, SIG_DFL);
  if (spec.own_group) ::setpgid(0, 0);
  if (spec.die_with_parent) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
  }
  if (null_fd >= 0) {
    ::dup2(null_fd, 0);
    ::dup2(null_fd, 1);
    ::dup2(null_fd, 2);
  }
  // Every descriptor above standard error is closed when the program starts; the error pipe itself
  // reports a failed exec first.
  if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) != 0) {
    struct rlimit lim {};
    const long top = ::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY
                         ? static_cast<long>(lim.rlim_cur)
                         : 65536;
    for (long fd = 3; fd < top; ++fd) ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
  }
  ::execv(path, argv);
  const int e = errno;
  (void)!::write(error_fd, &e, sizeof e);
  ::_exit(127);
}

}  // namespace

std::string find_program(const std::string& name) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return executable_file(name) ? name : std::string();
  const char* env = std::getenv("PATH");
  const std::string path = env ? env : kDefaultPath;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string dir = path.substr(start, end - start);
    start = end + 1;
    // An empty or relative entry would run whatever lies in the current folder under a trusted name.
    if (dir.empty() || dir.front() != '/') continue;
    const std::string candidate = dir + "/" + name;
    if (executable_file(candidate)) return candidate;
  }
  return {};
}

Result<pid_t> spawn(const Spec& spec) {
  const std::string path = find_program(spec.program);
  if (path.empty()) return err(os_error_text(ENOENT));
  std::vector<std::string> strings;
  strings.push_back(spec.program);
  strings.insert(strings.end(), spec.args.begin(), spec.args.end());
  std::vector<char*> argv;
  for (auto& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  int null_fd = -1;
  if (spec.quiet) {
    null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd < 0) return err(last_os_error());
  }
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    const int e = errno;
    if (null_fd >= 0) ::close(null_fd);
    return err(os_error_text(e));
  }
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) child(spec, path.c_str(), argv.data(), null_fd, pipe_fds[1], parent);
  const int fork_error = errno;
  ::close(pipe_fds[1]);
  if (null_fd >= 0) ::close(null_fd);
  if (pid < 0) {
    ::close(pipe_fds[0]);
    return err(os_error_text(fork_error));
  }
  int exec_error = 0;
  ssize_t n;
  do {
    n = ::read(pipe_fds[0], &exec_error, sizeof exec_error);
  } while (n < 0 && errno == EINTR);
  ::close(pipe_fds[0]);
  if (n == static_cast<ssize_t>(sizeof exec_error)) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return err(os_error_text(exec_error));
  }
  return pid;
}

bool wait_success(pid_t pid) {
  int status = 0;
  for (;;) {
    if (::waitpid(pid, &status, 0) >= 0) break;
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool run(const Spec& spec) {
  auto pid = spawn(spec);
  return pid && wait_success(*pid);
}

Status start_detached(const Spec& spec) {
  auto pid = spawn(spec);
  if (!pid) return std::move(pid).take_error();
  try {
    std::thread([p = *pid] { (void)wait_success(p); }).detach();
  } catch (const std::system_error&) {
    // Without a thread to collect it the ended program stays a zombie until we exit; it still ran.
  }
  return {};
}

}  // namespace quor::platform::process
