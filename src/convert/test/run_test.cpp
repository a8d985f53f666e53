// Start-up's acceptance of a job and the runner's three commands, over real files and the command seam.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

#include "quor/base/random.h"
#include "quor/convert/run.h"
#include "quor/lifecycle/open.h"
#include "quor/lifecycle/scratch.h"

namespace quor::convert {
namespace {

using quor::app::AppState;
using quor::app::ConvertState;
using quor::app::Managed;

struct TempDir {
  fs::path path;
  TempDir() : path(fs::temp_directory_path() / ("quor-convert-run-" + quor::random_name(8))) {
    fs::create_directories(path);
    // Resolves links in the temporary folder's own path, so that expected paths compare equal to
    // ones the code under test has resolved.
    path = fs::canonical(path);
  }
  ~TempDir() {
    // The error_code form of remove_all reports failure without a filesystem exception, which must
    // not escape a destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Builds the job file's text by plain joining. Nothing is escaped, and `more` must bring its own
// leading comma, as in `,"overwrite":true`. The default input is never created, so the cases
// accepted with it also show that accept_job does not require the input to exist.
std::string job_text(const std::string& from, const std::string& to, const std::string& output,
                     const std::string& more = "", const std::string& input = "in.pptx") {
  return R"({"version":1,"input":")" + input + R"(","output":")" + output + R"(","from":")" + from + R"(","to":")" +
         to + "\"" + more + "}";
}

// Each case is built to pass the checks that come before the one it aims at, since accept_job
// answers with the first refusal it meets: the result path, the job's text, the pair of formats,
// an existing output, the input's kind, then the output's kind.
TEST(AcceptJob, RefusalsAndTheirCodes) {
  TempDir d;
  const std::string existing = (d.path / "there.qvnx").string();
  std::ofstream(existing) << "x";
  // A link whose target is missing: fs::exists follows it and says no, so it is accepted as an
  // output without overwrite.
  fs::create_symlink(d.path / "nothing", d.path / "dangling.qvnx");
  const std::string pipe = (d.path / "pipe.pptx").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string zero = (d.path / "zero.pptx").string();
  // The device is reached through a link with an ordinary deck name, so the refusal shows that the
  // check looks at what the link leads to.
  fs::create_symlink("/dev/zero", zero);
  fs::create_directory(d.path / "folder-deck");
  // The pipe and device outputs need this: they exist, so without it they would be refused with
  // "exists" before their kind is looked at.
  const std::string overwrite = R"(,"overwrite":true)";
  const struct {
    std::string job;  // the job file's text
    std::string error, code;  // empty: accepted
  } cases[] = {
      {job_text("qvnx", "qvnx", "o.qvnx"), "Vine does not convert qvnx to qvnx", "job"},
      {job_text("pdf", "pptx", "o.pptx"), "Vine does not convert pdf to pptx", "job"},
      {R"({"version":2,"input":"i","output":"o.pdf","from":"pptx","to":"pdf"})", "the job is version 2; this app reads up to 1", "job"},
      {job_text("pptx", "pdf", existing), existing + " exists", "exists"},
      {job_text("pptx", "pdf", existing, R"(,"overwrite":false)"), existing + " exists", "exists"},
      {job_text("pptx", "qvnx", existing, R"(,"overwrite":true)"), "", ""},
      {job_text("pptx", "qvnx", (d.path / "dangling.qvnx").string()), "", ""},
      {job_text("qvlg", "qvnx", "o.qvnx"), "", ""},
      // Neither read nor written when it is no file: a pipe would wait, a device never end.
      {job_text("pptx", "pdf", "o.pdf", "", pipe), "Vine could not open " + pipe + ": it is a named pipe, not a file", "unreadable"},
      {job_text("pptx", "pdf", "o.pdf", "", zero), "Vine could not open " + zero + ": it is a device, not a file", "unreadable"},
      {job_text("qvnx", "pdf", "o.pdf", "", (d.path / "folder-deck").string()), "", ""},
      {job_text("qvnx", "pptx", pipe, overwrite, existing), "Vine could not write " + pipe + ": it is a named pipe, not a file", "export"},
      {job_text("qvnx", "pdf", "/dev/null", overwrite, existing), "Vine could not write /dev/null: it is a device, not a file", "export"},
  };
  const std::string job_path = (d.path / "job.json").string();
  const std::string result = (d.path / "result.json").string();
  for (const auto& c : cases) {
    // The same job file is rewritten for each case; the temporary stream is closed at the end of
    // the statement, before accept_job reads it.
    std::ofstream(job_path, std::ios::trunc) << c.job;
    // Here --result comes before --convert, and the missing-job call after the loop has them the
    // other way round: both orders are read.
    auto got = accept_job({"quorvine", "--result", result, "--convert", job_path});
    if (c.error.empty()) {
      auto* a = std::get_if<ConvertState::Accepted>(&got);
      ASSERT_NE(a, nullptr) << c.job;
      EXPECT_EQ(a->outcome_path, result);
    } else {
      auto* r = std::get_if<Refused>(&got);
      ASSERT_NE(r, nullptr) << c.job;
      EXPECT_EQ(r->outcome.error, c.error);
      EXPECT_EQ(r->outcome.code, c.code);
      EXPECT_EQ(r->outcome_path, result);
    }
  }
  auto missing = accept_job({"quorvine", "--convert", (d.path / "none.json").string(), "--result", result});
  ASSERT_TRUE(std::holds_alternative<Refused>(missing));
  // Only the start is compared, because the rest of the message depends on the path and the
  // system's error. rfind with position 0 can match only at the beginning.
  EXPECT_EQ(std::get<Refused>(missing).outcome.error->rfind("cannot read the job ", 0), 0u);
  // Without --result there is nowhere to report to, so the arguments are not taken as a conversion
  // and the program would start as usual.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(accept_job({"quorvine", "--convert", job_path})));
  // An outcome that could not be written: refused before the job is even read.
  auto to_pipe = accept_job({"quorvine", "--convert", (d.path / "none.json").string(), "--result", pipe});
  ASSERT_TRUE(std::holds_alternative<Refused>(to_pipe));
  // The job file is missing here too, so an error about the result path proves that the path is
  // checked first.
  EXPECT_EQ(std::get<Refused>(to_pipe).outcome.error, "cannot write the result " + pipe + ": it is a named pipe, not a file");
}

// A recorder in place of the process's end.
struct Ends {
  // Guards `seen`: arm_run_bound calls its finisher from a thread of its own while the test waits.
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::pair<fs::path, Outcome>> seen;
  // The finisher captures `this`, so the recorder must outlive every use of it. Unlike
  // finish_process it returns and records each ending, not just the first.
  Finisher finisher() {
    return [this](const fs::path& p, const Outcome& o) {
      std::lock_guard lock(m);
      seen.emplace_back(p, o);
      cv.notify_all();
    };
  }
};

// One run's folder and its two managed states, fresh for each case so that a grant left by one
// cannot show up in the next.
struct JobRun {
  TempDir dir;
  Managed<ConvertState> convert;
  Managed<AppState> app;
  // Puts the job straight into the state without accept_job, so none of the start-up checks apply
  // and a test can pair formats and outputs freely. The input is only named; a test that needs the
  // file creates it.
  void accept(Format from, Format to, std::string output) {
    ConvertState::Accepted a;
    a.job.version = 1;
    a.job.input = (dir.path / "in.qvnx").string();
    a.job.output = std::move(output);
    a.job.from = from;
    a.job.to = to;
    a.outcome_path = dir.path / "result.json";
    (**convert.lock()).job = std::move(a);
  }
};

TEST(ConvertCommands, WithoutAJobNothingIsAConversion) {
  JobRun r;
  Ends ends;
  auto job = convert_job(r.convert, r.app);
  ASSERT_TRUE(job);
  EXPECT_FALSE(job->has_value());
  EXPECT_EQ(convert_save_deck(r.convert, r.app).error(), "this is not a conversion");
  // The missing job is found before the finisher is called, so the recorder stays empty and a real
  // process would keep running.
  EXPECT_EQ(convert_done(r.convert, Outcome{}, ends.finisher()).error(), "this is not a conversion");
  EXPECT_TRUE(ends.seen.empty());
}

TEST(ConvertCommands, TheJobOpensItsInputAndGrantsOnlyExportOutputs) {
  const struct {
    Format to;
    const char* output;
    bool granted;
  } cases[] = {
      {Format::kPdf, "out.pdf", true},
      {Format::kPptx, "out.pptx", true},
      {Format::kQvnx, "out.qvnx", false},
  };
  for (const auto& c : cases) {
    JobRun r;
    std::ofstream(r.dir.path / "in.qvnx") << "x";
    r.accept(Format::kQvlg, c.to, (r.dir.path / c.output).string());
    auto job = convert_job(r.convert, r.app);
    ASSERT_TRUE(job && *job) << c.output;
    // Locked only after convert_job has returned, since convert_job takes the same lock itself.
    auto g = r.app.lock();
    EXPECT_TRUE((**g).check_open((r.dir.path / "in.qvnx").string()).ok());
    EXPECT_EQ((**g).granted_target.has_value(), c.granted) << c.output;
  }
}

// Each case gets one step further: the PDF job stops at the format check, "x.PPTX" passes that and
// stops at the name check whatever its case, and "x.qvnx" passes both and fails in the save-as
// step because no deck is loaded.
TEST(ConvertCommands, SaveDeckRefusesOutputsItWouldNotWrite) {
  const struct {
    Format to;
    const char* output;
    const char* error;
  } cases[] = {
      {Format::kPdf, "x.pdf", "the job does not write an Quorvine file"},
      {Format::kQvnx, "x.PPTX", "a deck is not saved under a PowerPoint name: "},
      {Format::kQvnx, "x.qvnx", "No presentation loaded"},
  };
  for (const auto& c : cases) {
    JobRun r;
    r.accept(Format::kPptx, c.to, (r.dir.path / c.output).string());
    auto saved = convert_save_deck(r.convert, r.app);
    ASSERT_FALSE(saved) << c.output;
    // A prefix match, since the PowerPoint message ends with the full output path.
    EXPECT_EQ(saved.error().rfind(c.error, 0), 0u) << saved.error();
    // A refused name must leave no grant behind: the save-as step would have granted "x.PPTX" as
    // an export target.
    EXPECT_FALSE((**r.app.lock()).granted_target.has_value());
    EXPECT_FALSE(fs::exists(r.dir.path / c.output));
  }
}

TEST(ConvertCommands, SaveDeckWritesTheArchiveWithItsExtension) {
  JobRun r;
  // Gives the save-as step a loaded deck. convert_save_deck writes what the application state
  // holds and does not read the job's input, which does not exist here.
  auto made = quor::lifecycle::create_scratch_presentation(r.app, std::string("Talk"));
  ASSERT_TRUE(made) << made.error();
  r.accept(Format::kQvlg, Format::kQvnx, (r.dir.path / "out").string());
  auto saved = convert_save_deck(r.convert, r.app);
  // The message calls error() only when the result failed; a success with an empty path prints
  // "null" instead.
  ASSERT_TRUE(saved && *saved) << (saved ? "null" : saved.error());
  EXPECT_EQ(**saved, (r.dir.path / "out.qvnx").string());
  EXPECT_TRUE(fs::is_regular_file(r.dir.path / "out.qvnx"));
  EXPECT_FALSE(fs::exists(r.dir.path / "out"));
}

TEST(ConvertCommands, DoneHandsTheOutcomeToTheEnding) {
  JobRun r;
  Ends ends;
  r.accept(Format::kPptx, Format::kQvnx, "o.qvnx");
  Outcome o;
  o.ok = true;
  o.pages = 4;
  // Succeeds because the recorder returns; the job's output is not looked at, only its outcome
  // path.
  ASSERT_TRUE(convert_done(r.convert, o, ends.finisher()));
  ASSERT_EQ(ends.seen.size(), 1u);
  EXPECT_EQ(ends.seen[0].first, r.dir.path / "result.json");
  EXPECT_EQ(ends.seen[0].second.pages, 4u);
}

TEST(RunEndings, ThePagesEndAndTheBoundEndTheRunAsFailed) {
  Ends ends;
  page_ended("/r/one.json", ends.finisher());
  // One millisecond is less than a whole minute, so the count of minutes is 0 and the message
  // falls back to "1 ms"; the usual bound of 60 minutes would read "60 minutes".
  arm_run_bound(std::chrono::milliseconds(1), "/r/two.json", ends.finisher());
  std::unique_lock lock(ends.m);
  // The predicate also covers an ending recorded before the wait begins. Sixty seconds is only the
  // limit for a slow machine; the wait ends with the second record, and the lock is held again
  // while `seen` is read.
  ASSERT_TRUE(ends.cv.wait_for(lock, std::chrono::seconds(60), [&] { return ends.seen.size() == 2; }));
  for (const auto& [path, outcome] : ends.seen) {
    EXPECT_FALSE(outcome.ok) << path;
    EXPECT_EQ(outcome.code, "failed") << path;
    EXPECT_FALSE(outcome.pages.has_value());
  }
  // The order is fixed: page_ended records on this thread before the bound is armed, so the time
  // bound's outcome is second.
  EXPECT_EQ(ends.seen[1].second.error, "Vine did not finish the conversion within 1 ms");
}

}  // namespace
}  // namespace quor::convert
