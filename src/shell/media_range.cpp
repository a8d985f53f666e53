// Reading a Range header (RFC 9110 section 14) for the media server.
#include "media_range.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace quor::shell {

namespace {

// More ranges than a player ever asks for in one request.
constexpr std::size_t kMostRanges = 64;

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Nineteen digits at most: 9,999,999,999,999,999,999 is below 2^64, so the sum cannot overflow. A
// longer text is refused even when its extra digits are leading zeros.
std::optional<std::uint64_t> number(std::string_view s) {
  if (s.empty() || s.size() > 19) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return n;
}

struct Span {
  std::uint64_t first, last;
};

}  // namespace

RangeAnswer answer_range(std::string_view header, std::uint64_t total) {
  const RangeAnswer whole;
  header = trimmed(header);
  constexpr std::string_view kUnit = "bytes=";
  if (total == 0 || header.size() < kUnit.size()) return whole;
  // Setting bit 0x20 lowers a letter, so "Bytes=" matches; a space before the equals sign does
  // not.
  for (std::size_t i = 0; i < kUnit.size(); ++i)
    if ((header[i] | 0x20) != kUnit[i] && header[i] != kUnit[i]) return whole;
  std::string_view rest = header.substr(kUnit.size());
  std::vector<Span> spans;
  std::size_t named = 0;
  while (true) {
    const std::size_t comma = rest.find(',');
    const std::string_view item = trimmed(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    // Empty items between commas are allowed and mean nothing.
    if (!item.empty()) {
      // Counted before it is read, so that ranges outside the body count too.
      if (++named > kMostRanges) return whole;
      const std::size_t dash = item.find('-');
      if (dash == std::string_view::npos) return whole;
      const std::string_view a = trimmed(item.substr(0, dash)), b = trimmed(item.substr(dash + 1));
      if (a.empty()) {
        // The last n bytes.
        const auto n = number(b);
        if (!n) return whole;
        // Over 100 bytes, "-10" gives 90 to 99 and "-500" gives 0 to 99. "-0" adds no span but
        // stays counted in `named`, so alone it ends as unsatisfiable, not as the whole body.
        if (*n > 0) spans.push_back({total - std::min(*n, total), total - 1});
      } else {
        const auto first = number(a);
        if (!first) return whole;
        std::uint64_t last = total - 1;
        if (!b.empty()) {
          const auto l = number(b);
          if (!l || *l < *first) return whole;
          last = std::min(*l, total - 1);
        }
        if (*first < total) spans.push_back({*first, last});
      }
    }
    if (comma == std::string_view::npos) break;
  }
  if (named == 0) return whole;
  if (spans.empty()) return RangeAnswer{RangeAnswer::Kind::kUnsatisfiable, 0, 0};
  // Sorted by first byte, one pass is enough to join them.
  std::sort(spans.begin(), spans.end(), [](const Span& x, const Span& y) { return x.first < y.first; });
  Span joined = spans.front();
  for (std::size_t i = 1; i < spans.size(); ++i) {
    // With 0-9 joined so far, 10-19 touches (10 is not above 9 + 1) and 20-29 leaves a gap. The
    // sum cannot wrap: a span's last byte is at most `total` - 1.
    if (spans[i].first > joined.last + 1) return whole;
    joined.last = std::max(joined.last, spans[i].last);
  }
  return RangeAnswer{RangeAnswer::Kind::kPart, joined.first, joined.last};
}

}  // namespace quor::shell
