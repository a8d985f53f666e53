// The byte-array codec on JSON text: one pass each way, no per-byte allocation.
#include "quor/app/byte_array.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdint>
#include <thread>
#include <vector>

#include <sys/mman.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quor::app {

namespace {

inline bool is_ws(unsigned char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
inline bool is_digit(unsigned char c) { return static_cast<unsigned>(c - '0') < 10u; }

// "255," for each byte value: the digits, then a comma, with the length in the last slot.
struct Encoded {
  char text[4];
  unsigned char length;
};

constexpr std::array<Encoded, 256> make_table() {
  std::array<Encoded, 256> t{};
  for (unsigned v = 0; v < 256; ++v) {
    Encoded e{};
    unsigned n = 0;
    if (v >= 100) e.text[n++] = static_cast<char>('0' + v / 100);
    if (v >= 10) e.text[n++] = static_cast<char>('0' + v / 10 % 10);
    e.text[n++] = static_cast<char>('0' + v % 10);
    e.text[n] = ',';
    e.length = static_cast<unsigned char>(n + 1);
    t[v] = e;
  }
  return t;
}

constexpr std::array<Encoded, 256> kEncoded = make_table();

// The shape JSON writers give byte arrays, "[d,dd,ddd]" with no white space, decoded from the comma
// positions: each element's place comes from a mask of the text, not from the element before, so the
// work of one element does not wait for the last (a digit-by-digit loop would, and random bytes keep its
// digit-count branches mispredicting). Answers false for anything else; `w` then holds garbage.
//
// `stop` ends the last element: the closing bracket, or (for one part of a split array) a comma.
bool decode_plain(const unsigned char* p, const unsigned char* stop, bool stop_is_comma, char* w) {
  const unsigned char* const close = stop;
  const unsigned char* prev = p;
  std::size_t n = 0;
  unsigned bad = 0;
  // An element that ends at a comma: the bytes up to the one after the comma are readable (the comma
  // stands before the closing bracket), which covers the three looked at unless the element is empty.
  const auto element = [&](const unsigned char* end) {
    const std::size_t len = static_cast<std::size_t>(end - prev);
    const unsigned char* third = prev + 2 - (len == 0);
    const unsigned d0 = prev[0] - unsigned{'0'}, d1 = prev[1] - unsigned{'0'}, d2 = *third - unsigned{'0'};
    const unsigned v1 = d0, v2 = d0 * 10 + d1, v3 = d0 * 100 + d1 * 10 + d2;
    // Selected by arithmetic: a conditional here compiles to the very branches this loop avoids.
    const unsigned v = (len == 1) * v1 + (len == 2) * v2 + (len == 3) * v3;
    const bool ok = (len >= 1) & (len <= 3) & (d0 < 10) & ((len < 2) | (d1 < 10)) & ((len < 3) | (d2 < 10)) &
                    ((len == 1) | (d0 != 0)) & (v <= 255);
    bad |= !ok;
    w[n++] = static_cast<char>(v);
    prev = end + 1;
  };
  const unsigned char* b = p;
#if defined(__SSE2__)
  const __m128i comma = _mm_set1_epi8(',');
  while (close - b >= 64) {
    const auto mask16 = [&](int at) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at));
      return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, comma))));
    };
    std::uint64_t m = mask16(0) | mask16(16) << 16 | mask16(32) << 32 | mask16(48) << 48;
    while (m) {
      element(b + __builtin_ctzll(m));
      m &= m - 1;
    }
    b += 64;
  }
#endif
  for (; b < close; ++b)
    if (*b == ',') element(b);
  if (stop_is_comma) {
    element(stop);
    return !bad;
  }
  if (bad) return false;
  // The last element ends at the bracket, past which nothing may be read.
  const std::size_t len = static_cast<std::size_t>(close - prev);
  if (len < 1 || len > 3) return false;
  unsigned v = 0;
  for (std::size_t i = 0; i < len; ++i) {
    const unsigned d = prev[i] - unsigned{'0'};
    if (d >= 10 || (i == 0 && d == 0 && len > 1)) return false;
    v = v * 10 + d;
  }
  if (v > 255) return false;
  w[n] = static_cast<char>(v);
  return true;
}

// Large buffers ask for huge pages before their first touch: the first touch of each page is most of what
// a buffer of tens of MB costs to fill (most of all on virtual machines), and huge pages touch 512 at once.
// Only advice: where the kernel declines, nothing changes.
constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

