// The conversion job an outside caller writes and the outcome the program writes back, both JSON files,
// and the two command-line flags that name them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quor/base/result.h"
#include "quor/json/value.h"

namespace quor::convert {

namespace fs = std::filesystem;

// The suite's nine file kinds, in the order the job format lists them.
enum class Format { kQvwp, kDocx, kQvss, kXlsx, kCsv, kQvnx, kQvlg, kPptx, kPdf };

// "qvwp", "docx", ... exactly as written in a job.
std::string_view format_name(Format f);
// None for any other text (case matters).
std::optional<Format> format_named(std::string_view name);

// Whether this program converts `from` into `to`: a deck or PowerPoint file into a deck, PowerPoint or
// PDF file of another kind.
bool converts(Format from, Format to);

struct Options {
  std::optional<std::string> pages;
  std::optional<std::string> paper;
  std::optional<bool> backgrounds;
  bool notes = false;
  std::optional<std::string> sheet;
};

// The newest job version this program reads.
inline constexpr std::uint32_t kJobVersion = 1;

struct Job {
  std::uint32_t version = 0;
  std::string input;
  std::string output;
  Format from = Format::kQvnx;
  Format to = Format::kQvnx;
  bool overwrite = false;
  bool hidden_window = false;
  Options options;

  // Every key, absent values as null, in the format's key order.
  void to_json_text(std::string& out) const;
};

struct Note {
  std::string kind;
  std::string what;
};

struct Outcome {
  bool ok = false;
  std::optional<std::uint32_t> pages;
  std::vector<Note> notes;
  std::optional<std::string> error;
  std::optional<std::string> code;
  std::vector<std::string> outputs;

  // `ok` required, the rest optional (null reads as absent); keys no table lists are passed over.
  static Result<Outcome> from_json_object(const quor::json::Value& v);
  static Result<Outcome> from_json_text(std::string_view text);
};

// The failure at start-up: only the message and its code.
Outcome failure(std::string message, std::string code);

struct JobPaths {
  std::string job;
  std::string outcome;
};

// The value after the first "--convert" and after the first "--result", each looked for from the first
// argument on; none unless both flags are there and followed by a value. A value is taken as it stands,
// even when it looks like a flag.
std::optional<JobPaths> convert_args(const std::vector<std::string>& args);

// The largest job file read: a job is a few hundred bytes.
inline constexpr std::uint64_t kMaxJobBytes = std::uint64_t{1} << 20;

// The job in `text`; `path` only names the file in the message. A path holding a NUL is not valid.
Result<Job> parse_job(std::string_view text, std::string_view path);
// The job file read whole and parsed: only a regular file of at most kMaxJobBytes is read ("cannot read
// the job {}: it is a named pipe, not a file").
Result<Job> read_job(const fs::path& path);

// One line, no white space, every key in order, absent values as null.
std::string outcome_text(const Outcome& outcome);
// Written directly (created or truncated, no parent folders made): "cannot write the result {}: {}". A path
// that names anything but a regular file (a named pipe, a device, a link to one) is not opened for writing.
Status write_outcome(const fs::path& path, const Outcome& outcome);

}  // namespace quor::convert
