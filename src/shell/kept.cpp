// Kept answers: tokens of a serial and a nonce, the oldest pushed out first.
#include "kept.h"

#include <charconv>

namespace quor::shell {

bool same_secret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::string KeptAnswers::keep(Delivery d, std::string_view nonce) {
  while (kept_.size() >= kMax) kept_.erase(kept_.begin());
  const std::uint64_t serial = next_++;
  kept_.emplace(serial, Kept{std::string(nonce), std::move(d)});
  return std::to_string(serial) + "-" + std::string(nonce);
}

std::optional<Delivery> KeptAnswers::take(std::string_view token) {
  const std::size_t dash = token.find('-');
  // Serials are written without leading zeros: any other spelling was never given.
  if (dash == std::string_view::npos || dash == 0 || token[0] == '0') return std::nullopt;
  std::uint64_t serial = 0;
  const auto [end, ec] = std::from_chars(token.data(), token.data() + dash, serial);
  if (ec != std::errc() || end != token.data() + dash) return std::nullopt;
  auto it = kept_.find(serial);
  if (it == kept_.end() || !same_secret(it->second.nonce, token.substr(dash + 1))) return std::nullopt;
  Delivery d = std::move(it->second.delivery);
  kept_.erase(it);
  return d;
}

}  // namespace quor::shell
