// The deck's rules over the entries of an archive file (private to the deck library): opening it through
// the strict end check, and what each entry is to a deck. Loading a deck and reading one for the dump both
// go through here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "quor/base/result.h"
#include "quor/container/zip_reader.h"
#include "quor/deck/reader.h"

namespace quor::deck::entries {

// The archive file opened, checked at its end, and handed to the ZIP reader; its entry count within the
// deck limit.
Result<quor::container::ZipArchive, OpenFault> open_archive(const std::filesystem::path& path);

struct DeckEntry {
  bool member = false;  // false for a folder entry or an unsafe name, which are skipped
  std::string name;     // the member name: one leading "./" dropped
  quor::container::EntryInfo info;
};

// Entry `index` by the deck's rules: an unsafe name is reported on standard error and skipped. The error
// is the ZIP reader's text (an encrypted entry is refused: decks carry no passwords).
Result<DeckEntry> deck_entry(quor::container::ZipArchive& archive, std::uint64_t index);

}  // namespace quor::deck::entries
