// What of a PowerPoint package may be kept inside a deck and written back into exported files: parts that
// carry macros, ActiveX controls, malformed XML, program-running actions or unsafe embedded objects are
// taken out, relationships that leave the package are dropped, and a fault in a part the whole package
// rests on refuses the original. Also the reading of a package's parts through the bounded reader.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quor/base/result.h"
#include "quor/zip/entry.h"

namespace quor::pptx_keep {

// Part name (the ZIP member name, no leading '/') -> bytes, in byte order of the names.
using PartMap = std::map<std::string, std::string>;

// An original is kept only within these; a larger one can still be imported.
inline constexpr std::size_t kMostKeptParts = 20'000;
inline constexpr std::uint64_t kMostKeptBytes = 1ull << 30;

// Reasons, stored as they are in pptx/index.json.
inline constexpr std::string_view kReasonMacros = "macros";
inline constexpr std::string_view kReasonActiveX = "an ActiveX control";
inline constexpr std::string_view kReasonMalformed = "a part that is not well-formed XML";
inline constexpr std::string_view kReasonAction = "an action that runs a program or opens a file";
inline constexpr std::string_view kReasonPackageObject = "an embedded package object";
inline constexpr std::string_view kReasonUnreadableObject = "an embedded object that could not be read";
inline constexpr std::string_view kReasonOutside = "a link to outside the file";

// Refusals of the whole original ("{} in {}" names a reason found in a structural part).
inline constexpr std::string_view kRefusedTooLarge = "the original is too large";
inline constexpr std::string_view kRefusedContentTypes = "its list of content types could not be read";
inline constexpr std::string_view kRefusedLinks = "a list of links in it could not be read";

struct CheckedPackage {
  PartMap parts;                     // refused parts removed, every relationship part rewritten
  std::vector<std::string> reasons;  // in the order found, repeats included
};

struct KeptLimits {
  std::size_t parts = kMostKeptParts;
  std::uint64_t bytes = kMostKeptBytes;
};

// The package as it may be kept, or the text that refuses the whole original. Only tests pass other limits.
quor::Result<CheckedPackage> check_package(PartMap parts, const KeptLimits& limits = {});

// A macro project or an ActiveX part by its name alone.
std::optional<std::string_view> refused_part(std::string_view name);

// The content-type table, the presentation, slide masters, slide layouts and themes.
bool structural(std::string_view name, std::string_view content_type);

// OLE objects that are package objects and hyperlink actions that start programs, macros or files.
std::optional<std::string_view> unsafe_content(std::string_view text);

// "{} (not kept, for safety)", or "{} {} times (not kept, for safety)", once per distinct reason in the
// order each first appears.
std::vector<std::string> refused_lines(const std::vector<std::string>& reasons);

// Every part of a package (folder entries left out) read through the bounded reader under the PowerPoint
// package limits, after the strict end-of-archive check. The error is the reader's or the limit's own
// sentence.
quor::Result<PartMap> read_parts(std::string_view package);

// The same parts in the archive's own entry order (a later entry of a name the reader would refuse), for
// passes that write the package back in the order it came.
using PartList = std::vector<std::pair<std::string, std::string>>;
quor::Result<PartList> read_entries(std::string_view package);

// The deflated entries of a package as they stand in it, by name (views into `package`), for a writer that
// copies what it does not change without compressing it again. Stored entries are left out.
using Packed = std::unordered_map<std::string, quor::zip::PackedView>;
quor::Result<Packed> packed_entries(std::string_view package);

// A package of these parts in the order given: every entry deflated at the default level and stamped
// 1980-01-01 00:00:00; a part found in `reuse` goes in as those compressed bytes, so the caller leaves out
// of it every part it changed. The error is the writer's reason.
quor::Result<std::string> write_package(const PartList& parts, const Packed* reuse = nullptr);

}  // namespace quor::pptx_keep
