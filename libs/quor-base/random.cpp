// Random names.
#include "quor/base/random.h"

#include <random>

namespace quor {

// Each thread seeds its own generator on its first call and keeps it, so threads share no state;
// indices 0 to 35 pick the characters.
std::string random_name(std::size_t length) {
  thread_local std::mt19937_64 gen([] {
    std::random_device rd;  // reads the kernel's random source
    std::seed_seq seq{rd(), rd(), rd(), rd(), rd(), rd(), rd(), rd()};
    return std::mt19937_64(seq);
  }());
  std::uniform_int_distribution<int> pick(0, 35);
  std::string out(length, '\0');
  for (auto& c : out) c = kNameAlphabet[pick(gen)];
  return out;
}

}  // namespace quor
