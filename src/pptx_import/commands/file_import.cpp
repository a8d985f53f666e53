// Checking a chosen file, naming its member and storing it as one all-or-nothing change of the open deck.
#include "quor/pptx_import/file_import.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <functional>

#include "quor/base/file.h"
#include "quor/base/os_error.h"
#include "quor/base/utf8.h"
#include "quor/base/white_space.h"
#include "quor/deck/source.h"
#include "quor/slides/deck_change.h"
#include "quor/slides/seams.h"

namespace quor::pptx_import {

namespace fs = std::filesystem;

namespace {

// Turns a file picked by the user into a member of the open deck. The three import functions share
// one path: the file name is checked, the bytes are read under a size limit, a member name is
// built from the cleaned stem, and store() writes and lists it. Everything up to store() works on
// local values without the state lock, so a refused file leaves the deck untouched and a slow disk
// holds nobody up. The kind's text ties the steps together, since it picks the size limit, the
// member's folder and the manifest list.
constexpr std::uint64_t kMiB = 1024 * 1024;

// Extensions are compared with a lower-cased one that has lost its dot, so entries must be written
// that way. asset_kind() hands out pointers into this table, which stay valid because it is static
// and const.
const std::array<AssetKind, 4> kKinds{{
    {"images", "Images", {"png", "jpg", "jpeg", "gif", "webp", "svg", "avif"}, kImageLargest},
    {"data", "Data", {"csv", "tsv", "txt"}, kDataLargest},
    {"models", "3D models", {"glb", "gltf"}, 64 * kMiB},
    {"audio", "Audio", {"mp3", "m4a", "aac", "ogg", "opus", "wav", "webm"}, 128 * kMiB},
}};

// The image command's own list. It has no avif, unlike the images entry above, so a .avif file is
// refused by import_image_file but accepted by import_asset_file.
constexpr std::array<std::string_view, 6> kImageExtensions{"png", "jpg", "jpeg", "gif", "webp", "svg"};

// Only A to Z change, whatever the locale; the bytes of multi-byte UTF-8 characters pass through
// intact.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool ascii_alnum(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

template <class List>
std::string joined(const List& items) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += ", ";
    out += item;
  }
  return out;
}

// Each character of `text` (UTF-8) kept when `keep` says so, else one '_'.
template <class Keep>
std::string replaced_chars(std::string_view text, Keep&& keep) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    // next_code_point moves `i` past the character, so start to `i` covers its original bytes. A
    // two-byte "é" is therefore copied whole or becomes a single '_', not two.
    const std::size_t start = i;
    const char32_t c = quor::next_code_point(text, i);
    if (keep(c)) out.append(text.substr(start, i - start));
    else out += '_';
  }
  return out;
}

// The chosen file's name and, when it has one, its extension (the text after the last '.' that is not the
// name's first character), as text.
struct Named {
  std::string name;
  std::optional<std::string> extension;
};

// On success the extension is always set, which is why callers dereference it unchecked. It may
// still be empty: "photo." has the extension ".", which leaves "" here and is refused later by the
// list of allowed extensions. ".png" counts as a name without an extension and fails at once.
Result<Named> named(const fs::path& path, std::string_view no_extension) {
  Named out;
  out.name = path.filename().native();
  if (out.name.empty() || out.name == "." || out.name == ".." || !quor::is_utf8(out.name)) return err("Invalid filename");
  const std::string ext = path.extension().native();
  if (ext.empty()) return err(std::string(no_extension));
  out.extension = ext.substr(1);
  return out;
}

// The whole file, refused above `largest` (also when it grew since it was measured).
Result<std::string> read_checked(const fs::path& path, std::uint64_t largest, std::string_view stat_failed,
                                 std::string_view read_failed, const std::function<std::string(std::uint64_t)>& too_large) {
  // This first measurement refuses an oversized file before it is opened and can report its full
  // size.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return err(std::string(stat_failed) + last_os_error());
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > largest) return err(too_large(size));
  // Not blocking: a pipe chosen in the dialog is refused instead of waited on.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.ok()) return err(std::string(read_failed) + last_os_error());
  // Asked again of the open descriptor, because the path may by now lead to a different file than
  // the one measured. This also turns away a directory, which can be opened for reading.
  if (::fstat(fd.get(), &st) != 0) return err(std::string(read_failed) + last_os_error());
  if (!S_ISREG(st.st_mode)) return err(std::string(read_failed) + "not a regular file");
  // The limit is one byte above `largest`, so that a file of exactly the largest size can be told
  // from a longer one: for data, 2097152 bytes pass and 2097153 are refused below.
  auto bytes = quor::read_all(fd.get(), largest + 1);
  if (!bytes) return err(std::string(read_failed) + bytes.error());
  if (bytes->size() > largest) return err(too_large(bytes->size()));
  return std::move(*bytes);
}

