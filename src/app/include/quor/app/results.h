// The result records of the command interface in their wire form: keys in the order written, absent
// optionals either left out or written as null as each record says. The owning subsystems fill them in;
// the deck model's records (PresentationInfo, Theme, Comment, ...) bring their own writers.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "quor/deck/records.h"
#include "quor/json/value.h"

namespace quor::app {

// prepare_origin_save
struct OriginSave {
  std::string path;
  std::optional<std::string> copy;  // null when no copy was kept
  void to_json_text(std::string& out) const;
};

// get_slide_raw, get_facilitator_slide_raw
struct SlideRawInfo {
  std::string html;
  std::string global_css;
  std::string title;
  std::optional<std::string> notes;
  std::optional<std::string> transition;
  std::optional<quor::json::Value> transition_source;  // left out when absent
  bool has_facilitator = false;
  void to_json_text(std::string& out) const;
};

// get_slide_info
struct SlideInfo {
  std::string title;
  std::optional<std::string> notes;
  std::optional<std::string> transition;
  std::optional<quor::json::Value> transition_source;  // left out when absent
  bool has_facilitator = false;
  std::optional<std::string> section;
  void to_json_text(std::string& out) const;
};

// get_slide_list: one row of the slide list, a slide's `SlideInfo` keys and, when asked for, `html`: the slide
// ready to show as get_slide answers it, or null where that slide could not be read.
struct SlideListRow {
  SlideInfo info;
  bool with_html = false;
  std::optional<std::string> html;
  void to_json_text(std::string& out) const;
};

// get_show_setup
struct ShowInfo {
  bool loop_show = false;
  std::string advance;
  std::vector<std::uint64_t> hidden;
  std::vector<std::optional<double>> durations;
  std::vector<std::optional<quor::deck::SlideAdvance>> advances;
  std::optional<double> default_seconds;
  void to_json_text(std::string& out) const;
};

// get_narration
struct NarrationInfo {
  std::optional<std::string> file;
  std::optional<double> duration_seconds;
  bool autoplay = false;
  std::vector<std::optional<double>> cues;
  bool timed = false;
  std::vector<std::uint64_t> untimed;
  std::vector<std::optional<double>> ends;
  std::vector<bool> hidden;
  void to_json_text(std::string& out) const;
};

struct UserTemplate {
  std::string id, name, html, created;
  void to_json_text(std::string& out) const;
};

struct LibraryModelInfo {
  std::string id, name, category;
  void to_json_text(std::string& out) const;
};

struct RecentEntry {
  std::string path, title, last_opened;
  void to_json_text(std::string& out) const;
};

// import_pptx; the whole result is null when no import happened.
struct ImportReport {
  quor::deck::PresentationInfo info;
  std::uint64_t slides = 0;
  std::uint64_t images = 0;
  std::vector<std::string> skipped;
  void to_json_text(std::string& out) const;
};

// Animations a rebuilt export could not play as imported.
struct NotPlayed {
  std::uint64_t exits = 0, emphasis = 0, paths = 0, other = 0, restarted = 0;
  void to_json_text(std::string& out) const;
};

// What rebuilding an export on the kept original did (pptx_keep_write::Report).
struct KeepReport {
  std::uint64_t whole = 0, spliced = 0, added = 0, shapes = 0;  // `added` is written as "new"
  std::uint64_t animations_dropped = 0, animations_changed = 0;
  NotPlayed animations_lost;
  std::optional<std::string> not_kept;
  std::vector<std::string> refused;
  void to_json_text(std::string& out) const;
};

// keep_pptx_source
struct KeptExport {
  std::string data;  // the rebuilt file, written as an array of integers
  KeepReport report;
  void to_json_text(std::string& out) const;
};

struct ScreenshotSource {
  std::string kind;
  std::uint64_t id = 0;
  std::string title, app;
  std::uint64_t width = 0, height = 0;
  std::string thumb;
  void to_json_text(std::string& out) const;
};

// screenshot_sources
struct ScreenshotSources {
  std::string mode;
  std::vector<ScreenshotSource> sources;
  void to_json_text(std::string& out) const;
};

struct ConvertJobOptions {
  std::optional<std::string> pages, paper;
  std::optional<bool> backgrounds;
  bool notes = false;
  std::optional<std::string> sheet;
  void to_json_text(std::string& out) const;
};

// convert_job (quor_convert::Job); null when no job runs. Formats are the names "qvwp", "docx", "qvss",
// "xlsx", "csv", "qvnx", "qvlg", "pptx", "pdf".
struct ConvertJob {
  std::int64_t version = 0;
  std::string input, output, from, to;
  bool overwrite = false;
  bool hidden_window = false;
  ConvertJobOptions options;
  void to_json_text(std::string& out) const;
};

// about_info (quor_about::About)
struct About {
  std::string app, version, suite_version, release, build, commit, commit_date;
  bool modified = false;
  std::string git_state, built, target, profile, shell_version;
  void to_json_text(std::string& out) const;
};

// await_sign_in (quor_signin::Callback)
struct SignInCallback {
  std::optional<std::string> code, state, error;
  void to_json_text(std::string& out) const;
};

// account_whoami, account_destinations (quor_signin::account::Reply)
struct AccountReply {
  std::uint16_t status = 0;
  quor::json::Value body;
  void to_json_text(std::string& out) const;
};

// titlebar_appearance (quor::platform::caption::Appearance)
struct CaptionAppearance {
  std::string platform, style, layout;
  std::map<std::string, std::string> icons;
  std::uint8_t corner_radius = 0;
  void to_json_text(std::string& out) const;
};

}  // namespace quor::app
