// Any bytes as a job file's text: a refusal names the file; an accepted job, written with every key, reads
// back to the same job, and an outcome read from the same bytes writes one line that reads back too.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "quor/convert/job.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto job = quor::convert::parse_job(text, "fuzz.json");
  if (!job) {
    const std::string& e = job.error();
    if (e.rfind("the job fuzz.json is not valid: ", 0) != 0 && e.rfind("the job is version ", 0) != 0) std::abort();
  } else {
    std::string once;
    job->to_json_text(once);
    auto again = quor::convert::parse_job(once, "fuzz.json");
    if (!again) std::abort();
    std::string twice;
    again->to_json_text(twice);
    if (once != twice) std::abort();
  }
  if (auto outcome = quor::convert::Outcome::from_json_text(text)) {
    const std::string line = quor::convert::outcome_text(*outcome);
    auto back = quor::convert::Outcome::from_json_text(line);
    if (!back || quor::convert::outcome_text(*back) != line) std::abort();
  }
  return 0;
}
