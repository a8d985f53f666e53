// Deck archive files. Every write produces a complete new archive and replaces the old file atomically.
// A member held as a Deflate stream (read from the opened archive, or made by the last write) is copied as it
// is; only new and changed members are deflated, all at once on a pool of threads. For an archive this
// program wrote, that gives the same bytes as deflating everything anew.
#include "quor/deck/archive.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "entries.h"
#include "folder.h"
#include "quor/base/file.h"
#include "quor/base/os_error.h"
#include "quor/base/quote.h"
#include "quor/base/utf8.h"
#include "quor/base/warn.h"
#include "quor/container/meta.h"
#include "quor/container/replace.h"
#include "quor/container/zip_reader.h"
#include "quor/deck/hooks.h"
#include "quor/json/writer.h"
#include "quor/zip/pack.h"
#include "quor/zip/sink.h"
#include "quor/zip/writer.h"

namespace quor::deck {

namespace {

const quor::zip::Compression kMemberCompression = quor::zip::Compression::deflate(kDeckDeflateLevel);

std::string text_of(const fs::path& p) { return lossy_utf8(p.native()); }

// The members a save-as carries from a deck folder, in the order they are written after manifest.json: the
// slides and their companions, then every file under the asset folders, then global.css. Each is read
// through the folder road opened once for all of them.
Result<std::vector<std::pair<std::string, Bytes>>> collect_folder_members(const fs::path& folder_path,
                                                                         const Manifest& manifest) {
  std::vector<std::pair<std::string, Bytes>> members;
  auto root = folder::Root::open(folder_path);
  if (!root) return err("Failed to read " + folder_path.string() + ": " + os_error_text(root.error()));
  // `missing_ok`: the member is left out when it is not there.
  const auto read = [&](const std::string& name, const std::vector<std::string>& parts,
                        bool missing_ok) -> Result<std::optional<Bytes>> {
    fs::path shown = folder_path;
    for (const auto& p : parts) shown /= p;
    auto fd = folder::open_member(*root, parts);
    if (!fd) {
      const folder::Fault& f = fd.error();
      if (f.kind == folder::Fault::Kind::Outside) return err(name + " is outside the presentation folder");
      if (missing_ok && f.code == ENOENT) return std::optional<Bytes>();
      return err("Failed to read " + shown.string() + ": " + os_error_text(f.code));
    }
    auto bytes = folder::read_opened(fd->get(), shown.string());
    if (!bytes) return std::move(bytes).take_error();
    return std::optional<Bytes>(std::move(*bytes));
  };
  for (const auto& stored : deck_slide_files(manifest.slides)) {
    const std::string name(strip_dot_slash(stored));
    if (auto v = validate_filename(name); !v) return std::move(v).take_error();
    auto bytes = read(name, folder::name_parts(name), true);
    if (!bytes) return std::move(bytes).take_error();
    if (!*bytes) {
      warn("save: slide " + name + " is missing, not carried");
      continue;
    }
    members.emplace_back(name, std::move(**bytes));
  }
  for (const char* sub : {"images", "data", "models", "audio", "viewer", "pptx"}) {
    auto listed = folder::list_files(*root, sub, folder::OutsideLinks::Refuse);
    if (!listed) {
      const folder::Fault& f = listed.error();
      if (f.kind == folder::Fault::Kind::Outside) return err(f.member + " is outside the presentation folder");
      return err("Failed to read " + f.reached + ": " + os_error_text(f.code));
    }
    std::sort(listed->begin(), listed->end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    for (auto& file : *listed) {
      auto bytes = read(file.name, file.parts, false);
      if (!bytes) return std::move(bytes).take_error();
      members.emplace_back(std::move(file.name), std::move(**bytes));
    }
  }
  auto css = read("global.css", {"global.css"}, true);
  if (!css) return std::move(css).take_error();
  if (*css) members.emplace_back("global.css", std::move(**css));
  return members;
}

Status finish(quor::zip::ZipWriter& w) {
  if (auto s = w.finish(); !s) return err("Failed to finish archive: " + s.error());
  return {};
}

// One entry of a deck archive as a writer hands it over.
struct Entry {
  std::string_view name;
  const Member* member;
};

// How a writer words a failed entry: the entry's name, the writer's error, and whether the file itself failed.
using EntryFailure = std::function<std::string(std::string_view name, const std::string& error, bool sink)>;

// Writes mimetype and then `entries` in order. Members held as a Deflate stream are copied unchanged; the
// others are deflated on a pool of threads while the writing goes on, and their new streams are answered in
// the order of those entries.
Result<std::vector<std::shared_ptr<const quor::zip::Packed>>> write_entries(quor::container::TempFile& file,
                                                                           const std::vector<Entry>& entries,
                                                                           const EntryFailure& failure) {
  std::vector<std::string_view> plain;
  for (const Entry& e : entries)
    if (!e.member->deflated()) plain.push_back(*e.member->plain());
  quor::zip::ParallelPack pool(std::move(plain), kMemberCompression);

  quor::zip::FdSink sink(file.fd());
  quor::zip::ZipWriter w(sink);
  if (auto s = write_mimetype_first(w); !s) return std::move(s).take_error();
  std::vector<std::shared_ptr<const quor::zip::Packed>> made;
  for (const Entry& e : entries) {
    if (const quor::zip::Packed* packed = e.member->deflated()) {
      if (auto s = w.add_packed(e.name, packed->view()); !s) return err(failure(e.name, s.error(), w.sink_failed()));
      continue;
    }
    // Each chunk is written as soon as it is deflated, while the pool goes on with the next ones; the
    // header is completed once the stream is whole.
    const std::size_t k = made.size();
    auto begun = w.begin_streamed(e.name, e.member->size(), pool.max_packed_size(k));
    if (begun) {
      auto fresh = pool.take(k, [&](std::string_view piece) { return w.stream(piece); });
      if (!fresh) return err(failure(e.name, fresh.error(), w.sink_failed()));
      if (auto s = w.end_streamed(fresh->crc32); !s) return err(failure(e.name, s.error(), w.sink_failed()));
      made.push_back(std::make_shared<const quor::zip::Packed>(std::move(*fresh)));
      continue;
    }
    if (w.sink_failed()) return err(failure(e.name, begun.error(), true));
    // A member too large to stream (it needs Zip64 sizes), or one the writer refuses, goes in whole.
    auto fresh = pool.take(k);
    if (!fresh) return err(failure(e.name, fresh.error(), false));
    made.push_back(std::make_shared<const quor::zip::Packed>(std::move(*fresh)));
    if (auto s = w.add_packed(e.name, made.back()->view()); !s) return err(failure(e.name, s.error(), w.sink_failed()));
  }
  if (auto s = finish(w); !s) return std::move(s).take_error();
  return made;
}

// Hands what a ZIP writer writes to a function, for replaying an archive's bytes without its file.
class FeedSink final : public quor::zip::Sink {
 public:
  explicit FeedSink(const std::function<void(std::string_view)>& feed) : feed_(feed) {}
  Status write(std::string_view bytes) override {
    feed_(bytes);
    return {};
  }

 private:
  const std::function<void(std::string_view)>& feed_;
};

using Layout = std::vector<std::pair<std::string, std::shared_ptr<const quor::zip::Packed>>>;

// The bytes of the archive write_entries made of `layout` (mimetype first, then the members in order),
// replayed from the members' streams: a streamed entry's bytes are those add_packed gives for its stream.
std::function<bool(const std::function<void(std::string_view)>&)> replay_of(Layout layout) {
  auto held = std::make_shared<const Layout>(std::move(layout));
  return [held](const std::function<void(std::string_view)>& feed) {
    FeedSink sink(feed);
    quor::zip::ZipWriter w(sink);
    if (!write_mimetype_first(w)) return false;
    for (const auto& [name, packed] : *held)
      if (!w.add_packed(name, packed->view())) return false;
    return static_cast<bool>(w.finish());
  };
}

// What write_qvlg_to left in `files`: every member but mimetype as its stream, in ascending byte order.
std::optional<Layout> layout_of(const ArchiveMap& files) {
  Layout layout;
  layout.reserve(files.size());
  for (const auto& [name, member] : files) {
    if (name == "mimetype") continue;
    auto packed = member.deflated_share();
    if (!packed) return std::nullopt;
    layout.emplace_back(name, std::move(packed));
  }
  std::sort(layout.begin(), layout.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return layout;
}

}  // namespace

Result<ArchiveMap> load_zip(const fs::path& path) {
  auto archive = entries::open_archive(path);
  if (!archive) {
    const OpenFault& f = archive.error();
    switch (f.stage) {
      case OpenFault::Stage::Open: return err("Failed to open " + path.string() + ": " + f.text);
      case OpenFault::Stage::Check: return err("Invalid .qvlg archive: i/o error: " + f.text);
      case OpenFault::Stage::Reader: return err("Invalid .qvlg archive: " + f.text);
      default: return err(f.text);
    }
  }
  ArchiveMap files;
  std::uint64_t total = 0;
  for (std::uint64_t i = 0; i < archive->size(); ++i) {
    auto entry = entries::deck_entry(*archive, i);
    if (!entry) return err("Failed to read archive entry: " + entry.error());
    if (!entry->member) continue;
    const quor::container::EntryInfo* info = &entry->info;
    const std::string& stored = info->name;
    const std::string& name = entry->name;
    Member member;
    if (info->method == static_cast<std::uint16_t>(quor::zip::Method::Deflate)) {
      // Kept as the checked stream alone: the next save copies it unchanged, and a read inflates it.
      auto packed = archive->read_packed(i, kDeckMaxMemberBytes);
      if (!packed) return err("Failed to read " + stored + ": " + packed.error());
      if (!*packed) return err(stored + " in " + path.string() + " is too large to open");
      member = Member::deflated(std::make_shared<const quor::zip::Packed>(std::move(**packed)));
    } else {
      // One byte past the limit tells a member that is too large from one that just fits.
      auto bytes = archive->read(i, kDeckMaxMemberBytes + 1);
      if (!bytes) return err("Failed to read " + stored + ": " + bytes.error());
      if (bytes->size() > kDeckMaxMemberBytes) return err(stored + " in " + path.string() + " is too large to open");
      member = Member(std::move(*bytes));
    }
    total += member.size();
    if (total > kDeckMaxTotalBytes) return err(path.string() + " unpacks to more than a deck can hold");
    files[name] = std::move(member);
  }
  return files;
}

Status write_mimetype_first(quor::zip::ZipWriter& w) {
  if (auto s = w.add("mimetype", kMimetype, quor::zip::Compression::stored()); !s) return err("zip: " + s.error());
  return {};
}

Status write_qvlg_to(quor::container::TempFile& file, ArchiveMap& files) {
  std::vector<Entry> entries;
  entries.reserve(files.size());
  for (const auto& [name, member] : files)
    if (name != "mimetype") entries.push_back(Entry{name, &member});
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  auto made = write_entries(file, entries, [](std::string_view name, const std::string& error, bool sink) {
    return (sink ? "Failed to write " : "Failed to add ") + std::string(name) + " to archive: " + error;
  });
  if (!made) return std::move(made).take_error();
  // The written members are held as their new streams from now on: the deck's cache of compressed members.
  std::size_t k = 0;
  for (const Entry& e : entries)
    if (!e.member->deflated()) files[std::string(e.name)] = Member::deflated(std::move((*made)[k++]));
  return {};
}

Status write_qvlg(const fs::path& path, ArchiveMap& files, std::optional<WrittenFile>* written) {
  struct stat placed {};
  Status s = quor::container::replace_keeping_mode(
      path, [&](quor::container::TempFile& tmp) { return write_qvlg_to(tmp, files); }, std::nullopt, {},
      written ? &placed : nullptr);
  if (s && written) {
    if (auto layout = layout_of(files)) *written = WrittenFile{placed, replay_of(std::move(*layout))};
  }
  return s;
}

Status rebuild_qvlg(const fs::path& path, ArchiveMap& files) {
  const auto hooks = watch_hooks();
  if (!hooks) return write_qvlg(path, files);
  const std::string id = text_of(path);
  if (hooks->told && hooks->told(id) == Told::Changed) {
    if (hooks->send_write_held) hooks->send_write_held();
    return {};
  }
  // The watcher's new baseline comes from what was written, not from reading the whole file back.
  if (hooks->saving_written)
    return hooks->saving_written(
        id, [&](std::optional<WrittenFile>& written) { return write_qvlg(path, files, &written); });
  if (!hooks->saving) return write_qvlg(path, files);
  return hooks->saving(id, [&] { return write_qvlg(path, files); });
}

Status write_qvlg_from_source(const fs::path& target, PresentationSource& source, const Manifest& manifest,
                              bool guard_held) {
  if (auto* a = std::get_if<ArchiveSource>(&source)) {
    if (guard_held) return write_qvlg(target, a->files);
    return rebuild_qvlg(target, a->files);
  }
  auto collected = collect_folder_members(std::get<FolderSource>(source).path, manifest);
  if (!collected) return std::move(collected).take_error();
  auto text = manifest_json(manifest);
  if (!text) return std::move(text).take_error();

  // manifest.json second, then the members in the order collected; a name met a second time is left out,
  // so its first occurrence wins.
  std::vector<Member> members;
  members.reserve(collected->size() + 1);
  members.emplace_back(std::move(*text));
  std::vector<Entry> entries{{"manifest.json", &members.back()}};
  std::set<std::string_view> seen{"manifest.json", "mimetype"};
  for (auto& [name, bytes] : *collected) {
    if (!seen.insert(name).second) continue;
    members.emplace_back(std::move(bytes));
    entries.push_back(Entry{name, &members.back()});
  }
  auto write = [&](quor::container::TempFile& tmp) -> Status {
    auto made = write_entries(tmp, entries,
                              [](std::string_view, const std::string& error, bool) { return "zip: " + error; });
    if (!made) return std::move(made).take_error();
    return {};
  };
  auto run = [&] { return quor::container::replace_atomically_like(target, target, write); };
  const auto hooks = watch_hooks();
  if (guard_held || !hooks || !hooks->saving) return run();
  return hooks->saving(text_of(target), run);
}

Result<std::string> manifest_json(const Manifest& manifest) {
  try {
    quor::json::Value value = manifest.to_json_value();
    const SaveIdentity who = save_identity();
    std::optional<std::string_view> saver;
    if (who.saver) saver = *who.saver;
    quor::container::meta::stamp_saved(value, who.producer, saver);
    return quor::json::to_pretty(value);
  } catch (const std::exception& e) {
    return err(std::string("Failed to serialize manifest: ") + e.what());
  }
}

Status save_manifest_to_source(PresentationSource& source, const Manifest& manifest) {
  auto text = manifest_json(manifest);
  if (!text) return std::move(text).take_error();
  return write_file(source, "manifest.json", std::move(*text));
}

}  // namespace quor::deck
