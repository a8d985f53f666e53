// One member of an archive deck held in memory. A member is held either as its bytes, or, once it has a
// checked Deflate stream (read from the opened archive, or made by the last write), as that stream alone:
// a save copies the stream as it is, and a read inflates it. Holding only the compressed form keeps an open
// deck at about the size of its archive instead of the archive plus everything unpacked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "quor/base/bytes.h"
#include "quor/zip/entry.h"

namespace quor::deck {

using quor::Bytes;

class Member {
 public:
  Member() = default;
  Member(Bytes bytes) : form_(std::move(bytes)) {}
  Member(const char* text) : form_(Bytes(text)) {}
  Member(std::string_view text) : form_(Bytes(text)) {}

  // A member known only by its Deflate stream, whose CRC-32 and size have been checked against its bytes.
  static Member deflated(std::shared_ptr<const quor::zip::Packed> packed);

  // The member's bytes; a held stream is inflated (it was checked, so this cannot fail but for memory).
  Bytes bytes() const;
  // The same without a copy where the bytes are held as they are; a held stream is inflated into `held`,
  // which the view then points into.
  std::string_view view(Bytes& held) const;
  // The bytes moved out where they are held as they are (the member is left empty), else inflated.
  Bytes release();
  std::uint64_t size() const;

  // The Deflate stream a write copies unchanged, or null when the member must be deflated anew.
  const quor::zip::Packed* deflated() const;
  // The same stream as a share of it, for whoever must keep it after the member changes.
  std::shared_ptr<const quor::zip::Packed> deflated_share() const;
  // The bytes when they are held as they are, else null.
  const Bytes* plain() const;

  // Same bytes, whatever form each side is held in.
  friend bool operator==(const Member& a, const Member& b);
  friend bool operator==(const Member& a, std::string_view bytes);
  friend bool operator==(const Member& a, const Bytes& bytes) { return a == std::string_view(bytes); }
  friend bool operator==(const Member& a, const char* bytes) { return a == std::string_view(bytes); }

 private:
  std::variant<Bytes, std::shared_ptr<const quor::zip::Packed>> form_;
};

// Member name to member; the map has no order.
using ArchiveMap = std::unordered_map<std::string, Member>;

}  // namespace quor::deck
