// The conversion run: the job accepted at start-up before any window exists, the commands the page's
// runner calls (convert_job, convert_save_deck, convert_done), and every way a run ends. A run always
// ends the process: with its outcome, or with a "failed" one when the page dies or the run overstays.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "quor/app/dispatcher.h"
#include "quor/app/state.h"
#include "quor/convert/job.h"

namespace quor::convert {

// A job refused at start-up: the outcome to write and where.
struct Refused {
  Outcome outcome;
  fs::path outcome_path;
};

// Start-up's reading of the command line: no job (the program starts as usual), the accepted job, or a
// refusal. Marks nothing.
std::variant<std::monostate, quor::app::ConvertState::Accepted, Refused> accept_job(const std::vector<std::string>& args);

// accept_job for the process: an accepted job sets the converting flag; a refused one writes its outcome
// (whether that works is not asked) and ends the process with status 1.
std::optional<quor::app::ConvertState::Accepted> from_args(const std::vector<std::string>& args);

// Ends a run: writes `outcome` to `path` and ends the process at once, without closing windows, with 0
// when it is ok and 1 otherwise; an outcome that cannot be written is told on standard error and still
// ends the process, with 1. Only the first ending of a process acts; a later one returns at once.
using Finisher = std::function<void(const fs::path& path, const Outcome& outcome)>;
void finish_process(const fs::path& path, const Outcome& outcome);

// Long enough for the slowest export (its describe pass alone may take 30 minutes) with as much again for
// opening the input and writing the file; a run still going then has lost its way.
inline constexpr std::chrono::minutes kRunBound{60};

// Watches the run from a thread of its own: when `bound` passes with the process still running, the run
// ends with a "failed" outcome.
void arm_run_bound(std::chrono::milliseconds bound, fs::path outcome_path, Finisher finish);

// The page of the run's window is gone (its web process ended): the run ends with a "failed" outcome.
void page_ended(const fs::path& outcome_path, const Finisher& finish);

// convert_job, convert_save_deck and convert_done, ending through `finish`.
void register_convert_commands(quor::app::Dispatcher& d, Finisher finish = finish_process);

// The commands' bodies, for the dispatcher and the tests.
Result<std::optional<Job>> convert_job(quor::app::Managed<quor::app::ConvertState>& convert,
                                       quor::app::Managed<quor::app::AppState>& app);
Result<std::optional<std::string>> convert_save_deck(quor::app::Managed<quor::app::ConvertState>& convert,
                                                     quor::app::Managed<quor::app::AppState>& app);
Status convert_done(quor::app::Managed<quor::app::ConvertState>& convert, const Outcome& outcome,
                    const Finisher& finish);

}  // namespace quor::convert
