// Compressed forms of an archive's members kept between rewrites, so that a rewrite deflates only the
// members whose bytes changed and copies the others' compressed bytes, giving the same archive byte for
// byte as a rewrite that deflates everything.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "quor/base/result.h"
#include "quor/zip/entry.h"
#include "quor/zip/writer.h"

namespace quor::zip {

// A member is reused only when its bytes equal, in full, the cache's own copy of the bytes it packed last
// time (and the compression is the same): no hash that a crafted member could collide with. The price is
// that the cache holds a private copy of every member besides the compressed form. Not thread-safe.
class CompressedCache {
 public:
  struct Stats {
    std::uint64_t reused = 0;
    std::uint64_t packed = 0;
  };

  // The packed form of `data` for member `name`: the one kept from the last call for `name` when the
  // bytes and compression are the same, else a fresh one that replaces it.
  quor::Result<std::shared_ptr<const Packed>> packed(std::string_view name, std::string_view data,
                                                      Compression compression);

  // Forgets every member not asked for since the previous call, so members removed from the deck do not
  // keep their memory.
  void drop_unused();

  void clear() { slots_.clear(); }
  std::size_t size() const { return slots_.size(); }
  const Stats& stats() const { return stats_; }

 private:
  struct Slot {
    // Empty for stored members, whose packed bytes are the bytes themselves.
    std::string source;
    Compression compression;
    std::shared_ptr<const Packed> packed;
    bool used = false;
  };

  std::map<std::string, Slot, std::less<>> slots_;
  Stats stats_;
};

// Adds member `name` to `writer` through `cache`. A pack failure leaves the writer untouched; after a sink
// failure `writer.sink_failed()` is true.
quor::Status add_cached(ZipWriter& writer, CompressedCache& cache, std::string_view name,
                        std::string_view data, Compression compression, const Stamp& stamp = {});

}  // namespace quor::zip
