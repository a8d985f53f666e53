// Record signatures, sizes and markers of the ZIP format shared by the writer and the raw reader
// (private to the library).
#pragma once

#include <cstdint>

namespace quor::zip::records {

inline constexpr std::uint32_t kLocalSignature = 0x04034b50;
inline constexpr std::uint32_t kCentralSignature = 0x02014b50;
inline constexpr std::uint32_t kEndSignature = 0x06054b50;
inline constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
inline constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;

inline constexpr std::size_t kLocalBytes = 30;
inline constexpr std::size_t kCentralBytes = 46;
inline constexpr std::size_t kEndBytes = 22;
inline constexpr std::size_t kZip64EndBytes = 56;
inline constexpr std::size_t kZip64LocatorBytes = 20;
// The Zip64 end record's own size field counts the record without its first 12 bytes.
inline constexpr std::uint64_t kZip64EndSizeField = kZip64EndBytes - 12;

inline constexpr std::uint16_t kZip64ExtraTag = 0x0001;
// A 32-bit field with this value says "see the Zip64 field".
inline constexpr std::uint32_t kMarker32 = 0xffffffff;
inline constexpr std::uint16_t kMarker16 = 0xffff;
inline constexpr std::uint16_t kMaxField16 = 0xffff;

// Versions needed to extract: stored, deflate, Zip64 (PKWARE's numbering, major * 10 + minor).
inline constexpr std::uint16_t kVersionStored = 10;
inline constexpr std::uint16_t kVersionDeflate = 20;
inline constexpr std::uint16_t kVersionZip64 = 45;
// The low byte of "version made by": the format version this writer follows, Zip64 included.
inline constexpr std::uint16_t kVersionMadeBy = 45;
inline constexpr std::uint16_t kMadeByUnix = 3 << 8;

inline constexpr std::uint16_t kFlagEncrypted = 1 << 0;
inline constexpr std::uint16_t kFlagDataDescriptor = 1 << 3;
inline constexpr std::uint16_t kFlagStrongEncryption = 1 << 6;
inline constexpr std::uint16_t kFlagUtf8 = 1 << 11;
inline constexpr std::uint16_t kFlagMaskedHeaders = 1 << 13;

}  // namespace quor::zip::records
