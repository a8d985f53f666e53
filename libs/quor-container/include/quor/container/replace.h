// Atomic file replacement: new content goes into a temporary file beside the target, is flushed to disk and
// renamed over the target in one step, so the target holds either all of the old content or all of the new.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "quor/base/result.h"
#include "quor/container/bytes.h"

namespace quor::container {

// The system calls a replacement makes, so that tests can make each stage fail. Production code passes
// nothing and gets the real calls.
struct ReplaceOps {
  ssize_t (*write)(int fd, const void* data, size_t size) = ::write;
  int (*fsync)(int fd) = ::fsync;
  int (*rename)(int from_dir, const char* from, int to_dir, const char* to) = ::renameat;
  // Flushes the folder after the rename, so that the new name itself survives a power cut.
  int (*sync_folder)(int dir_fd) = ::fsync;
};

// The open temporary file handed to a write step.
class TempFile {
 public:
  TempFile(int fd, std::filesystem::path path, const ReplaceOps& ops) : fd_(fd), path_(std::move(path)), ops_(ops) {}

  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }

  // Writes every byte. A failure answers the system error's text alone ("No space left on device (os error
  // 28)"), or "failed to write whole buffer" when a write makes no progress; callers put their own words first.
  quor::Status write_all(std::string_view data);

  // Copies the whole content of `source` into the file; a failure answers the system error's text alone.
  quor::Status copy_from(const std::filesystem::path& source);

 private:
  int fd_;
  std::filesystem::path path_;
  const ReplaceOps& ops_;
};

// Writes the complete new content into the temporary file. Its message is passed up unchanged.
using WriteStep = std::function<quor::Status(TempFile&)>;

// The stage a replacement inside an open folder failed at, with the system error's text alone (for Write,
// the write step's own message; for Create, "no free temporary name" when every name tried was taken).
enum class ReplaceStage { Create, Permissions, Write, Flush, Move };
struct ReplaceFault {
  ReplaceStage stage;
  std::string text;
};

// Replaces `name` in the folder open as `dir_fd` with what `write` produces: the temporary file is made in
// that folder, flushed, renamed over `name` there, and the folder flushed. A link at `name` is replaced, not
// followed. `mode`: the permission bits the new file takes (the 0777 part); none keeps 0666 less the umask.
// The caller opened the folder, so nothing swapped in on the way to it can redirect the write. `shown`
// names the target in the warning of a failed folder flush. `placed`, when given, receives the status of the
// new file once it is in place, taken through the descriptor that wrote it (so it is that file's, whatever
// has happened at the name since).
quor::Result<void, ReplaceFault> replace_in_folder(int dir_fd, const std::string& name, std::optional<mode_t> mode,
                                                   const WriteStep& write, std::string_view shown,
                                                   const ReplaceOps& ops = {}, struct stat* placed = nullptr);

// The same replacement in two steps, so that several files can be written and flushed together (each on a
// thread of its own) before any is put in place. `prepare_in_folder` makes, writes and flushes the temporary
// file (the stages Create, Permissions, Write and Flush) and leaves `name` untouched; `place` renames it over
// `name` and flushes the folder (the stage Move). A replacement dropped unplaced removes its temporary file.
// The file at `name` when it was prepared, if a regular one, is held open until the replacement is dropped,
// so that what it held can still be read after it was replaced; `dir_fd` must stay open until then too.
class PreparedReplacement {
 public:
  PreparedReplacement(PreparedReplacement&& other) noexcept;
  PreparedReplacement& operator=(PreparedReplacement&& other) noexcept;
  PreparedReplacement(const PreparedReplacement&) = delete;
  PreparedReplacement& operator=(const PreparedReplacement&) = delete;
  ~PreparedReplacement();

  // `shown` and `placed` as for replace_in_folder. Places once.
  quor::Result<void, ReplaceFault> place(std::string_view shown, struct stat* placed = nullptr);

  // The file that was at `name`, open for reading from its start; -1 when there was none or it was no
  // regular file.
  int previous() const { return previous_; }
  // Whether something was at `name` when the replacement was prepared (a file that could not be opened too).
  bool had_previous() const { return had_previous_; }

 private:
  friend quor::Result<PreparedReplacement, ReplaceFault> prepare_in_folder(int, const std::string&, std::optional<mode_t>,
                                                                          const WriteStep&, std::string_view,
                                                                          const ReplaceOps&);
  PreparedReplacement(int dir_fd, int fd, std::string name, std::string temp, const ReplaceOps& ops)
      : dir_fd_(dir_fd), fd_(fd), name_(std::move(name)), temp_(std::move(temp)), ops_(ops) {}
  void drop();

  int dir_fd_ = -1;
  int fd_ = -1;
  std::string name_;
  std::string temp_;  // empty once placed
  ReplaceOps ops_;
  int previous_ = -1;
  bool had_previous_ = false;
  bool placed_ = false;
};

quor::Result<PreparedReplacement, ReplaceFault> prepare_in_folder(int dir_fd, const std::string& name,
                                                                 std::optional<mode_t> mode, const WriteStep& write,
                                                                 std::string_view shown, const ReplaceOps& ops = {});

// Replaces `target` with what `write` produces. The new file takes the 0777 part of the permissions of
// `like` (followed through links), or 0666 less the umask when `like` does not exist. Every failure leaves
// the target as it was and removes the temporary file. Messages:
//   "{} is not a file path", "cannot write {}: no free temporary name", "cannot write {}: {}",
//   "cannot write {}: its permissions could not be read ({})", "cannot write {}: its permissions could not
//   be kept ({})", "could not flush {}: {}", or the write step's own message. `placed` as for
// replace_in_folder.
quor::Status replace_atomically_like(const std::filesystem::path& target, const std::filesystem::path& like,
                                     const WriteStep& write, const ReplaceOps& ops = {}, struct stat* placed = nullptr);

// Replaces `path`, keeping all twelve permission bits (set-user-ID, set-group-ID and sticky included) of the
// file it replaces. A symbolic link at `path` is followed: the file it points to is replaced and the link
// stays ("cannot write {}: the link points to nothing usable ({})" when it leads nowhere). With
// `mode_source`, the bits are read from that file instead (the kept copy of an original takes the
// original's bits). Messages name the resolved target. `placed` as for replace_in_folder.
quor::Status replace_keeping_mode(const std::filesystem::path& path, const WriteStep& write,
                                  const std::optional<std::filesystem::path>& mode_source = std::nullopt,
                                  const ReplaceOps& ops = {}, struct stat* placed = nullptr);

}  // namespace quor::container
