// The --dump mode: a fixed, byte-for-byte repeatable text report of a deck's manifest settings, slides and
// other members.
#pragma once

#include <map>
#include <cstdint>
#include <string>
#include <string_view>

#include "quor/base/result.h"

namespace quor::deck_dump {

using MemberMap = std::map<std::string, std::string>;

// The report of the deck archive or folder at `path`, or the message to print after "quorvine: ".
quor::Result<std::string> dump(const std::string& path);

// Every member of the deck at `path`, read by the deck's rules: a folder through the folder road, anything
// else as an archive. (The dump itself never holds the deck like this.)
quor::Result<MemberMap> read_deck(const std::string& path);

// 64-bit FNV-1a: `hash` carried on over `bytes` (start from kFnvOffsetBasis).
inline constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
std::uint64_t fnv1a64(std::uint64_t hash, std::string_view bytes);

}  // namespace quor::deck_dump
