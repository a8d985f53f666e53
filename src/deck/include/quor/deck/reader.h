// Reading a deck archive or deck folder one member at a time, by the deck's own rules (one leading "./"
// dropped, unsafe names skipped with a warning, folder entries skipped, every folder member through the
// folder road) and within the deck limits, without ever holding the whole deck: the deck dump's reader.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quor/base/bytes.h"
#include "quor/base/result.h"

namespace quor::deck {

namespace fs = std::filesystem;

// Why a deck could not be opened for reading, for callers that word it themselves.
struct OpenFault {
  enum class Stage {
    Open,     // the archive file could not be opened: `text` is the system error
    Check,    // the strict end-of-archive check refused it: "not a readable zip package: {reason}"
    Reader,   // the ZIP reader refused it: the reader's own text ("invalid Zip archive: ...")
    Limits,   // it holds more entries than a deck can: the whole message
    Listing,  // a deck folder could not be listed: "{path}: {system error}"
  };
  Stage stage;
  std::string text;
};

class DeckReader {
 public:
  // A folder is listed through the folder road (links that lead out of it are left out); anything else is
  // read as an archive.
  static Result<DeckReader, OpenFault> open(const fs::path& path);

  DeckReader(DeckReader&&) noexcept;
  DeckReader& operator=(DeckReader&&) noexcept;
  ~DeckReader();

  // Every member's name, in ascending byte order.
  const std::vector<std::string>& names() const;
  bool contains(const std::string& name) const;
  // What the archive's directory declares the member unpacks to (a claim, not a fact); 0 in a folder.
  std::uint64_t declared_size(const std::string& name) const;

  // The member's bytes. Each member counts once toward the deck's total, however often it is read.
  // Failures: the ZIP reader's text, or "{path}: {system error}" for a folder member, or the limits'
  // "{} in {} is too large to open" and "{} unpacks to more than a deck can hold".
  Result<Bytes> read(const std::string& name);

  // The member handed to `piece` a piece at a time, never held whole; answers its size. Failures as read.
  Result<std::uint64_t> stream(const std::string& name, const std::function<void(std::string_view)>& piece);

 private:
  struct Impl;
  explicit DeckReader(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace quor::deck
