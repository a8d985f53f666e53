// The narration track and the presenter-only companion slides as functions over the application state.
// Every change is built aside and installed whole (DeckChange): a write that fails leaves the open deck
// and its file as they were.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quor/app/results.h"
#include "quor/app/shell.h"
#include "quor/deck/source.h"
#include "quor/slides/slide_ops.h"

namespace quor::slides {

// ---- narration track ----

inline constexpr const char* kNoDeckOpen = "No presentation is open";
inline constexpr const char* kNoTrack = "This deck has no narration track";
// 128 MiB: a talk-length recording in any of the formats the page records, and still an answer the page
// bridge carries whole.
inline constexpr std::uint64_t kMaxRecordingBytes = 134'217'728;

Result<quor::app::NarrationInfo> get_narration(SharedState& state);
Status set_narration(SharedState& state, const std::string& file, std::optional<double> duration_seconds);
Status clear_narration(SharedState& state);
Status set_narration_autoplay(SharedState& state, bool autoplay);
Status set_slide_cue(SharedState& state, std::uint64_t index, std::optional<double> seconds);
Status set_slide_cue_end(SharedState& state, std::uint64_t index, std::optional<double> seconds);
Result<quor::deck::Bytes> read_narration_bytes(SharedState& state);
// Whole milliseconds per slide for a timed deck; an empty list otherwise.
Result<std::vector<std::optional<std::uint32_t>>> narration_slide_lengths(SharedState& state);
// The new member's name ("audio/narration-{8 random}.{ext}").
Result<std::string> save_recording(SharedState& state, quor::deck::Bytes bytes, std::string_view ext);

// Bytes to be written to a file the person picks in the save dialog.
struct ExportFile {
  std::string default_name;
  std::vector<quor::app::DialogFilter> filters;
  quor::deck::Bytes bytes;
};

// The track as an export: its bytes, and a name made from the deck title that names no folder.
Result<ExportFile> narration_export(SharedState& state);
// The suggested file name for a track member in a deck of that title.
std::string narration_export_name(std::string_view title, std::string_view member);

// The dialog-and-write step of an export: the native save dialog over `window`, then the bytes written
// atomically to the chosen path. Answers the path, null when cancelled, "Dialog task error: {}" or
// "Failed to write file: {}". An error in `file` is answered before any dialog opens.
quor::app::Task save_export_file(quor::app::Runtime& runtime, quor::app::AppHandle& app, std::string window,
                                 Result<ExportFile> file);
// The write alone: the whole file replaced in one step, so a failure leaves what was there.
Status write_export_file(const std::string& path, const quor::deck::Bytes& bytes);

// ---- companion slides ----

// The companion's member name, made now from the starter document unless the slide has one.
Result<std::string> create_facilitator_slide(SharedState& state, std::uint64_t index);
// The display copy, or none (no companion, or its member could not be read: one warning line).
Result<std::optional<std::string>> get_facilitator_slide(SharedState& state, std::uint64_t index);
Result<std::optional<quor::app::SlideRawInfo>> get_facilitator_slide_raw(SharedState& state, std::uint64_t index);
Status save_facilitator_slide(SharedState& state, std::uint64_t index, std::string html);
Status remove_facilitator_slide(SharedState& state, std::uint64_t index);

// The starter document with the title escaped in place.
std::string facilitator_starter(std::string_view title);

}  // namespace quor::slides
