// Files brought into the open deck from the computer: CSV data, pictures, 3D models and audio. Each file
// chosen in a dialog is checked (name, extension, size, and for data its text) before the state is
// locked, stored under a cleaned member name, listed in the manifest and the deck saved as any change is.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>
#include <optional>
#include <string>
#include <string_view>

#include "quor/app/shell.h"
#include "quor/pptx_import/commands.h"

namespace quor::pptx_import {

// One kind of asset: its folder (and manifest list), label, extensions and largest size.
struct AssetKind {
  std::string_view kind;
  std::string_view label;
  std::vector<std::string_view> extensions;
  std::uint64_t largest = 0;
};

// "images", "data", "models", "audio"; none for any other text (letter case counts).
const AssetKind* asset_kind(std::string_view kind);

inline constexpr std::uint64_t kImageLargest = 5 * 1024 * 1024;
inline constexpr std::uint64_t kDataLargest = 2 * 1024 * 1024;
inline constexpr std::string_view kViewerMember = "viewer/qv-model.js";

// The stem of a file name (up to its last '.', the whole name without one) with every character but ASCII
// letters, digits and '-' turned into '_', one per character.
std::string clean_stem(std::string_view file_name);

// A picture's file name as a member name: its stem with every character but ASCII letters, digits, '_',
// '-' and '.' turned into '_', leading dots dropped and underscores trimmed, "image" when nothing is
// left, then '.' and `extension`.
std::string sanitize_image_filename(std::string_view file_name, std::string_view extension);

quor::app::DialogRequest csv_dialog_request(const std::string& parent);
quor::app::DialogRequest asset_dialog_request(const AssetKind& kind, const std::string& parent);
quor::app::DialogRequest image_dialog_request(const std::string& parent);

// What each command does with the chosen file; the answer is the member name ("./" before it for a
// picture). The file is checked and read before the state is locked.
Result<std::string> import_csv_file(SharedState& state, const std::filesystem::path& path);
Result<std::string> import_asset_file(SharedState& state, const AssetKind& kind, const std::filesystem::path& path);
Result<std::string> import_image_file(SharedState& state, const std::filesystem::path& path);

}  // namespace quor::pptx_import
