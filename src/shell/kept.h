// Answers on their way to a page, and those kept for it: an answer too large for a script message's reply
// waits here until the page takes it by its token. Plain C++, tested without a display.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quor::shell {

// Compares without leaking, through its timing, how much of a guess was right.
bool same_secret(std::string_view a, std::string_view b);

// An answer as it travels to the page: its kind (a protocol::answer tag) and its body (JSON text, a framed
// JSON text, raw bytes or an error text).
struct Delivery {
  std::string_view kind;
  std::string body;
};

// The answers one document has not taken yet, each under the token "<serial>-<nonce>".
class KeptAnswers {
 public:
  // Answers nobody takes would pile up: a page keeps a handful in flight, and the oldest go first.
  static constexpr std::size_t kMax = 64;

  // Keeps `d` and answers its token; `nonce` makes the token unguessable.
  std::string keep(Delivery d, std::string_view nonce);
  // The answer kept under `token`, taken out; none for a token never given, already taken or pushed out.
  std::optional<Delivery> take(std::string_view token);
  void clear() { kept_.clear(); }
  std::size_t size() const { return kept_.size(); }

 private:
  struct Kept {
    std::string nonce;
    Delivery delivery;
  };
  // By serial, which is the order they were kept in: the first is the oldest.
  std::map<std::uint64_t, Kept> kept_;
  std::uint64_t next_ = 1;
};

}  // namespace quor::shell
