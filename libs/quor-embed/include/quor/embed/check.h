// The verdict on one embedded object of a PowerPoint package: whether it carries macros, is an OLE package
// object (a wrapper that can hold any file), cannot be examined, or is acceptable. The object is never run,
// rendered or unpacked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quor::embed {

enum Verdict : std::uint8_t {
  kMacros = 0,
  kPackageObject = 1,
  kUnreadable = 2,
  kAcceptable = 255,
};

struct Limits {
  // The most entries an embedded ZIP archive may have; the package check passes its own part limit.
  std::size_t zip_entries = 20'000;
};

// Compound files by their directory and the few streams that tell; ZIP archives by their directory alone.
// Any other bytes are acceptable.
Verdict check(std::string_view content_type, std::string_view bytes, const Limits& limits);

}  // namespace quor::embed
