// The strict end-of-archive check every ZIP archive from outside passes before the ZIP reader sees it: one
// end-of-directory record that ends the archive, the records it leads to, the place of the central
// directory, and not too many end-record signatures in the whole archive.
#pragma once

#include <cstdint>
#include <string_view>

#include "quor/base/result.h"
#include "quor/container/bytes.h"
#include "quor/zip/reader.h"

namespace quor::container::zip_end {

// The end record without its comment.
inline constexpr std::uint64_t kEndRecordBytes = 22;
inline constexpr std::uint64_t kShortestArchiveBytes = kEndRecordBytes;
inline constexpr std::uint64_t kLongestCommentBytes = 65'535;
// Fewer trailing bytes than this after a lone end record are taken for padding a transfer added; more
// look like a damaged or doctored file.
inline constexpr std::uint64_t kTrailingBytesTolerated = 65'536;
// An end record with the longest comment, followed by the most trailing bytes tolerated.
inline constexpr std::uint64_t kTailSearchBytes = kEndRecordBytes + kLongestCommentBytes + kTrailingBytesTolerated;
// Readers that scan for the signature disagree about which record counts when many are planted; a sound
// archive has one, or a few inside stored members.
inline constexpr std::uint64_t kMostEndRecords = 128;
// The counting pass streams the archive; a signature may straddle two chunks, hence the carry.
inline constexpr std::size_t kCountChunkBytes = 1 << 20;
inline constexpr std::size_t kCountCarryBytes = 3;

// Every refusal reads "not a readable zip package: " and one short reason.
inline constexpr std::string_view kRefusalPrefix = "not a readable zip package: ";

// A position over bytes held in memory (the memory form of the check).
struct Cursor {
  std::string_view bytes;
  std::uint64_t position = 0;
};

// Where the archive the end record describes lies in the input: `start` is non-zero when bytes were put in
// front of an archive without adjusting its offsets (a self-extracting stub), and `end` stops before any
// tolerated trailing bytes. ZIP readers that insist on exact offsets open [start, end).
struct Bounds {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  bool ends_cleanly = true;
  // The central directory the end records state, its offsets from `start` (what a reader of [start, end)
  // sees): the one reading of an archive's end that the raw entry reader uses too.
  quor::zip::Directory directory;
};

// The check over the whole of `bytes`. A refusal's text begins with kRefusalPrefix.
quor::Result<Bounds> bounds(std::string_view bytes);

// The check over an open file, read from its start; leaves the file position anywhere. Read and seek
// errors come back as the system error's text, without the refusal prefix.
quor::Result<Bounds> bounds(std::FILE* file);

// Memory form: examines all of the cursor's bytes whatever its position, and answers the same cursor at 0.
quor::Result<Cursor> checked(Cursor cursor);

// File form: takes the open file and answers it with its position at 0; on error the file is closed.
quor::Result<FileHandle> checked(FileHandle file);

}  // namespace quor::container::zip_end
