// Fuzzes the bounded package reader: whatever the bytes claim, no part comes back larger than its limit and
// the reader never unpacks more than the limits allow.
#include <cstdint>
#include <cstdlib>

#include "quor/container/bounded.h"
#include "quor/container/zip_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quor::container;
  auto archive = ZipArchive::open_checked(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!archive) return 0;
  std::vector<std::string> names;
  for (std::uint64_t i = 0; i < archive->size() && i < 64; ++i) {
    if (auto info = archive->entry(i)) names.push_back(info->name);
    // A Deflate entry read as its stream never comes back larger than asked, whatever its header says.
    if (auto packed = archive->read_packed(i, 1 << 16); packed && *packed && (*packed)->uncompressed_size > (1 << 16))
      std::abort();
  }
  // Small limits keep each run fast; the logic is the same at any size.
  bounded::Limits limits;
  limits.part_bytes = 1 << 16;
  limits.media_bytes = 1 << 18;
  limits.package_bytes = 1 << 20;
  limits.entries = 256;
  limits.ratio_from_bytes = 1 << 12;
  auto zip = bounded::BoundedZip::open(std::move(*archive), limits);
  if (!zip) {
    (void)zip.error().text();
    return 0;
  }
  for (const auto& name : names) {
    auto part = zip->bytes(name);
    if (part && part->size() > limits.limit_for(name)) std::abort();
    if (!part) (void)part.error().text();
  }
  return 0;
}
