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
  const fs::path& folder = std::get<FolderSource>(source).path;
  std::vector<std::pair<std::string, Bytes>> members;
  auto read_whole = [](const fs::path& p, Bytes& out) -> int {
    std::FILE* f = std::fopen(p.c_str(), "rb");
    if (!f) return errno;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    const int e = std::ferror(f) ? errno : 0;
    std::fclose(f);
    return e;
  };
  for (const auto& stored : deck_slide_files(manifest.slides)) {
    const std::string name(strip_dot_slash(stored));
    auto p = confined(folder, name);
    if (!p) return std::move(p).take_error();
    Bytes bytes;
    if (int e = read_whole(*p, bytes)) {
      if (e == ENOENT) {
        warn("save: slide " + name + " is missing, not carried");
        continue;
      }
      return err("Failed to read " + p->string() + ": " + os_error_text(e));
    }
    members.emplace_back(name, std::move(bytes));
  }
  for (const char* sub : {"images", "data", "models", "audio", "viewer", "pptx"}) {
    auto list = folder_asset_files(folder, sub);
    if (!list) return std::move(list).take_error();
    for (auto& [name, p] : *list) {
      Bytes bytes;
      if (int e = read_whole(p, bytes)) return err("Failed to read " + p.string() + ": " + os_error_text(e));
      members.emplace_back(name, std::move(bytes));
    }
  }
  {
    auto p = confined(folder, "global.css");
    if (!p) return std::move(p).take_error();
    Bytes bytes;
    int e = read_whole(*p, bytes);
    if (e == 0)
      members.emplace_back("global.css", std::move(bytes));
    else if (e != ENOENT)
      return err("Failed to read " + p->string() + ": " + os_error_text(e));
  }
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
  if (std::holds_alternative<ArchiveSource>(source)) return write_file(source, "manifest.json", std::move(*text));
  // A folder deck's manifest is replaced atomically: a crash or a full disk mid-write must not leave a deck
  // that no longer opens. The link rule of member writes still holds.
  const fs::path& folder = std::get<FolderSource>(source).path;
  const fs::path target = folder / "manifest.json";
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    return err("manifest.json is a link in the presentation folder, and Vine does not write through links");
  auto s = quor::container::replace_atomically_like(target, target, [&](quor::container::TempFile& tmp) {
    return tmp.write_all(*text);
  });
  if (!s) return err("Failed to write " + target.string() + ": " + s.error());
  return {};
}

}  // namespace quor::deck
