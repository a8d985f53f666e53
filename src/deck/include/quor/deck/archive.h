// Deck archive files (.qvnx, .qvlg): reading one into memory within the deck limits, writing one from the
// member map or from a deck folder, the whole-archive rewrite after an edit, and manifest.json.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "quor/base/result.h"
#include "quor/deck/hooks.h"
#include "quor/deck/manifest.h"
#include "quor/deck/source.h"

namespace quor::zip {
class ZipWriter;
}
namespace quor::container {
class TempFile;
}

namespace quor::deck {

// The stored first member of every deck archive.
inline constexpr std::string_view kMimetype = "application/vnd.quorstudio.deck";

// Reading limits: what one open deck may hold in memory.
inline constexpr std::uint64_t kDeckMaxEntries = 20'000;
inline constexpr std::uint64_t kDeckMaxMemberBytes = 268'435'456;   // 256 MiB
inline constexpr std::uint64_t kDeckMaxTotalBytes = 1'073'741'824;  // 1 GiB

// The deflate level of every member but mimetype.
inline constexpr int kDeckDeflateLevel = 6;

Result<ArchiveMap> load_zip(const fs::path& path);

Status write_mimetype_first(quor::zip::ZipWriter& writer);

// Writes the map into the open, empty temporary file (not flushed). Members held as a Deflate stream are
// copied as they are; the others are deflated (in parallel) and are held as their new stream afterwards.
Status write_qvlg_to(quor::container::TempFile& file, ArchiveMap& files);

// Replaces the archive at `path` (following a link to its target) with the map, keeping its permissions.
// `written`, when given, learns what the write left on disk (for the file watcher's baseline).
Status write_qvlg(const fs::path& path, ArchiveMap& files, std::optional<WrittenFile>* written = nullptr);
inline Status write_qvlg(const fs::path& path, ArchiveMap&& files) { return write_qvlg(path, files); }

// The rewrite that ends every command which changed an archive deck; held (and reported to the windows)
// while the file changed on disk and the person has not answered.
Status rebuild_qvlg(const fs::path& path, ArchiveMap& files);
inline Status rebuild_qvlg(const fs::path& path, ArchiveMap&& files) { return rebuild_qvlg(path, files); }

// Save-as: writes the open deck as an archive at `target`. `guard_held` tells that the caller already runs
// under the watcher's saving guard for the target, which is then not taken again.
// The source is not const: an archive deck's members keep the Deflate streams the write makes.
Status write_qvlg_from_source(const fs::path& target, PresentationSource& source, const Manifest& manifest,
                              bool guard_held = false);
inline Status write_qvlg_from_source(const fs::path& target, PresentationSource&& source, const Manifest& manifest,
                                     bool guard_held = false) {
  return write_qvlg_from_source(target, source, manifest, guard_held);
}

// The text of manifest.json: sorted keys, two-space indent, producer and saver stamps.
Result<std::string> manifest_json(const Manifest& manifest);

Status save_manifest_to_source(PresentationSource& source, const Manifest& manifest);

}  // namespace quor::deck
