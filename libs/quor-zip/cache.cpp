// The compressed cache: reuse on an exact match of bytes and compression, repack otherwise.
#include "quor/zip/cache.h"

#include "quor/zip/pack.h"

namespace quor::zip {

namespace {

// Two requests pack alike when they give the same bytes: the level does not matter for stored data, and
// -1 is zlib's name for level 6.
bool same_compression(Compression a, Compression b) {
  if (a.method != b.method) return false;
  if (a.method == Method::Stored) return true;
  auto level = [](int l) { return l == -1 ? kDefaultLevel : l; };
  return level(a.level) == level(b.level);
}

}  // namespace

// A hit marks the slot used and shares its packed form; a miss packs first and only then touches
// the slot. Callers share ownership, so a result stays valid after its slot is replaced or
// dropped.
quor::Result<std::shared_ptr<const Packed>> CompressedCache::packed(std::string_view name,
                                                                     std::string_view data,
                                                                     Compression compression) {
  auto it = slots_.find(name);
  if (it != slots_.end()) {
    Slot& slot = it->second;
    // Stored members keep no source, so their packed bytes serve for the comparison.
    const std::string& kept = slot.compression.method == Method::Stored ? slot.packed->bytes : slot.source;
    if (same_compression(slot.compression, compression) && kept == data) {
      slot.used = true;
      ++stats_.reused;
      return slot.packed;
    }
  }
  // A failure returns before any change: the old slot, its used mark and the counters stay as they
  // were.
  auto fresh = pack(data, compression);
  if (!fresh) return std::move(fresh).take_error();
  Slot slot;
  if (compression.method != Method::Stored) slot.source.assign(data);
  slot.compression = compression;
  slot.packed = std::make_shared<const Packed>(std::move(fresh).value());
  slot.used = true;
  ++stats_.packed;
  std::shared_ptr<const Packed> result = slot.packed;
  // Nothing was inserted or erased since the lookup, so the iterator still holds.
  if (it != slots_.end()) {
    it->second = std::move(slot);
  } else {
    slots_.emplace(std::string(name), std::move(slot));
  }
  return result;
}

void CompressedCache::drop_unused() {
  for (auto it = slots_.begin(); it != slots_.end();) {
    // Survivors lose their mark, so each must be asked for again before the next call to be kept.
    if (!it->second.used) {
      it = slots_.erase(it);
    } else {
      it->second.used = false;
      ++it;
    }
  }
}

quor::Status add_cached(ZipWriter& writer, CompressedCache& cache, std::string_view name,
                        std::string_view data, Compression compression, const Stamp& stamp) {
  // This shared pointer keeps the bytes alive while add_packed reads the borrowed view.
  auto packed = cache.packed(name, data, compression);
  if (!packed) return std::move(packed).take_error();
  return writer.add_packed(name, (*packed)->view(), stamp);
}

}  // namespace quor::zip
