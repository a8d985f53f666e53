// Reading an archive held in memory entry by entry in its compressed form, for copying entries raw into
// another archive without uncompressing them.
#pragma once

#include <string_view>
#include <vector>

#include "quor/base/result.h"
#include "quor/zip/entry.h"

namespace quor::zip {

// Where an archive's central directory lies, as its end records state it (offsets from the archive's
// start). The strict end-of-archive check of the container library is the one reader of end records; it
// hands this over with the archive it found.
struct Directory {
  std::uint64_t entries = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  // The directory must end here: where the end record (or the Zip64 end record) starts.
  std::uint64_t limit = 0;
};

// Every entry in central-directory order, each with its header fields and its compressed bytes (views into
// `archive`, which must outlive them). Local headers must agree with the central directory on the name,
// and no two entries' data may overlap (a doctored archive could otherwise make a copy far larger than
// itself). A refusal reads "invalid Zip archive: " and the reason.
quor::Result<std::vector<RawEntry>> read_raw_entries(std::string_view archive, const Directory& directory);

}  // namespace quor::zip
