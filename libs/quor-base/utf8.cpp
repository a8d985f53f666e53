// UTF-8 validation that reports the same positions and lengths as the standard decoders of the web
// (maximal subparts), so that the messages and the lossy replacement agree.
#include "quor/base/utf8.h"

namespace quor {

namespace {

// Length of the sequence led by `b`, or 0 for a byte that cannot lead.
int lead_width(unsigned char b) {
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

bool is_cont(unsigned char b) { return (b & 0xC0) == 0x80; }

// The allowed range of the second byte, which excludes overlong forms, surrogates and values past U+10FFFF.
bool second_ok(unsigned char lead, unsigned char b) {
  switch (lead) {
    case 0xE0: return b >= 0xA0 && b <= 0xBF;
    case 0xED: return b >= 0x80 && b <= 0x9F;
    case 0xF0: return b >= 0x90 && b <= 0xBF;
    case 0xF4: return b >= 0x80 && b <= 0x8F;
    default: return is_cont(b);
  }
}

// Examines the sequence at `i`: answers its length when valid, or sets `bad` to the error.
std::size_t step(std::string_view s, std::size_t i, std::optional<Utf8Error>& bad) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  const int w = lead_width(p[i]);
  if (w == 1) return 1;
  if (w == 0) {
    bad = Utf8Error{i, 1};
    return 0;
  }
  if (i + 1 >= n) {
    bad = Utf8Error{i, std::nullopt};
    return 0;
  }
  if (!second_ok(p[i], p[i + 1])) {
    bad = Utf8Error{i, 1};
    return 0;
  }
  for (int k = 2; k < w; ++k) {
    if (i + k >= n) {
      bad = Utf8Error{i, std::nullopt};
      return 0;
    }
    if (!is_cont(p[i + k])) {
      bad = Utf8Error{i, static_cast<std::size_t>(k)};
      return 0;
    }
  }
  return static_cast<std::size_t>(w);
}

}  // namespace

std::string Utf8Error::describe() const {
  if (error_len)
    return "invalid utf-8 sequence of " + std::to_string(*error_len) + " bytes from index " +
           std::to_string(valid_up_to);
  return "incomplete utf-8 byte sequence from index " + std::to_string(valid_up_to);
}

std::optional<Utf8Error> check_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::optional<Utf8Error> bad;
    const std::size_t w = step(text, i, bad);
    if (bad) return bad;
    i += w;
  }
  return std::nullopt;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string lossy_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    std::optional<Utf8Error> bad;
    const std::size_t w = step(text, i, bad);
    if (bad) {
      out += "\xEF\xBF\xBD";
      i += bad->error_len ? *bad->error_len : text.size() - i;
      continue;
    }
    out.append(text.substr(i, w));
    i += w;
  }
  return out;
}

}  // namespace quor
