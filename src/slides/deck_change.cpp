// Staging and installing deck changes. A folder deck is undone member by member with the bytes each had;
// an archive deck's map holds its old members aside until the archive file is written, which is atomic.
#include "quor/slides/deck_change.h"

#include <sys/stat.h>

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

Status DeckChange::commit_folder() {
  const fs::path& folder = std::get<FolderSource>(source_).path;
  // What each written member held before: its bytes, or none when it did not exist.
  struct Undo {
    std::string name;
    std::optional<Bytes> old;
    bool known = true;
  };
  std::vector<Undo> done;
  auto undo = [&] {
    for (auto it = done.rbegin(); it != done.rend(); ++it) {
      if (!it->known) {
        quor::warn("could not put back " + it->name + ": its earlier content could not be read");
        continue;
      }
      Status s = it->old ? quor::deck::write_file(source_, it->name, std::move(*it->old))
                         : quor::deck::delete_file_from_source(source_, it->name);
      if (!s) quor::warn("could not put back " + it->name + ": " + s.error());
    }
  };

  for (Staged& w : writes_) {
    Undo u{w.name, std::nullopt, true};
    if (auto it = originals_.find(w.name); it != originals_.end()) {
      u.old = std::move(it->second);
    } else if (auto bytes = quor::deck::read_file(source_, w.name)) {
      u.old = std::move(*bytes);
    } else {
      struct stat st {};
      u.known = ::lstat((folder / w.name).c_str(), &st) != 0;
    }
    if (Status s = quor::deck::write_file(source_, w.name, std::move(w.bytes)); !s) {
      undo();
      return s;
    }
    done.push_back(std::move(u));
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
