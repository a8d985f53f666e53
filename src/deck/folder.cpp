// The deck folder road: walks with O_NOFOLLOW at every part, links read and resolved here.
#include "folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "quor/base/os_error.h"
#include "quor/base/utf8.h"
#include "quor/deck/archive.h"

namespace quor::deck::folder {

namespace {

// As many links as the system itself follows in one path before it gives up with ELOOP.
constexpr int kMostLinks = 40;

std::mutex g_hook_mutex;
std::shared_ptr<const std::function<void(const std::string&)>> g_hook;

void run_hook(const std::string& reached) {
  std::shared_ptr<const std::function<void(const std::string&)>> hook;
  {
    std::lock_guard lock(g_hook_mutex);
    hook = g_hook;
  }
  if (hook) (*hook)(reached);
}

Fault fault(Fault::Kind kind, int code, std::string reached) { return Fault{kind, code, std::move(reached), {}}; }

// Splits a path text at "/", dropping empty and "." parts; ".." parts stay.
std::vector<std::string> split(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i <= text.size()) {
    std::size_t j = text.find('/', i);
    if (j == std::string_view::npos) j = text.size();
    std::string_view p = text.substr(i, j - i);
    if (!p.empty() && p != ".") parts.emplace_back(p);
    i = j + 1;
  }
  return parts;
}

// The link's text, or the system error (EINVAL: it is no link).
Result<std::string, int> read_link(int dir, const std::string& name) {
  std::string buf(256, '\0');
  for (;;) {
    const ssize_t n = ::readlinkat(dir, name.c_str(), buf.data(), buf.size());
    if (n < 0) return errno;
    if (static_cast<std::size_t>(n) < buf.size()) {
      buf.resize(static_cast<std::size_t>(n));
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
}

// The parts of an absolute link target below the deck folder, when it names a place inside it.
std::optional<std::vector<std::string>> below(const Root& root, std::string_view target) {
  const std::vector<std::string> t = split(target);
  for (const fs::path& base : {root.canonical(), fs::absolute(root.path())}) {
    const std::vector<std::string> b = split(base.native());
    if (b.size() > t.size() || !std::equal(b.begin(), b.end(), t.begin())) continue;
    return std::vector<std::string>(t.begin() + static_cast<std::ptrdiff_t>(b.size()), t.end());
  }
  return std::nullopt;
}

// Whether a relative link target, read in a folder `depth` levels below the deck folder, climbs out of it.
bool climbs_out(const std::vector<std::string>& target, std::size_t depth) {
  for (const std::string& p : target) {
    if (p != "..") {
      ++depth;
    } else if (depth-- == 0) {
      return true;
    }
  }
  return false;
}

enum class Want { Member, Holder, Folder };

struct Walked {
  UniqueFd fd;       // the member, the folder, or (Holder) the folder holding `leaf`
  std::string leaf;  // Holder only
};

// The reading walk: every part opened below the last with O_NOFOLLOW; a link is read where it stands and
// its target walked in its place, from the deck folder when the target is absolute.
Result<Walked, Fault> walk(const Root& root, const std::vector<std::string>& parts, Want want) {
  std::deque<std::string> todo(parts.begin(), parts.end());
  std::vector<UniqueFd> dirs;
  std::vector<std::string> names;
  int links = 0;
  const auto cur = [&] { return dirs.empty() ? root.fd() : dirs.back().get(); };
  const auto reached = [&](const std::string& part) {
    fs::path p = root.path();
    for (const auto& n : names) p /= n;
    if (!part.empty()) p /= part;
    return p.string();
  };
  while (!todo.empty()) {
    std::string part = std::move(todo.front());
    todo.pop_front();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // Only link targets carry "..", and climbing out was refused when the link was read.
      if (dirs.empty()) return fault(Fault::Kind::Outside, 0, reached(""));
      dirs.pop_back();
      names.pop_back();
      continue;
    }
    const bool last = todo.empty();
    if (last && want == Want::Holder) {
      UniqueFd dir(::fcntl(cur(), F_DUPFD_CLOEXEC, 0));
      if (!dir.ok()) return fault(Fault::Kind::Open, errno, reached(""));
      return Walked{std::move(dir), std::move(part)};
    }
    run_hook(reached(part));
    const bool as_folder = !last || want == Want::Folder;
    // O_NONBLOCK: a named pipe planted in a deck must not hang the read.
    const int flags = as_folder ? O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC
                                : O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    UniqueFd fd(::openat(cur(), part.c_str(), flags));
    if (fd.ok()) {
      if (last) return Walked{std::move(fd), {}};
      dirs.push_back(std::move(fd));
      names.push_back(std::move(part));
      continue;
    }
    const int code = errno;
    // A link answers ELOOP to a plain open and ENOTDIR to a folder open.
    if (code != ELOOP && code != ENOTDIR) return fault(Fault::Kind::Open, code, reached(part));
    auto target = read_link(cur(), part);
    if (!target) return fault(Fault::Kind::Open, target.error() == EINVAL ? code : target.error(), reached(part));
    if (++links > kMostLinks) return fault(Fault::Kind::Open, ELOOP, reached(part));
    std::vector<std::string> next = split(*target);
    const bool absolute = !target->empty() && target->front() == '/';
    std::optional<std::vector<std::string>> inside =
        absolute ? below(root, *target) : (climbs_out(next, dirs.size()) ? std::nullopt : std::optional(next));
    if (!inside) {
      // A link to nothing outside reads as missing, as it always has; one to something outside is refused.
      struct stat st {};
      if (::fstatat(cur(), target->c_str(), &st, 0) != 0 && errno == ENOENT)
        return fault(Fault::Kind::Open, ENOENT, reached(part));
      return fault(Fault::Kind::Outside, 0, reached(part));
    }
    if (absolute) {
      dirs.clear();
      names.clear();
    }
    todo.insert(todo.begin(), inside->begin(), inside->end());
  }
  // Nothing was named but the deck folder itself.
  UniqueFd self(::fcntl(cur(), F_DUPFD_CLOEXEC, 0));
  if (!self.ok()) return fault(Fault::Kind::Open, errno, reached(""));
  return Walked{std::move(self), {}};
}

bool is_link(int dir, const std::string& name) {
  struct stat st {};
  return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

Result<Root, int> Root::open(const fs::path& folder) {
  Root r;
  r.fd_ = UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!r.fd_.ok()) return errno;
  r.path_ = folder;
  std::error_code ec;
  r.canonical_ = fs::canonical(folder, ec);
  if (ec) r.canonical_ = fs::absolute(folder, ec);
  return r;
}

std::vector<std::string> name_parts(std::string_view name) { return split(name); }

Result<UniqueFd, Fault> open_member(const Root& root, const std::vector<std::string>& parts) {
  auto w = walk(root, parts, Want::Member);
  if (!w) return std::move(w).take_error();
  return std::move(w->fd);
}

Result<Bytes> read_opened(int fd, const std::string& shown) {
  // The road opens without blocking, so that a named pipe or a device put in the folder cannot hold the
  // open (and the interface thread with it); only a regular file under the deck limit is read.
  struct stat st {};
  if (::fstat(fd, &st) != 0) return err("Failed to read " + shown + ": " + last_os_error());
  if (S_ISDIR(st.st_mode)) return err("Failed to read " + shown + ": " + os_error_text(EISDIR));
  if (!S_ISREG(st.st_mode)) return err("Failed to read " + shown + ": not a regular file");
  if (static_cast<std::uint64_t>(st.st_size) > kDeckMaxMemberBytes) return err(shown + " is too large to open");
  auto bytes = read_all(fd, kDeckMaxMemberBytes + 1);
  if (!bytes) return err("Failed to read " + shown + ": " + bytes.error());
  // A file that grew while it was read is held to the same limit.
  if (bytes->size() > kDeckMaxMemberBytes) return err(shown + " is too large to open");
  return bytes;
}

Result<Holder, Fault> open_holder(const Root& root, const std::vector<std::string>& parts) {
  auto w = walk(root, parts, Want::Holder);
  if (!w) return std::move(w).take_error();
  return Holder{std::move(w->fd), std::move(w->leaf)};
}

Result<Holder, Fault> make_holder(const Root& root, const std::vector<std::string>& parts,
                                  std::optional<unsigned>& mode) {
  mode.reset();
  UniqueFd cur(::fcntl(root.fd(), F_DUPFD_CLOEXEC, 0));
  fs::path reached = root.path();
  if (!cur.ok()) return fault(Fault::Kind::Create, errno, reached.string());
  if (parts.empty()) return fault(Fault::Kind::Open, EISDIR, reached.string());
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string& part = parts[i];
    reached /= part;
    run_hook(reached.string());
    UniqueFd next(::openat(cur.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.ok() && errno == ENOENT) {
      if (::mkdirat(cur.get(), part.c_str(), 0777) != 0 && errno != EEXIST)
        return fault(Fault::Kind::Create, errno, reached.string());
      next = UniqueFd(::openat(cur.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    if (!next.ok()) {
      const int code = errno;
      if (is_link(cur.get(), part)) return fault(Fault::Kind::Link, 0, reached.string());
      struct stat st {};
      if (code != ENOTDIR && ::fstatat(cur.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno != ENOENT)
        return fault(Fault::Kind::Examine, errno, reached.string());
      return fault(Fault::Kind::Create, code, reached.string());
    }
    cur = std::move(next);
  }
  const std::string& leaf = parts.back();
  reached /= leaf;
  struct stat st {};
  if (::fstatat(cur.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) return fault(Fault::Kind::Link, 0, reached.string());
    mode = st.st_mode & 07777;
  } else if (errno != ENOENT) {
    return fault(Fault::Kind::Examine, errno, reached.string());
  }
  return Holder{std::move(cur), leaf};
}

Result<std::vector<Listed>, Fault> list_files(const Root& root, const std::string& sub, OutsideLinks outside) {
  struct Work {
    UniqueFd dir;
    std::string name;                // member name of the folder ("" for the deck folder)
    std::vector<std::string> parts;  // its real parts
  };
  std::vector<Listed> out;
  std::vector<Work> work;
  std::set<std::pair<dev_t, ino_t>> seen;
  const auto shown = [&](const std::vector<std::string>& parts) {
    fs::path p = root.path();
    for (const auto& n : parts) p /= n;
    return p.string();
  };
  const auto enter = [&](UniqueFd dir, std::string name, std::vector<std::string> parts) {
    struct stat st {};
    if (::fstat(dir.get(), &st) == 0 && !seen.insert({st.st_dev, st.st_ino}).second) return;
    work.push_back(Work{std::move(dir), std::move(name), std::move(parts)});
  };

  const std::vector<std::string> start = split(sub);
  auto top = walk(root, start, Want::Folder);
  if (!top) {
    Fault f = std::move(top).take_error();
    if (f.kind == Fault::Kind::Open && f.code == ENOENT) return out;
    if (f.kind == Fault::Kind::Outside) {
      if (outside == OutsideLinks::Skip) return out;
      f.member = sub;
    }
    return f;
  }
  enter(std::move(top->fd), sub, start);

  while (!work.empty()) {
    Work w = std::move(work.back());
    work.pop_back();
    const int listing_fd = ::fcntl(w.dir.get(), F_DUPFD_CLOEXEC, 0);
    DIR* d = listing_fd < 0 ? nullptr : ::fdopendir(listing_fd);
    if (!d) {
      const int code = errno;
      if (listing_fd >= 0) ::close(listing_fd);
      return fault(Fault::Kind::Open, code, shown(w.parts));
    }
    std::unique_ptr<DIR, int (*)(DIR*)> closer(d, ::closedir);
    for (;;) {
      errno = 0;
      const dirent* e = ::readdir(d);
      if (!e) {
        if (errno != 0) return fault(Fault::Kind::Open, errno, shown(w.parts));
        break;
      }
      const std::string entry = e->d_name;
      if (entry == "." || entry == "..") continue;
      std::string name = w.name.empty() ? quor::lossy_utf8(entry) : w.name + "/" + quor::lossy_utf8(entry);
      std::vector<std::string> parts = w.parts;
      parts.push_back(entry);
      struct stat st {};
      if (::fstatat(w.dir.get(), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return fault(Fault::Kind::Examine, errno, shown(parts));
      if (S_ISREG(st.st_mode)) {
        out.push_back(Listed{std::move(name), std::move(parts)});
        continue;
      }
      UniqueFd opened;
      if (S_ISDIR(st.st_mode)) {
        opened = UniqueFd(::openat(w.dir.get(), entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // Swapped for something else since it was examined: look at it again as a link.
        if (!opened.ok() && errno != ENOTDIR) return fault(Fault::Kind::Open, errno, shown(parts));
      }
      if (!opened.ok()) {
        if (!S_ISLNK(st.st_mode) && !S_ISDIR(st.st_mode)) continue;  // sockets, pipes, devices: no members
        auto target = walk(root, parts, Want::Member);
        if (!target) {
          Fault f = std::move(target).take_error();
          if (f.kind == Fault::Kind::Outside) {
            if (outside == OutsideLinks::Skip) continue;
            f.member = name;
            return f;
          }
          if (f.kind == Fault::Kind::Open) f.kind = Fault::Kind::Examine;
          return f;
        }
        opened = std::move(target->fd);
        if (::fstat(opened.get(), &st) != 0) return fault(Fault::Kind::Examine, errno, shown(parts));
        if (S_ISREG(st.st_mode)) {
          out.push_back(Listed{std::move(name), std::move(parts)});
          continue;
        }
        if (!S_ISDIR(st.st_mode)) continue;
      }
      enter(std::move(opened), std::move(name), std::move(parts));
    }
  }
  return out;
}

void set_walk_hook(std::function<void(const std::string& reached)> hook) {
  std::lock_guard lock(g_hook_mutex);
  g_hook = hook ? std::make_shared<const std::function<void(const std::string&)>>(std::move(hook)) : nullptr;
}

}  // namespace quor::deck::folder