// Importing a file under an existing member name again must not list it twice; the earlier entry
// keeps its place.
void list_once(std::vector<std::string>& list, const std::string& name) {
  if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
}

// Any text not matched here ends up in the audio list, so a new kind in the table needs its own
// branch.
std::vector<std::string>& list_of(quor::deck::Manifest& m, std::string_view kind) {
  if (kind == "images") return m.images;
  if (kind == "data") return m.data;
  if (kind == "models") return m.models;
  return m.audio;
}

// The member stored, listed in `kind`'s manifest list and the deck saved, all or nothing; a 3D model also
// brings the deck's model viewer and its own sidecar script.
Status store(SharedState& state, std::string_view kind, const std::string& member, std::string bytes) {
  // Held until the function returns: `source` and `manifest` point into the locked state and are
  // used up to the commit.
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  auto loaded = (**guard).loaded_mut();
  if (!loaded) return std::move(loaded).take_error();
  auto [source, manifest] = *loaded;
  quor::slides::DeckChange change(*source, *manifest);
  if (kind == "models") {
    // Without hooks the model is stored alone, with neither viewer nor sidecar.
    if (const auto viewer = quor::slides::model_viewer_hooks()) {
      change.write(kViewerMember, viewer->script);
      if (viewer->model_sidecar) {
        // The sidecar is made from the model's bytes, which the deck holds only once the change is in: they
        // are lent to a source of their own for that, and taken back.
        quor::deck::PresentationSource model = quor::deck::ArchiveSource{quor::deck::source_path(*source), {}};
        // `bytes` is moved out here, not copied, and is not usable until release() gives it back.
        quor::deck::Member& lent =
            std::get<quor::deck::ArchiveSource>(model).files.emplace(member, quor::deck::Member(std::move(bytes))).first->second;
        auto sidecar = viewer->model_sidecar(model, member);
        // Taken back before the result is looked at, since the write of the member further down
        // needs the bytes.
        bytes = lent.release();
        // Two levels of result: a failed call abandons the whole import before the commit, while a
        // successful one holding nothing means the model gets no sidecar. For "models/chair.glb"
        // the old one removed is "models/chair.glb.js".
        if (!sidecar) return std::move(sidecar).take_error();
        // A model too large for a sidecar must not keep the one of the model it replaces.
        if (*sidecar) change.write((*sidecar)->first, std::move((*sidecar)->second));
        else change.remove(member + ".js", "could not remove the old sidecar");
      }
    }
  }
  change.write(member, std::move(bytes));
  // The name is added to the change's manifest, not to the open deck's, which is only handed over
  // at the commit.
  list_once(list_of(change.manifest(), kind), member);
  return change.commit(*manifest);
}

}  // namespace

const AssetKind* asset_kind(std::string_view kind) {
  for (const auto& k : kKinds)
    if (k.kind == kind) return &k;
  return nullptr;
}

// "Q3 résumé.v2.csv" gives "Q3_r_sum__v2". The result is empty for ".csv", so callers supply a
// fallback. Different names can meet in one result: "a b.csv" and "a_b.csv" both give "a_b".
std::string clean_stem(std::string_view file_name) {
  const auto dot = file_name.rfind('.');
  const std::string_view stem = dot == std::string_view::npos ? file_name : file_name.substr(0, dot);
  return replaced_chars(stem, [](char32_t c) { return ascii_alnum(c) || c == '-'; });
}

// "..__My photo!_.png" becomes "..__My_photo__", then loses its dots and its outer underscores to
// give "My_photo.png". The text is checked as UTF-8 before it is walked by character.
std::string sanitize_image_filename(std::string_view file_name, std::string_view extension) {
  const std::string stem = fs::path(std::string(file_name)).stem().native();
  std::string clean = stem.empty() || !quor::is_utf8(stem)
                          ? std::string("image")
                          : replaced_chars(stem, [](char32_t c) { return ascii_alnum(c) || c == '_' || c == '-' || c == '.'; });
  clean.erase(0, clean.find_first_not_of('.') == std::string::npos ? clean.size() : clean.find_first_not_of('.'));
  const auto first = clean.find_first_not_of('_');
  clean = first == std::string::npos ? std::string() : clean.substr(first, clean.find_last_not_of('_') - first + 1);
  // Reached with nothing left when no character could be kept: "写真.png" turns into "__", which is
  // trimmed away, and ends as "image.png".
  if (clean.empty()) clean = "image";
  return clean + "." + std::string(extension);
}

quor::app::DialogRequest csv_dialog_request(const std::string& parent) {
  quor::app::DialogRequest d;
  d.title = "Import CSV";
  d.filters = {{"Data", {"csv", "tsv", "txt"}}};
  d.parent = parent;
  return d;
}