void reserve_large(std::string& s, std::size_t size) {
  if (size < 2 * kHugePageBytes || s.capacity() >= size) return;
  s.reserve(size);
  const auto begin = reinterpret_cast<std::uintptr_t>(s.data());
  const std::uintptr_t first = (begin + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  const std::uintptr_t last = (begin + size) & ~(kHugePageBytes - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// Arrays this long are decoded in parts on threads of their own: the decoding, and the first touch of the
// output's pages, then run side by side.
constexpr std::size_t kSplitAtBytes = std::size_t{8} << 20;
constexpr unsigned kMaxParts = 4;

// Decodes [p, close) in parts split at commas; none when the text is not of the plain shape or does not
// hold `count` elements.
bool decode_in_parts(const unsigned char* p, const unsigned char* close, std::string& out) {
  const unsigned parts = std::min(kMaxParts, std::max(1u, std::thread::hardware_concurrency()));
  // starts[k] is the first byte of part k; each part but the last ends at the comma before starts[k + 1].
  std::vector<const unsigned char*> starts{p};
  const std::size_t length = static_cast<std::size_t>(close - p);
  for (unsigned k = 1; k < parts; ++k) {
    const unsigned char* at = std::max(p + length / parts * k, starts.back());
    const auto* comma = static_cast<const unsigned char*>(std::memchr(at, ',', static_cast<std::size_t>(close - at)));
    if (!comma) break;
    starts.push_back(comma + 1);
  }
  const std::size_t n = starts.size();
  const auto part_end = [&](std::size_t k) { return k + 1 < n ? starts[k + 1] - 1 : close; };

  std::vector<std::size_t> offsets(n + 1, 0);
  {
    std::vector<std::size_t> counts(n);
    std::vector<std::thread> threads;
    for (std::size_t k = 0; k < n; ++k)
      threads.emplace_back([&, k] { counts[k] = static_cast<std::size_t>(std::count(starts[k], part_end(k), ',')) + 1; });
    for (std::thread& t : threads) t.join();
    for (std::size_t k = 0; k < n; ++k) offsets[k + 1] = offsets[k] + counts[k];
  }
  reserve_large(out, offsets[n]);
  out.resize(offsets[n]);
  std::vector<char> ok(n, 0);
  std::vector<std::thread> threads;
  for (std::size_t k = 0; k < n; ++k)
    threads.emplace_back([&, k] { ok[k] = decode_plain(starts[k], part_end(k), k + 1 < n, out.data() + offsets[k]); });
  for (std::thread& t : threads) t.join();
  return std::all_of(ok.begin(), ok.end(), [](char v) { return v != 0; });
}

}  // namespace

std::optional<ByteArrayScan> scan_byte_array(std::string_view text, std::size_t start) {
  const auto* const base = reinterpret_cast<const unsigned char*>(text.data());
  const auto* p = base + start;
  const auto* const end = base + text.size();
  if (p >= end || *p != '[') return std::nullopt;
  ++p;

  // A plain array of integers holds no bracket before its own closing one, so that bracket and the commas
  // before it give the count: the output is sized once. Fresh memory is what large arrays cost most
  // (first touch of each page), so none is touched twice.
  const auto* close = static_cast<const unsigned char*>(std::memchr(p, ']', static_cast<std::size_t>(end - p)));
  if (!close) return std::nullopt;
  ByteArrayScan out;
  out.end = static_cast<std::size_t>(close + 1 - base);
  if (static_cast<std::size_t>(close - p) >= kSplitAtBytes && decode_in_parts(p, close, out.bytes)) return out;
  const std::size_t commas = static_cast<std::size_t>(std::count(p, close, ','));

  while (p < close && is_ws(*p)) ++p;
  if (p == close) {
    if (commas) return std::nullopt;
    return out;
  }
  reserve_large(out.bytes, commas + 1);
  out.bytes.resize(commas + 1);
  char* w = out.bytes.data();
  if (decode_plain(p, close, false, w)) return out;
  std::size_t n = 0;
  for (;; ++n) {
    if (p >= close || !is_digit(*p)) return std::nullopt;
    unsigned v = *p++ - '0';
    if (v != 0 && p < close && is_digit(*p)) {
      v = v * 10 + (*p++ - '0');
      if (p < close && is_digit(*p)) {
        v = v * 10 + (*p++ - '0');
        if (p < close && is_digit(*p)) return std::nullopt;
      }
    }
    // Left for the strict reader: "256", "01", "1.5", "1e2".
    if (v > 255) return std::nullopt;
    if (p < close && (is_digit(*p) || *p == '.' || *p == 'e' || *p == 'E')) return std::nullopt;
    w[n] = static_cast<char>(v);
    while (p < close && is_ws(*p)) ++p;
    if (p == close) {
      // Every comma was a separator: as many elements as commas plus one.
      if (n != commas) return std::nullopt;
      return out;
    }
    if (*p != ',' || n == commas) return std::nullopt;
    ++p;
    while (p < close && is_ws(*p)) ++p;
  }
}

void append_byte_array(std::span<const std::uint8_t> bytes, std::string& out) {
  // The exact length first, so that no page is touched that the answer does not use.
  std::size_t length = 2;
  for (const std::uint8_t b : bytes) length += kEncoded[b].length;
  const std::size_t at = out.size();
  reserve_large(out, at + length + 3);
  out.resize(at + length + 3);
  char* w = out.data() + at;
  *w++ = '[';
  for (const std::uint8_t b : bytes) {
    // Four bytes copied whatever the length: three bytes of slack at the end absorb the overhang.
    std::memcpy(w, kEncoded[b].text, 4);
    w += kEncoded[b].length;
  }
  if (!bytes.empty()) --w;  // the last comma
  *w++ = ']';
  out.resize(static_cast<std::size_t>(w - out.data()));
}

void append_byte_array(std::string_view bytes, std::string& out) {
  append_byte_array(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), out);
}

}  // namespace quor::app
