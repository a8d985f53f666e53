// The three commands of the page's conversion runner. Each holds the conversion state only to copy what
// it needs, and lets it go before it takes the deck's state or touches a file.
#include <any>
#include <cctype>

#include "quor/convert/run.h"
#include "quor/deck/source.h"
#include "quor/lifecycle/save.h"

namespace quor::convert {

namespace {

using quor::app::Answer;
using quor::app::Invocation;
using quor::app::json_answer;

// Shared by convert_save_deck and convert_done; the tests compare this text exactly.
constexpr const char* kNotAConversion = "this is not a conversion";

// Answers a copy of the accepted job, so the conversion lock is released on return and callers
// never hold it with another lock. An empty optional means no job was accepted; an error means the
// lock could not be taken.
Result<std::optional<quor::app::ConvertState::Accepted>> accepted(quor::app::Managed<quor::app::ConvertState>& convert) {
  auto guard = convert.lock();
  if (!guard) return std::move(guard).take_error();
  return (**guard).job;
}

// Ignores case: "x.PPTX" gives the tail ".pptx" and matches. The length check keeps size() - 5
// from wrapping around on names shorter than the extension.
bool ends_in_pptx(const std::string& name) {
  if (name.size() < 5) return false;
  std::string tail = name.substr(name.size() - 5);
  // tolower is undefined for negative values, which a plain char can hold for bytes of a UTF-8
  // name.
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".pptx";
}

}  // namespace

// Having no job is an ordinary answer here, not an error as in the other two commands: the page
// can ask and learn that this start converts nothing.
Result<std::optional<Job>> convert_job(quor::app::Managed<quor::app::ConvertState>& convert,
                                       quor::app::Managed<quor::app::AppState>& app) {
  auto job = accepted(convert);
  if (!job) return std::move(job).take_error();
  if (!*job) return std::optional<Job>();
  const Job& j = (*job)->job;
  auto guard = app.lock();
  if (!guard) return std::move(guard).take_error();
  (**guard).authorize_open(j.input);
  // An archive output gets no grant here, because convert_save_deck writes it through the save-as
  // step.
  if (j.to == Format::kPptx || j.to == Format::kPdf) (**guard).grant_target(fs::path(j.output));
  return std::optional<Job>(j);
}

// Answers the path finish_save_as reports, which can differ from the job's output: "out" is
// written and answered as "out.qvnx".
Result<std::optional<std::string>> convert_save_deck(quor::app::Managed<quor::app::ConvertState>& convert,
                                                     quor::app::Managed<quor::app::AppState>& app) {
  auto job = accepted(convert);
  if (!job) return std::move(job).take_error();
  if (!*job) return err(kNotAConversion);
  const Job& j = (*job)->job;
  if (j.to != Format::kQvnx && j.to != Format::kQvlg) return err("the job does not write an Quorvine file");
  // The save-as step would take such a name for a PowerPoint export, grant it and write nothing: a run
  // that then reported success would leave the caller without its file.
  if (ends_in_pptx(j.output)) return err("a deck is not saved under a PowerPoint name: " + j.output);
  return quor::lifecycle::finish_save_as(app, j.output);
}

Status convert_done(quor::app::Managed<quor::app::ConvertState>& convert, const Outcome& outcome,
                    const Finisher& finish) {
  fs::path path;
  {
    auto job = accepted(convert);
    if (!job) return std::move(job).take_error();
    if (!*job) return err(kNotAConversion);
    path = (*job)->outcome_path;
  }
  // With finish_process the first ending does not return, so the success below is reached only
  // with a finisher that returns or after another ending has already begun.
  finish(path, outcome);
  return {};
}

void register_convert_commands(quor::app::Dispatcher& d, Finisher finish) {
  // The std::any must hold exactly an Outcome: convert_done's handler casts to that type, and
  // another type would give it a null pointer.
  d.foreign_readers().outcome = [](const quor::json::Value& v) -> Result<std::any> {
    Result<Outcome> o = Outcome::from_json_object(v);
    if (!o) return std::move(o).take_error();
    return std::any(std::move(*o));
  };
  (void)d.register_command("convert_job", [](Invocation& inv) {
    return json_answer(convert_job(inv.convert_state(), inv.app_state()));
  });
  (void)d.register_command("convert_save_deck", [](Invocation& inv) {
    return json_answer(convert_save_deck(inv.convert_state(), inv.app_state()));
  });
  (void)d.register_command("convert_done", [finish = std::move(finish)](Invocation& inv) {
    const auto& record = inv.arg<quor::app::ForeignRecord>("outcome");
    const Outcome* outcome = std::any_cast<Outcome>(&record.value);
    if (!outcome) return Answer::error("the outcome was not read");
    return json_answer(convert_done(inv.convert_state(), *outcome, finish));
  });
}

}  // namespace quor::convert