quor::app::DialogRequest asset_dialog_request(const AssetKind& kind, const std::string& parent) {
  quor::app::DialogRequest d;
  d.title = "Import " + std::string(kind.label);
  d.filters = {{std::string(kind.label), std::vector<std::string>(kind.extensions.begin(), kind.extensions.end())}};
  d.parent = parent;
  return d;
}

// Filled from the same list import_image_file checks, so the dialog offers what the import
// accepts.
quor::app::DialogRequest image_dialog_request(const std::string& parent) {
  quor::app::DialogRequest d;
  d.title = "Import Image";
  d.filters = {{"Images", std::vector<std::string>(kImageExtensions.begin(), kImageExtensions.end())}};
  d.parent = parent;
  return d;
}

Result<std::string> import_csv_file(SharedState& state, const fs::path& path) {
  const std::string name = path.filename().native();
  if (name.empty() || name == "." || name == ".." || !quor::is_utf8(name)) return err("Invalid filename");
  auto bytes = read_checked(path, kDataLargest, "Failed to stat file: ", "Failed to read file: ", [](std::uint64_t size) {
    return "Data file too large: " + std::to_string(size) + " bytes (max " + std::to_string(kDataLargest / kMiB) + " MB)";
  });
  if (!bytes) return std::move(bytes).take_error();
  if (!quor::is_utf8(*bytes)) return err("File is not valid UTF-8 text. Save the CSV as UTF-8 and try again.");
  std::string stem = clean_stem(name);
  if (stem.empty()) stem = "data";
  // The member ends in ".csv" whatever the chosen file's extension, so "sales.tsv" is stored as
  // "data/sales.csv" with its bytes unchanged.
  const std::string member = "data/" + stem + ".csv";
  if (Status s = quor::deck::validate_filename(member); !s) return std::move(s).take_error();
  if (Status s = store(state, "data", member, std::move(*bytes)); !s) return std::move(s).take_error();
  return member;
}

Result<std::string> import_asset_file(SharedState& state, const AssetKind& kind, const fs::path& path) {
  auto file = named(path, "File has no extension");
  if (!file) return std::move(file).take_error();
  const std::string ext = ascii_lower(*file->extension);
  const std::string label = ascii_lower(kind.label);
  if (std::find(kind.extensions.begin(), kind.extensions.end(), ext) == kind.extensions.end())
    return err("Unsupported " + label + " format: ." + ext + " (allowed: " + joined(kind.extensions) + ")");
  auto bytes = read_checked(path, kind.largest, "Failed to stat file: ", "Failed to read file: ", [&](std::uint64_t size) {
    return "File too large: " + std::to_string(size) + " bytes (max " + std::to_string(kind.largest / kMiB) + " MB for " +
           label + ")";
  });
  if (!bytes) return std::move(bytes).take_error();
  std::string stem = clean_stem(file->name);
  if (stem.empty()) stem = "asset";
  // The checked, lower-cased extension is kept: "Chair v2.GLB" becomes "models/Chair_v2.glb".
  const std::string member = std::string(kind.kind) + "/" + stem + "." + ext;
  if (Status s = quor::deck::validate_filename(member); !s) return std::move(s).take_error();
  if (Status s = store(state, kind.kind, member, std::move(*bytes)); !s) return std::move(s).take_error();
  return member;
}

Result<std::string> import_image_file(SharedState& state, const fs::path& path) {
  auto file = named(path, "Image has no extension");
  if (!file) return std::move(file).take_error();
  const std::string ext = ascii_lower(*file->extension);
  if (std::find(kImageExtensions.begin(), kImageExtensions.end(), ext) == kImageExtensions.end())
    return err("Unsupported image format: ." + ext + " (allowed: " + joined(kImageExtensions) + ")");
  auto bytes = read_checked(path, kImageLargest, "Failed to stat image: ", "Failed to read image: ", [](std::uint64_t size) {
    return "Image too large: " + std::to_string(size) + " bytes (max " + std::to_string(kImageLargest) + " bytes / " +
           std::to_string(kImageLargest / kMiB) + " MB)";
  });
  if (!bytes) return std::move(bytes).take_error();
  const std::string member = "images/" + sanitize_image_filename(file->name, ext);
  if (Status s = quor::deck::validate_filename(member); !s) return std::move(s).take_error();
  // Stored, listed and the deck saved like every other change, also when a picture of the same name is
  // replaced: an archive deck would otherwise lose it at close.
  if (Status s = store(state, "images", member, std::move(*bytes)); !s) return std::move(s).take_error();
  // Only the answer carries "./"; the member and its manifest entry are named without it.
  return "./" + member;
}

}  // namespace quor::pptx_import
