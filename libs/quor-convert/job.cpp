// Reading jobs and outcomes through the strict JSON reader's record tables, and writing both in the
// format's fixed key order.
#include "quor/convert/job.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <limits>
#include <tuple>

#include "quor/base/file.h"
#include "quor/base/os_error.h"
#include "quor/base/utf8.h"
#include "quor/json/reader.h"
#include "quor/json/record.h"
#include "quor/json/writer.h"

namespace quor::convert {

namespace {

using quor::json::field;
using quor::json::kRequired;

// Indexed by the enumerator's value, so the order must match Format exactly: kPdf is 8 and finds
// "pdf" in the last slot. A new kind needs its name at the same place here and a larger array
// size.
constexpr std::array<std::string_view, 9> kFormatNames = {"qvwp", "docx", "qvss", "xlsx", "csv",
                                                          "qvnx", "qvlg", "pptx", "pdf"};

// Gives a range fault the same wording as the reader's own, such as "invalid value: integer
// `4294967296`, expected u32". It goes through r.error, so it serves both the text and the object
// reader.
template <class R>
Error invalid_value(R& r, std::string_view what, std::uint64_t value, std::string_view expected) {
  return r.error("invalid value: " + std::string(what) + " `" + std::to_string(value) + "`, expected " +
                 std::string(expected));
}

}  // namespace

// An unsigned 32-bit number as the job and outcome formats type it. Outside the unnamed namespace so that
// the record reader finds its read_into.
struct JobU32 {
  std::uint32_t value = 0;
};

// Found by the record reader through the types' namespace.
template <class R>
Status read_into(R& r, Format& out) {
  Result<std::string> name = r.string();
  if (!name) return std::move(name).take_error();
  if (std::optional<Format> f = format_named(*name)) {
    out = *f;
    return {};
  }
  // The message lists the names in table order, each in backquotes: "`qvwp`, `docx`, ...".
  std::string expected;
  for (std::string_view n : kFormatNames) expected += (expected.empty() ? "`" : ", `") + std::string(n) + "`";
  return r.error("unknown variant `" + *name + "`, expected one of " + expected);
}

// The number is read as 64 bits first, so one that does not fit is refused instead of being cut:
// 4294967296 would otherwise turn into 0.
template <class R>
Status read_into(R& r, JobU32& out) {
  Result<std::uint64_t> v = r.u64();
  if (!v) return std::move(v).take_error();
  if (*v > std::numeric_limits<std::uint32_t>::max()) return invalid_value(r, "integer", *v, "u32");
  out.value = static_cast<std::uint32_t>(*v);
  return {};
}

// Declared here but defined further down, because the bodies name kOptionsFields and kNoteFields,
// which must stand before them.
template <class R>
Status read_into(R& r, Options& out);
template <class R>
Status read_into(R& r, Note& out);

namespace {

// The job as the record reader fills it. It differs from Job in `version`, whose JobU32 type
// selects the range-checked read_into. The initial values of `overwrite`, `hidden_window` and
// `options` are what a job without those keys ends up with.
struct JobRecord {
  JobU32 version;
  std::string input, output;
  Format from = Format::kQvnx, to = Format::kQvnx;
  bool overwrite = false, hidden_window = false;
  Options options;
};

constexpr auto kJobFields = std::make_tuple(                //
    field("version", &JobRecord::version, kRequired),       //
    field("input", &JobRecord::input, kRequired),           //
    field("output", &JobRecord::output, kRequired),         //
    field("from", &JobRecord::from, kRequired),             //
    field("to", &JobRecord::to, kRequired),                 //
    field("overwrite", &JobRecord::overwrite),              //
    field("hidden_window", &JobRecord::hidden_window),      //
    field("options", &JobRecord::options));

// No key is required, so a caller may name just the options it cares about; `notes` then stays
// false and the others stay empty.
constexpr auto kOptionsFields = std::make_tuple(        //
    field("pages", &Options::pages),                    //
    field("paper", &Options::paper),                    //
    field("backgrounds", &Options::backgrounds),        //
    field("notes", &Options::notes),                    //
    field("sheet", &Options::sheet));

// Both keys are required, so one incomplete note makes the reading of the whole outcome fail.
constexpr auto kNoteFields = std::make_tuple(    //
    field("kind", &Note::kind, kRequired),       //
    field("what", &Note::what, kRequired));

// The outcome as it is read; it differs from Outcome in `pages`, which needs JobU32 for the range
// check.
struct OutcomeRecord {
  bool ok = false;
  std::optional<JobU32> pages;
  std::vector<Note> notes;
  std::optional<std::string> error, code;
  std::vector<std::string> outputs;
};

constexpr auto kOutcomeFields = std::make_tuple(     //
    field("ok", &OutcomeRecord::ok, kRequired),      //
    field("pages", &OutcomeRecord::pages),           //
    field("notes", &OutcomeRecord::notes),           //
    field("error", &OutcomeRecord::error),           //
    field("code", &OutcomeRecord::code),             //
    field("outputs", &OutcomeRecord::outputs));

// Shared by from_json_object and from_json_text, so an outcome is held to the same table whether
// it arrives parsed or as text.
template <class R>
Result<Outcome> read_outcome(R& r) {
  Result<OutcomeRecord> rec = quor::json::read_record<OutcomeRecord>(r, "struct Outcome", kOutcomeFields);
  if (!rec) return std::move(rec).take_error();
  Outcome o;
  o.ok = rec->ok;
  // An absent or null count stays empty, which is not the same as a count of 0.
  if (rec->pages) o.pages = rec->pages->value;
  o.notes = std::move(rec->notes);
  o.error = std::move(rec->error);
  o.code = std::move(rec->code);
  o.outputs = std::move(rec->outputs);
  return o;
}

// Keeps an empty text apart from an absent one: the first is written as "" and the second as null.
void write_opt_text(const std::optional<std::string>& v, std::string& out) {
  if (v) quor::json::write_string(*v, out);
  else out += "null";
}

void write_opt_bool(const std::optional<bool>& v, std::string& out) {
  if (v) quor::json::write_bool(*v, out);
  else out += "null";
}

}  // namespace

// The record is built apart and moved over `out` at the end, so a fault halfway leaves `out` as it
// was.
template <class R>
Status read_into(R& r, Options& out) {
  Result<Options> v = quor::json::read_record<Options>(r, "struct Options", kOptionsFields);
  if (!v) return std::move(v).take_error();
  out = std::move(*v);
  return {};
}

template <class R>
Status read_into(R& r, Note& out) {
  Result<Note> v = quor::json::read_record<Note>(r, "struct Note", kNoteFields);
  if (!v) return std::move(v).take_error();
  out = std::move(*v);
  return {};
}

// There is no range check: `f` must be one of the enumerators, as a number cast from elsewhere
// would index past the table.
std::string_view format_name(Format f) { return kFormatNames[static_cast<std::size_t>(f)]; }

// The position found is cast back to the enumerator, so "csv" at index 4 gives kCsv. The
// comparison is exact, and "PPTX" gives none.
std::optional<Format> format_named(std::string_view name) {
  for (std::size_t i = 0; i < kFormatNames.size(); ++i)
    if (kFormatNames[i] == name) return static_cast<Format>(i);
  return std::nullopt;
}

// Three readable kinds times four writable ones make 12 pairs; the three that would convert a kind
// to itself drop out, which leaves 9.
bool converts(Format from, Format to) {
  const bool readable = from == Format::kQvnx || from == Format::kQvlg || from == Format::kPptx;
  const bool writable = to == Format::kQvnx || to == Format::kQvlg || to == Format::kPptx || to == Format::kPdf;
  return readable && writable && from != to;
}

// Appends to `out` without clearing it. The keys are spelled out by hand, so a key renamed or
// added in kJobFields or kOptionsFields must be changed here too, or a written job no longer reads
// back the same.
void Job::to_json_text(std::string& out) const {
  using quor::json::write_bool;
  using quor::json::write_string;
  out += "{\"version\":";
  quor::json::write_u64(version, out);
  out += ",\"input\":";
  write_string(input, out);
  out += ",\"output\":";
  write_string(output, out);
  out += ",\"from\":";
  write_string(format_name(from), out);
  out += ",\"to\":";
  write_string(format_name(to), out);
  out += ",\"overwrite\":";
  write_bool(overwrite, out);
  out += ",\"hidden_window\":";
  write_bool(hidden_window, out);
  out += ",\"options\":{\"pages\":";
  write_opt_text(options.pages, out);
  out += ",\"paper\":";
  write_opt_text(options.paper, out);
  out += ",\"backgrounds\":";
  write_opt_bool(options.backgrounds, out);
  out += ",\"notes\":";
  write_bool(options.notes, out);
  out += ",\"sheet\":";
  write_opt_text(options.sheet, out);
  out += "}}";
}

Result<Outcome> Outcome::from_json_object(const quor::json::Value& v) {
  quor::json::ObjectReader r(v);
  return read_outcome(r);
}

Result<Outcome> Outcome::from_json_text(std::string_view text) {
  quor::json::TextReader r(text);
  Result<Outcome> o = read_outcome(r);
  if (!o) return o;
  // The record ends at its closing brace; this call turns down text that goes on after it.
  if (Status s = r.end(); !s) return std::move(s).take_error();
  return o;
}

// `ok` keeps its default of false, and no pages, notes or outputs are set.
Outcome failure(std::string message, std::string code) {
  Outcome o;
  o.error = std::move(message);
  o.code = std::move(code);
  return o;
}

std::optional<JobPaths> convert_args(const std::vector<std::string>& args) {
  // Each search runs over the whole list and does not skip values. In "--convert --result r.json"
  // the job is "--result", and that same argument still counts as the flag before "r.json". The
  // match is exact, so "--convert=j.json" is not found.
  const auto after = [&](std::string_view flag) -> std::optional<std::string> {
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (args[i] != flag) continue;
      // Only the first flag counts: a first one left without a value is no job, whatever follows.
      if (i + 1 == args.size()) return std::nullopt;
      return args[i + 1];
    }
    return std::nullopt;
  };
  std::optional<std::string> job = after("--convert");
  if (!job) return std::nullopt;
  std::optional<std::string> outcome = after("--result");
  if (!outcome) return std::nullopt;
  return JobPaths{std::move(*job), std::move(*outcome)};
}

