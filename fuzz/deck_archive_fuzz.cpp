// Opening a deck archive from outside: whatever the bytes, loading answers a map within the deck limits or a
// message, every name it keeps passes the member-name rules, and every member held as its Deflate stream
// inflates to its stated size; the deck dump's member-by-member reader answers a report or a message.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "quor/deck/archive.h"
#include "quor/deck_dump/deck_dump.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An in-memory file keeps the fuzzer off the disk while the reader still gets a real descriptor.
  int fd = ::memfd_create("deck", 0);
  if (fd < 0) return 0;
  if (::write(fd, data, size) != static_cast<ssize_t>(size)) {
    ::close(fd);
    return 0;
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  auto map = quor::deck::load_zip(path);
  if (map) {
    std::uint64_t total = 0;
    for (const auto& [name, member] : *map) {
      if (!quor::deck::validate_filename(name)) std::abort();
      if (member.bytes().size() != member.size()) std::abort();
      total += member.size();
    }
    if (total > quor::deck::kDeckMaxTotalBytes) std::abort();
  }
  (void)quor::deck_dump::dump(path);
  ::close(fd);
  return 0;
}
