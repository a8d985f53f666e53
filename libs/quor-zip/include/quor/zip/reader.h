// Reading an archive held in memory entry by entry in its compressed form, for copying entries raw into
// another archive without uncompressing them.
#pragma once

#include <string_view>
#include <vector>

#include "quor/base/result.h"
#include "quor/zip/entry.h"

namespace quor::zip {

// Every entry in central-directory order, each with its header fields and its compressed bytes (views into
// `archive`, which must outlive them). The archive must be one whole, single-disk archive whose end record
// ends the buffer; local headers must agree with the central directory on the name, and no two entries'
// data may overlap (a doctored archive could otherwise make a copy far larger than itself). A refusal
// reads "invalid Zip archive: " and the reason.
quor::Result<std::vector<RawEntry>> read_raw_entries(std::string_view archive);

}  // namespace quor::zip