// Checks come in a fixed order: the record, the end of the text, NULs in the paths, then the
// version. The pair of formats is not held against converts() here, so a job from qvnx to qvnx
// parses.
Result<Job> parse_job(std::string_view text, std::string_view path) {
  const auto invalid = [&](const std::string& why) {
    return err("the job " + std::string(path) + " is not valid: " + why);
  };
  quor::json::TextReader r(text);
  Result<JobRecord> rec = quor::json::read_record<JobRecord>(r, "struct Job", kJobFields);
  if (!rec) return invalid(rec.error());
  if (Status s = r.end(); !s) return invalid(s.error());
  // The system would end such a path at its first NUL and write somewhere the job never named.
  if (rec->input.find('\0') != std::string::npos) return invalid("`input` holds a NUL character, which no path can");
  if (rec->output.find('\0') != std::string::npos) return invalid("`output` holds a NUL character, which no path can");
  // Older numbers pass, 0 included. The message leaves out "is not valid", since the job may be
  // well formed and merely newer than this program.
  if (rec->version.value > kJobVersion)
    return err("the job is version " + std::to_string(rec->version.value) + "; this app reads up to " +
               std::to_string(kJobVersion));
  Job job;
  job.version = rec->version.value;
  job.input = std::move(rec->input);
  job.output = std::move(rec->output);
  job.from = rec->from;
  job.to = rec->to;
  job.overwrite = rec->overwrite;
  job.hidden_window = rec->hidden_window;
  job.options = std::move(rec->options);
  return job;
}

