// One change to the open deck, built aside and installed whole: member writes and removals are staged on
// top of the deck, the manifest is edited as a copy, and `commit` writes everything and puts the copy in
// place. A commit that fails at any step leaves the deck, in memory and on disk, as it was before.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quor/base/result.h"
#include "quor/deck/manifest.h"
#include "quor/deck/source.h"

namespace quor::slides {

class DeckChange {
 public:
  DeckChange(quor::deck::PresentationSource& source, const quor::deck::Manifest& manifest);
  DeckChange(const DeckChange&) = delete;
  DeckChange& operator=(const DeckChange&) = delete;

  // The manifest as the change will install it.
  quor::deck::Manifest& manifest() { return next_; }
  const quor::deck::PresentationSource& source() const { return source_; }

  // The member's text as the change leaves it so far: staged bytes, else the deck's member (read errors of
  // the storage layer as they come).
  Result<std::string> read_text(std::string_view name);

  // Staged: the member gets these bytes when the change is committed. A later write of the same name
  // replaces an earlier one.
  void write(std::string_view name, quor::deck::Bytes bytes);
  // Writes only when the text differs from what read_text gives now.
  Status write_if_changed(std::string_view name, std::string text);

  // Staged: the member goes once everything else is stored. A member that cannot be removed is left with
  // the warning "{warning} {member}: {error}"; a missing one is no fault.
  void remove(std::string_view name, std::string warning);

  // Stamps `modified` with the current UTC time, writes the staged members, then manifest.json, then for an
  // archive deck the whole archive once; installs the manifest into `installed` and removes the members
  // staged for removal. A folder deck's members are written and flushed together (on a few threads) and
  // then put in place in staging order. The first failure is answered after every write already made was
  // undone.
  Status commit(quor::deck::Manifest& installed);

 private:
  struct Staged {
    std::string name;
    quor::deck::Bytes bytes;
  };
  struct Removal {
    std::string name;
    std::string warning;
  };

  Status commit_folder();
  Status commit_archive();

  quor::deck::PresentationSource& source_;
  quor::deck::Manifest next_;
  std::vector<Staged> writes_;
  std::map<std::string, std::size_t, std::less<>> staged_at_;
  // The stored bytes of members read through the change, kept for undoing a folder write.
  std::map<std::string, quor::deck::Bytes, std::less<>> originals_;
  std::vector<Removal> removals_;
};

}  // namespace quor::slides
