// Where an open deck lives, and the operations on its members: names, reads, writes, deletes, listings,
// random names, archive paths and the launch path.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "quor/base/random.h"
#include "quor/base/result.h"
#include "quor/deck/member.h"

namespace quor::deck {

namespace fs = std::filesystem;

// A deck folder on disk: every member is a file under `path`.
struct FolderSource {
  fs::path path;
};

// A deck archive read into memory. Member reads and writes use `files` only; the file on disk changes only
// through the whole-archive rewrite. The members' held Deflate streams are the deck's cache of compressed
// members: they go with the deck.
struct ArchiveSource {
  fs::path path;
  ArchiveMap files;
};

using PresentationSource = std::variant<FolderSource, ArchiveSource>;

inline const fs::path& source_path(const PresentationSource& s) {
  return std::visit([](const auto& v) -> const fs::path& { return v.path; }, s);
}

// Checks the rules every member name meets (after the caller dropped one leading "./").
Status validate_filename(std::string_view name);

// The joined path of a member of a deck folder, refused when it resolves outside the folder.
Result<fs::path> confined(const fs::path& deck_folder, std::string_view name);

// The canonical form of an existing path, or "Invalid directory {}: {}".
Result<fs::path> canonical_dir(const std::string& path);

Result<Bytes> read_file(const PresentationSource& source, std::string_view name);
// The same bytes without a copy where the deck holds them as they are (an archive member kept plain), else
// read into `held`, which the view then points into. Errors as read_file's.
Result<std::string_view> view_file(const PresentationSource& source, std::string_view name, Bytes& held);
Result<std::string> read_file_string(const PresentationSource& source, std::string_view name);

// The text of global.css, or empty text when there is none; an unreadable one is a warning line.
std::string read_optional_css(const PresentationSource& source);

Status write_file(PresentationSource& source, std::string_view name, Bytes bytes);

// A write of a deck folder's member in two steps, so that several members can be written and flushed at once
// (each on a thread of its own) before any of them changes: `prepare_write` checks the name and the way to
// the member as write_file does and makes the new bytes durable beside it; `place` puts them in place as
// one step. Dropped unplaced, it leaves the member as it was. Messages are write_file's.
class PreparedWrite {
 public:
  PreparedWrite(PreparedWrite&&) noexcept;
  PreparedWrite& operator=(PreparedWrite&&) noexcept;
  ~PreparedWrite();

  Status place();
  // The member as it was when the write was prepared, open for reading from its start (-1 when there was
  // none, or it could not be opened); whether there was one at all.
  int previous() const;
  bool had_previous() const;

 private:
  struct State;
  explicit PreparedWrite(std::unique_ptr<State> state);
  friend Result<PreparedWrite> prepare_write(const FolderSource& folder, std::string_view name, const Bytes& bytes);
  std::unique_ptr<State> state_;
};
Result<PreparedWrite> prepare_write(const FolderSource& folder, std::string_view name, const Bytes& bytes);
Status delete_file_from_source(PresentationSource& source, std::string_view name);

// The members of a deck folder made moments ago that nothing reads until the deck is loaded: each written
// plainly, then all made durable together by `flush` (every file, then every folder that holds one, the
// deck folder last) instead of one flush of a file and its folder per member. The names, refusals and
// messages are those of write_file; a member written twice holds the later bytes.
class FreshFolder {
 public:
  explicit FreshFolder(fs::path folder);

  Status write(std::string_view name, const Bytes& bytes);
  // Takes in what `other`, written into the same folder (for instance on another thread, for members no
  // write here touches), has written, as if its writes had come after this one's; `other` is left empty.
  void adopt(FreshFolder&& other);
  // "Failed to write {path}: {system error}" for the first file or folder that cannot be flushed.
  Status flush();
  const fs::path& folder() const { return folder_; }

 private:
  fs::path folder_;
  std::vector<fs::path> order_;
  std::set<fs::path> written_;
  // Ordered by path, so that every folder comes after its parent.
  std::set<fs::path> folders_;
};

// Makes `dir` and its missing parents up to `stop`, appending each folder made (outermost first).
Status make_dirs(const fs::path& dir, const fs::path& stop, std::vector<fs::path>& made);

// Each slide's member, then its facilitator member when it has one, as stored.
template <typename Entries>
std::vector<std::string> deck_slide_files(const Entries& slides) {
  std::vector<std::string> out;
  for (const auto& s : slides) {
    out.push_back(s.file);
    if (s.facilitator) out.push_back(*s.facilitator);
  }
  return out;
}

// Every regular file below `sub` of a deck folder as (member name, full path), sorted by member name.
Result<std::vector<std::pair<std::string, fs::path>>> folder_asset_files(const fs::path& deck_folder,
                                                                          const std::string& sub);

inline std::string generate_slide_filename() { return quor::random_name(8) + ".html"; }

// True when the path's extension is qvnx or qvlg in any letter case.
bool is_qvlg_file(const fs::path& path);

// True when the path's extension is pptx in any letter case.
bool is_pptx_file(const fs::path& path);

// The deck, deck folder or PowerPoint file a launch argument names (made absolute, links kept), or nothing.
std::optional<fs::path> resolve_path(const std::string& arg);

// One leading "./" dropped.
std::string_view strip_dot_slash(std::string_view name);

}  // namespace quor::deck
