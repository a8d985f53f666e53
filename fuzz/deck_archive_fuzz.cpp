// Opening a deck archive from outside: whatever the bytes, loading answers a map within the deck limits or a
// message, and every name it keeps passes the member-name rules.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "quor/deck/archive.h"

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
    for (const auto& [name, bytes] : *map) {
      if (!quor::deck::validate_filename(name)) std::abort();
      total += bytes.size();
    }
    if (total > quor::deck::kDeckMaxTotalBytes) std::abort();
  }
  ::close(fd);
  return 0;
}
