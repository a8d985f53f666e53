// The reply's once-only rule and the writers that are not templates.
#include "quor/app/answer.h"

#include "quor/base/warn.h"

namespace quor::app {

// Delivers a command's answer to its sink at most once. The flag and the sink carry that rule:
// send sets the one and empties the other, and a Reply destroyed or overwritten while still
// unanswered sends an error instead.
std::string Answer::error_json() const {
  std::string out;
  quor::json::write_string(body_, out);
  return out;
}

Reply& Reply::operator=(Reply&& other) noexcept {
  if (this != &other) {
    if (sink_ && !answered_) send(Answer::error("the command ended without an answer"));
    sink_ = std::move(other.sink_);
    // Marking the source answered keeps its destructor silent.
    answered_ = std::exchange(other.answered_, true);
  }
  return *this;
}

Reply::~Reply() {
  if (sink_ && !answered_) send(Answer::error("the command ended without an answer"));
}

void Reply::send(Answer answer) {
  if (answered_) {
    quor::warn("a command answered twice; the second answer was dropped");
    return;
  }
  answered_ = true;
  if (sink_) {
    // The sink runs from a local after both fields are updated, so a nested send finds the reply
    // already answered.
    Sink sink = std::move(sink_);
    sink_ = nullptr;
    sink(std::move(answer));
  }
}

void write_result(const std::map<std::string, std::string>& v, std::string& out) {
  out += '{';
  bool first = true;
  for (const auto& [k, text] : v) {
    if (!first) out += ',';
    first = false;
    quor::json::write_string(k, out);
    out += ':';
    quor::json::write_string(text, out);
  }
  out += '}';
}

}  // namespace quor::app
