// Archive members held as bytes or as their checked Deflate stream.
#include "quor/deck/member.h"

#include <stdexcept>
#include <utility>

#include "quor/zip/pack.h"

namespace quor::deck {

Member Member::deflated(std::shared_ptr<const quor::zip::Packed> packed) {
  Member m;
  m.form_ = std::move(packed);
  return m;
}

Bytes Member::bytes() const {
  if (const auto* b = std::get_if<Bytes>(&form_)) return *b;
  const auto& packed = std::get<1>(form_);
  // Its CRC-32 was checked when it was read or made; a picture shown again and again need not pay for it.
  auto out = quor::zip::unpack(packed->view(), packed->uncompressed_size, false);
  // The stream was inflated and checked when it was read or made; failing now means memory ran out or the
  // held bytes were damaged in memory, neither of which a caller can mend.
  if (!out) throw std::runtime_error("a held member no longer inflates: " + out.error());
  return std::move(*out);
}

std::string_view Member::view(Bytes& held) const {
  if (const auto* b = std::get_if<Bytes>(&form_)) return *b;
  held = bytes();
  return held;
}

Bytes Member::release() {
  if (auto* b = std::get_if<Bytes>(&form_)) return std::exchange(*b, Bytes());
  return bytes();
}

std::uint64_t Member::size() const {
  if (const auto* b = std::get_if<Bytes>(&form_)) return b->size();
  return std::get<1>(form_)->uncompressed_size;
}

const quor::zip::Packed* Member::deflated() const {
  const auto* p = std::get_if<1>(&form_);
  return p ? p->get() : nullptr;
}

std::shared_ptr<const quor::zip::Packed> Member::deflated_share() const {
  const auto* p = std::get_if<1>(&form_);
  return p ? *p : nullptr;
}

const Bytes* Member::plain() const { return std::get_if<Bytes>(&form_); }

bool operator==(const Member& a, const Member& b) {
  if (a.size() != b.size()) return false;
  const auto* pa = a.deflated();
  const auto* pb = b.deflated();
  if (pa && pb && pa->crc32 == pb->crc32 && std::string_view(pa->bytes) == std::string_view(pb->bytes)) return true;
  // Compared as views: a plain string on one side would otherwise turn back into a Member.
  return std::string_view(a.bytes()) == std::string_view(b.bytes());
}

bool operator==(const Member& a, std::string_view bytes) {
  if (a.size() != bytes.size()) return false;
  if (const auto* p = a.plain()) return std::string_view(*p) == bytes;
  return std::string_view(a.bytes()) == bytes;
}

}  // namespace quor::deck
