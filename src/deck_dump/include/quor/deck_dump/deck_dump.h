// The --dump mode: a fixed, byte-for-byte repeatable text report of a deck's manifest settings, slides and
// other members.
#pragma once

#include <map>
#include <string>

#include "quor/base/result.h"

namespace quor::deck_dump {

using MemberMap = std::map<std::string, std::string>;

// The report of the deck archive or folder at `path`, or the message to print after "quorvine: ".
quor::Result<std::string> dump(const std::string& path);

// Every member of the deck at `path`: a folder is walked, anything else is read as an archive.
quor::Result<MemberMap> read_deck(const std::string& path);

}  // namespace quor::deck_dump
