// The one road to the members of a deck folder (private to the deck library). Every read, write, delete
// and listing walks from the deck folder, opened once, one part of the member's path at a time, and never
// lets the system follow a link: a link met on the way is read and resolved here, and followed only while
// it stays inside the deck folder (reading) or refused outright (writing). So a link swapped in between a
// check and an open finds no check to slip past.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quor/base/bytes.h"
#include "quor/base/file.h"
#include "quor/base/result.h"

namespace quor::deck::folder {

namespace fs = std::filesystem;

// Why a walk stopped.
struct Fault {
  enum class Kind {
    Outside,  // a link leads out of the deck folder
    Link,     // a link on the way of a write
    Examine,  // a part could not be examined (`reached` says which)
    Create,   // a missing folder could not be made
    Open,     // the member or a folder on its way could not be opened
  };
  Kind kind;
  int code = 0;         // the system error, for the kinds other than Outside and Link
  std::string reached;  // the path reached so far, as the system shows it
  std::string member;   // listings: the member name of the entry whose link leads outside
};

// The deck folder, opened for one operation.
class Root {
 public:
  // Fails with the system error of opening the folder.
  static Result<Root, int> open(const fs::path& folder);

  int fd() const { return fd_.get(); }
  const fs::path& path() const { return path_; }
  // The folder's canonical path, against which a link's absolute target is placed inside or outside.
  const fs::path& canonical() const { return canonical_; }

 private:
  UniqueFd fd_;
  fs::path path_;
  fs::path canonical_;
};

// The parts of a member name that name something: empty and "." parts are skipped (".." never comes: the
// name rules refuse it).
std::vector<std::string> name_parts(std::string_view name);

// Opens member `parts` for reading by the reading rule: links on the way and at the member are followed
// while they resolve inside the deck folder.
Result<UniqueFd, Fault> open_member(const Root& root, const std::vector<std::string>& parts);

// The member opened by open_member, read whole: only a regular file within the deck's member limit.
// "Failed to read {shown}: {system error}", "... not a regular file" and "{shown} is too large to open".
Result<Bytes> read_opened(int fd, const std::string& shown);

// The folder that holds member `parts`, opened by the reading rule, and the member's own name in it (not
// examined: a link there is the member itself).
struct Holder {
  UniqueFd dir;
  std::string name;
};
Result<Holder, Fault> open_holder(const Root& root, const std::vector<std::string>& parts);

// The folder that will hold member `parts` for a write, made with every missing level (mode 0777 before
// the umask). Any link on the way, or at the member itself, refuses with Kind::Link. `mode` is set to the
// permission bits of the member when it exists, so that its replacement keeps them.
Result<Holder, Fault> make_holder(const Root& root, const std::vector<std::string>& parts,
                                  std::optional<unsigned>& mode);

// A regular file below a folder of the deck, as the listing found it.
struct Listed {
  std::string name;                // the member name: "/" between parts, bad UTF-8 replaced by U+FFFD
  std::vector<std::string> parts;  // the real parts, to open it by
};

// What a listing does with a link that leads out of the deck folder.
enum class OutsideLinks { Refuse, Skip };

// Every regular file below member folder `sub` (empty: the whole deck), links followed by the reading
// rule; a folder met a second time (a cycle of links, or one folder under two names) is walked once. A
// missing `sub` lists nothing. Unsorted.
Result<std::vector<Listed>, Fault> list_files(const Root& root, const std::string& sub, OutsideLinks outside);

// For tests: called with the path reached so far just before each part is opened, so that a test can swap
// a link in between a walk's decision and its open. Empty: nothing is called.
void set_walk_hook(std::function<void(const std::string& reached)> hook);

}  // namespace quor::deck::folder
