// Compressing and uncompressing one entry's bytes (raw deflate through zlib) and its CRC-32.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "quor/base/result.h"
#include "quor/zip/entry.h"

namespace quor::zip {

std::uint32_t crc32_of(std::string_view bytes);

// `bytes` in the given compression, with their CRC-32 and size. Fails only for a level outside -1..9 or
// when zlib does ("deflate failed: {}").
quor::Result<Packed> pack(std::string_view bytes, Compression compression);

// The uncompressed bytes of stored or deflated data, checked against the stated size and CRC-32. Refuses,
// before doing any work, data that says it unpacks to more than `max_size` bytes.
quor::Result<std::string> unpack(const PackedView& packed, std::uint64_t max_size);

}  // namespace quor::zip
