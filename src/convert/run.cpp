// Start-up's acceptance of a job and the endings of a run.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <system_error>
#include <thread>

#include "quor/base/file.h"
#include "quor/convert/run.h"
#include "quor/lifecycle/save.h"

namespace quor::convert {

namespace {

// Whichever ending comes first (the runner's outcome, the page's end, the time bound) is the run's.
std::atomic<bool> g_ending{false};

void line_to_stderr(const std::string& text) {
  std::fputs(("quorvine: " + text + "\n").c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace

std::variant<std::monostate, quor::app::ConvertState::Accepted, Refused> accept_job(const std::vector<std::string>& args) {
  std::optional<JobPaths> paths = convert_args(args);
  if (!paths) return std::monostate{};
  const fs::path outcome_path(paths->outcome);
  const auto refuse = [&](std::string message, std::string code) {
    return Refused{failure(std::move(message), std::move(code)), outcome_path};
  };
  // An outcome that could not be written is no outcome: such a run ends at once with status 1.
  if (auto why = quor::not_a_file_at(outcome_path)) return refuse("cannot write the result " + paths->outcome + ": " + *why, "job");
  Result<Job> job = read_job(paths->job);
  if (!job) return refuse(job.error(), "job");
  if (!converts(job->from, job->to))
    return refuse("Vine does not convert " + std::string(format_name(job->from)) + " to " +
                      std::string(format_name(job->to)),
                  "job");
  // Followed like the system follows it: a link to nothing is no output.
  std::error_code ec;
  if (!job->overwrite && fs::exists(fs::path(job->output), ec)) return refuse(job->output + " exists", "exists");
  // A pipe or a device is neither read nor written: a deck is a file or a folder, an output a file.
  if (auto why = quor::not_a_file_at(job->input); why && !fs::is_directory(fs::path(job->input), ec))
    return refuse("Vine could not open " + job->input + ": " + *why, "unreadable");
  if (auto why = quor::not_a_file_at(job->output)) return refuse("Vine could not write " + job->output + ": " + *why, "export");
  return quor::app::ConvertState::Accepted{std::move(*job), outcome_path};
}

std::optional<quor::app::ConvertState::Accepted> from_args(const std::vector<std::string>& args) {
  auto found = accept_job(args);
  if (auto* refused = std::get_if<Refused>(&found)) {
    // The caller reads only the status then; the reason is for whoever looks at the log.
    if (Status written = write_outcome(refused->outcome_path, refused->outcome); !written) {
      line_to_stderr(refused->outcome.error.value_or(""));
      line_to_stderr(written.error());
    }
    std::fflush(nullptr);
    std::_Exit(1);
  }
  if (auto* job = std::get_if<quor::app::ConvertState::Accepted>(&found)) {
    quor::lifecycle::mark_converting();
    return std::move(*job);
  }
  return std::nullopt;
}

void finish_process(const fs::path& path, const Outcome& outcome) {
  if (g_ending.exchange(true)) return;
  int status = outcome.ok ? 0 : 1;
  if (Status written = write_outcome(path, outcome); !written) {
    // The caller reads only the status then; the reason is for whoever looks at the log.
    line_to_stderr(written.error());
    status = 1;
  }
  std::fflush(nullptr);
  // At once: the windows and the application's shut-down steps belong to an ordinary run.
  std::_Exit(status);
}

void arm_run_bound(std::chrono::milliseconds bound, fs::path outcome_path, Finisher finish) {
  std::thread([bound, path = std::move(outcome_path), finish = std::move(finish)] {
    std::this_thread::sleep_for(bound);
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(bound).count();
    const std::string within = minutes > 0 ? std::to_string(minutes) + " minutes"
                                           : std::to_string(bound.count()) + " ms";
    finish(path, failure("Vine did not finish the conversion within " + within, "failed"));
  }).detach();
}

void page_ended(const fs::path& outcome_path, const Finisher& finish) {
  finish(outcome_path, failure("the page that runs the conversion ended before it finished", "failed"));
}

}  // namespace quor::convert
