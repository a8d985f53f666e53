// Staging and installing deck changes. A folder deck's new members are all made durable beside the old ones
// before any is put in place, and one put in place is undone with the bytes it had (kept from a read, or
// read back from the replaced file, held open meanwhile); an archive deck's map holds its old members aside
// until the archive file is written, which is atomic.
#include "quor/slides/deck_change.h"

#include <sys/stat.h>

#include <algorithm>

#include "quor/base/file.h"
#include "quor/base/parallel.h"
#include "quor/base/time.h"
#include "quor/base/warn.h"
#include "quor/deck/archive.h"

namespace quor::slides {

namespace fs = std::filesystem;
using quor::deck::ArchiveSource;
using quor::deck::Bytes;
using quor::deck::FolderSource;

namespace {

std::string key_of(std::string_view name) { return std::string(quor::deck::strip_dot_slash(name)); }

// The one whole-archive rewrite of a command; the writer behind it keeps its cache of compressed members.
Status rewrite_archive(ArchiveSource& archive) { return quor::deck::rebuild_qvlg(archive.path, archive.files); }

}  // namespace

DeckChange::DeckChange(quor::deck::PresentationSource& source, const quor::deck::Manifest& manifest)
    : source_(source), next_(manifest) {}

Result<std::string> DeckChange::read_text(std::string_view name) {
  const std::string key = key_of(name);
  if (auto it = staged_at_.find(key); it != staged_at_.end()) return writes_[it->second].bytes;
  auto text = quor::deck::read_file_string(source_, name);
  if (text && std::holds_alternative<FolderSource>(source_)) originals_.emplace(key, *text);
  return text;
}

void DeckChange::write(std::string_view name, Bytes bytes) {
  const std::string key = key_of(name);
  if (auto it = staged_at_.find(key); it != staged_at_.end()) {
    writes_[it->second].bytes = std::move(bytes);
    return;
  }
  staged_at_.emplace(key, writes_.size());
  writes_.push_back({key, std::move(bytes)});
}

Status DeckChange::write_if_changed(std::string_view name, std::string text) {
  auto now = read_text(name);
  if (!now) return std::move(now).take_error();
  if (*now != text) write(name, std::move(text));
  return {};
}

void DeckChange::remove(std::string_view name, std::string warning) {
  removals_.push_back({key_of(name), std::move(warning)});
}

Status DeckChange::commit(quor::deck::Manifest& installed) {
  next_.modified = quor::rfc3339_now();
  Status s = std::holds_alternative<ArchiveSource>(source_) ? commit_archive() : commit_folder();
  if (!s) return s;
  installed = std::move(next_);
  return {};
}

namespace {

// Members prepared at once: each holds its folder, its temporary file and the file it replaces open until
// it is placed, and a deck-wide change may write every slide.
constexpr std::size_t kPreparedAtOnce = 16;
// A replaced file at least this large is held open (and read back only to undo) rather than read at once.
constexpr off_t kHeldOpenBytes = 1 << 20;

}  // namespace

Status DeckChange::commit_folder() {
  auto& folder = std::get<FolderSource>(source_);
  // What each placed member held before: its bytes (as read through the change, or from the file it
  // replaced), else that file itself still open, or nothing when there was none.
  struct Undo {
    std::optional<Bytes> old;
    std::optional<quor::deck::PreparedWrite> held;
    bool existed = true;
  };
  std::vector<Undo> placed;
  auto undo = [&] {
    for (std::size_t i = placed.size(); i-- > 0;) {
      const std::string& name = writes_[i].name;
      Undo& u = placed[i];
      if (!u.old && u.held) {
        if (auto old = quor::read_all(u.held->previous())) u.old = std::move(*old);
      }
      Status s;
      if (u.old) s = quor::deck::write_file(source_, name, std::move(*u.old));
      else if (!u.existed) s = quor::deck::delete_file_from_source(source_, name);
      else {
        quor::warn("could not put back " + name + ": its earlier content could not be read");
        continue;
      }
      if (!s) quor::warn("could not put back " + name + ": " + s.error());
    }
  };

  // A few members at a time are written and flushed beside their files on threads of their own, so that the
  // file system flushes them together, and then put in place in order.
  for (std::size_t start = 0; start < writes_.size(); start += kPreparedAtOnce) {
    const std::size_t count = std::min(kPreparedAtOnce, writes_.size() - start);
    std::vector<std::optional<quor::deck::PreparedWrite>> prepared(count);
    std::vector<Status> made(count);
    quor::for_each_index(count, quor::threads_for(count, 1, 4), [&](std::size_t k) {
      const Staged& w = writes_[start + k];
      auto p = quor::deck::prepare_write(folder, w.name, w.bytes);
      if (p) prepared[k].emplace(std::move(*p));
      else made[k] = std::move(p).take_error();
    });
    for (Status& s : made) {
      if (!s) {
        undo();
        return std::move(s);
      }
    }
    for (std::size_t k = 0; k < count; ++k) {
      quor::deck::PreparedWrite& w = *prepared[k];
      if (Status s = w.place(); !s) {
        undo();
        return s;
      }
      Undo u;
      u.existed = w.had_previous();
      struct stat st {};
      if (auto it = originals_.find(writes_[start + k].name); it != originals_.end()) {
        u.old = std::move(it->second);
      } else if (w.previous() >= 0 && ::fstat(w.previous(), &st) == 0 && st.st_size >= kHeldOpenBytes) {
        u.held.emplace(std::move(w));
      } else if (w.previous() >= 0) {
        if (auto old = quor::read_all(w.previous())) u.old = std::move(*old);
      }
      placed.push_back(std::move(u));
    }
  }
  if (Status s = quor::deck::save_manifest_to_source(source_, next_); !s) {
    undo();
    return s;
  }
  for (const Removal& r : removals_) {
    if (Status s = quor::deck::delete_file_from_source(source_, r.name); !s)
      quor::warn(r.warning + " " + r.name + ": " + s.error());
  }
  return {};
}

Status DeckChange::commit_archive() {
  ArchiveSource& archive = std::get<ArchiveSource>(source_);
  auto& files = archive.files;
  // Old map entries, held aside in the order they were taken out.
  std::vector<std::pair<std::string, std::optional<quor::deck::Member>>> held;
  auto take_out = [&](const std::string& name) {
    if (auto node = files.extract(name)) {
      held.emplace_back(name, std::move(node.mapped()));
    } else {
      held.emplace_back(name, std::nullopt);
    }
  };
  auto undo = [&] {
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
      files.erase(it->first);
      if (it->second) files.emplace(it->first, std::move(*it->second));
    }
  };

  for (Staged& w : writes_) {
    take_out(w.name);
    files[w.name] = std::move(w.bytes);
  }
  for (const Removal& r : removals_) {
    take_out(r.name);
    take_out("./" + r.name);
  }
  auto manifest = quor::deck::manifest_json(next_);
  if (!manifest) {
    undo();
    return std::move(manifest).take_error();
  }
  take_out("manifest.json");
  files["manifest.json"] = std::move(*manifest);
  if (Status s = rewrite_archive(archive); !s) {
    undo();
    return s;
  }
  return {};
}

}  // namespace quor::slides
