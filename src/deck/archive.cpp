// Deck archive files. Every write produces a complete new archive and replaces the old file atomically;
// members that did not change since the last write of the same file are copied in their compressed form
// instead of being deflated again, which gives the same bytes as deflating them anew.
#include "quor/deck/archive.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <vector>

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
#include "quor/zip/cache.h"
#include "quor/zip/sink.h"
#include "quor/zip/writer.h"

namespace quor::deck {

namespace {

const quor::zip::Compression kMemberCompression = quor::zip::Compression::deflate(kDeckDeflateLevel);

// One cache of compressed members per archive file, kept for the life of the process.
std::mutex g_cache_mutex;
std::map<std::string, quor::zip::CompressedCache> g_caches;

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
    auto bytes = read_all(fd->get());
    if (!bytes) return err("Failed to read " + shown.string() + ": " + bytes.error());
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

}  // namespace

Result<ArchiveMap> load_zip(const fs::path& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return err("Failed to open " + path.string() + ": " + last_os_error());
  auto archive = quor::container::ZipArchive::open_checked(quor::container::FileHandle(f));
  if (!archive) return err("Invalid .qvlg archive: " + archive.error());
  const std::uint64_t count = archive->size();
  if (count > kDeckMaxEntries)
    return err(path.string() + " has " + std::to_string(count) + " entries, more than a deck can hold");
  ArchiveMap files;
  std::uint64_t total = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    auto info = archive->entry(i);
    if (!info) return err("Failed to read archive entry: " + info.error());
    if (info->encrypted)
      return err("Failed to read archive entry: unsupported Zip archive: Password required to decrypt file");
    if (info->is_folder()) continue;
    const std::string& stored = info->name;
    const std::string name(strip_dot_slash(stored));
    if (auto v = validate_filename(name); !v) {
      warn("skipping unsafe zip entry " + quor::quoted(stored) + ": " + v.error());
      continue;
    }
    // One byte past the limit tells a member that is too large from one that just fits.
    auto bytes = archive->read(i, kDeckMaxMemberBytes + 1);
    if (!bytes) return err("Failed to read " + stored + ": " + bytes.error());
    if (bytes->size() > kDeckMaxMemberBytes) return err(stored + " in " + path.string() + " is too large to open");
    total += bytes->size();
    if (total > kDeckMaxTotalBytes) return err(path.string() + " unpacks to more than a deck can hold");
    files[name] = Member(Bytes(bytes->begin(), bytes->end()));
  }
  return files;
}

Status write_mimetype_first(quor::zip::ZipWriter& w) {
  if (auto s = w.add("mimetype", kMimetype, quor::zip::Compression::stored()); !s) return err("zip: " + s.error());
  return {};
}

Status write_qvlg_to(quor::container::TempFile& file, ArchiveMap& files) {
  std::vector<const std::string*> names;
  names.reserve(files.size());
  for (const auto& [name, bytes] : files)
    if (name != "mimetype") names.push_back(&name);
  std::sort(names.begin(), names.end(), [](const auto* a, const auto* b) { return *a < *b; });

  quor::zip::FdSink sink(file.fd());
  quor::zip::ZipWriter w(sink);
  if (auto s = write_mimetype_first(w); !s) return s;
  std::lock_guard lock(g_cache_mutex);
  // The cache follows the final file name, so that a rewrite after a save-as reuses what it wrote.
  fs::path target = file.path();
  std::string key = target.native();
  if (auto dot = key.rfind(".tmp"); dot != std::string::npos) {
    auto cut = key.rfind('.', dot - 1);
    if (cut != std::string::npos) key.resize(cut);
  }
  auto& cache = g_caches[key];
  for (const auto* name : names) {
    const Member& member = files.at(*name);
    auto s = member.deflated() ? w.add_packed(*name, member.deflated()->view())
                               : quor::zip::add_cached(w, cache, *name, *member.plain(), kMemberCompression);
    if (!s) {
      if (w.sink_failed()) return err("Failed to write " + *name + " to archive: " + s.error());
      return err("Failed to add " + *name + " to archive: " + s.error());
    }
  }
  cache.drop_unused();
  return finish(w);
}

Status write_qvlg(const fs::path& path, ArchiveMap& files) {
  return quor::container::replace_keeping_mode(
      path, [&](quor::container::TempFile& tmp) { return write_qvlg_to(tmp, files); });
}

Status rebuild_qvlg(const fs::path& path, ArchiveMap& files) {
  const auto hooks = watch_hooks();
  if (!hooks) return write_qvlg(path, files);
  const std::string id = text_of(path);
  if (hooks->told && hooks->told(id) == Told::Changed) {
    if (hooks->send_write_held) hooks->send_write_held();
    return {};
  }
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
  const auto& members = *collected;
  auto text = manifest_json(manifest);
  if (!text) return std::move(text).take_error();

  auto write = [&](quor::container::TempFile& tmp) -> Status {
    quor::zip::FdSink sink(tmp.fd());
    quor::zip::ZipWriter w(sink);
    if (auto s = write_mimetype_first(w); !s) return s;
    if (auto s = w.add("manifest.json", *text, kMemberCompression); !s) return err("zip: " + s.error());
    std::set<std::string> seen{"manifest.json", "mimetype"};
    for (const auto& [name, bytes] : members) {
      if (!seen.insert(name).second) continue;  // the first occurrence wins
      if (auto s = w.add(name, bytes, kMemberCompression); !s) return err("zip: " + s.error());
    }
    return finish(w);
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