Result<Job> read_job(const fs::path& path) {
  const std::string shown = path.string();
  // The size bound is handed to the read itself, so an oversized file is refused there and never
  // reaches the parser.
  Result<Bytes> bytes = read_regular_file(path, kMaxJobBytes);
  if (!bytes) return err("cannot read the job " + shown + ": " + bytes.error());
  // Checked on the raw bytes before parsing, so this fault is told as one of reading the file and
  // not as a JSON fault.
  if (!is_utf8(*bytes)) return err("cannot read the job " + shown + ": stream did not contain valid UTF-8");
  return parse_job(*bytes, shown);
}

// The keys follow the order of kOutcomeFields, and both must change together for an outcome to
// read back.
std::string outcome_text(const Outcome& o) {
  using quor::json::write_string;
  std::string out = "{\"ok\":";
  quor::json::write_bool(o.ok, out);
  out += ",\"pages\":";
  if (o.pages) quor::json::write_u64(*o.pages, out);
  else out += "null";
  out += ",\"notes\":[";
  for (std::size_t i = 0; i < o.notes.size(); ++i) {
    // The comma goes before each item but the first, so an empty list comes out as [].
    if (i) out += ',';
    out += "{\"kind\":";
    write_string(o.notes[i].kind, out);
    out += ",\"what\":";
    write_string(o.notes[i].what, out);
    out += '}';
  }
  out += "],\"error\":";
  write_opt_text(o.error, out);
  out += ",\"code\":";
  write_opt_text(o.code, out);
  out += ",\"outputs\":[";
  for (std::size_t i = 0; i < o.outputs.size(); ++i) {
    if (i) out += ',';
    write_string(o.outputs[i], out);
  }
  out += "]}";
  return out;
}

Status write_outcome(const fs::path& path, const Outcome& outcome) {
  const auto failed = [&](const std::string& why) {
    return err("cannot write the result " + path.string() + ": " + why);
  };
  // A pipe would hold the process until someone read it, a device take the text anywhere: only a file, or
  // nothing yet, is written.
  if (auto why = not_a_file_at(path)) return failed(*why);
  const std::string text = outcome_text(outcome);
  // O_NONBLOCK matters if a pipe took the path's place after the check above: the open then fails
  // at once when nobody reads, instead of waiting. O_CLOEXEC keeps the descriptor from programs
  // started later.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0644));
  if (!fd.ok()) return failed(last_os_error());
  struct stat st {};
  // Asks about the opened descriptor and not the path, since the path may have come to name
  // something else between the first check and the open.
  if (::fstat(fd.get(), &st) != 0) return failed(last_os_error());
  if (auto why = not_a_file(st.st_mode)) return failed(*why);
  std::size_t done = 0;
  // One write may take fewer bytes than asked: if 600 of 1000 go out, the next call starts at byte
  // 600 with 400 left.
  while (done < text.size()) {
    const ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
    if (n < 0) {
      // A signal came before any byte was taken, so the same part is tried again.
      if (errno == EINTR) continue;
      return failed(last_os_error());
    }
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only at close, so its result counts. The descriptor is
  // released first so that `fd` does not close it a second time.
  if (::close(fd.release()) != 0) return failed(last_os_error());
  return {};
}

}  // namespace quor::convert
