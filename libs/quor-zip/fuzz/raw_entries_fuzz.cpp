// Fuzz entry for the raw reader: any input either is refused or gives entries that copy raw into a new
// archive, which the reader then takes back with the same names and bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "quor/container/zip_end.h"
#include "quor/zip/pack.h"
#include "quor/zip/reader.h"
#include "quor/zip/writer.h"

namespace {

// As every caller reads raw entries: the strict end check finds the archive and its directory first.
quor::Result<std::vector<quor::zip::RawEntry>> raw_entries(std::string_view archive) {
  auto bounds = quor::container::zip_end::bounds(archive);
  if (!bounds) return std::move(bounds).take_error();
  return quor::zip::read_raw_entries(archive.substr(bounds->start, bounds->end - bounds->start), bounds->directory);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto entries = raw_entries(input);
  if (!entries) return 0;
  quor::zip::StringSink sink;
  quor::zip::ZipWriter writer(sink);
  std::vector<const quor::zip::RawEntry*> copied;
  for (const auto& e : *entries) {
    // Small bound: the point is to exercise the inflate checks, not to unpack bombs.
    (void)quor::zip::unpack(e.packed(), 1 << 20);
    if (writer.add_raw(e)) copied.push_back(&e);
  }
  if (!writer.finish()) std::abort();
  std::string out = sink.take();
  auto again = raw_entries(out);
  if (!again || again->size() != copied.size()) std::abort();
  for (std::size_t i = 0; i < copied.size(); ++i) {
    const auto& a = (*again)[i];
    const auto& e = *copied[i];
    if (a.name != e.name || a.data != e.data || a.crc32 != e.crc32 || a.external_attributes != e.external_attributes)
      std::abort();
  }
  return 0;
}
