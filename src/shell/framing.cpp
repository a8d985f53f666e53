// Framed bodies: placeholders written back as byte arrays on the way in, byte arrays taken out on the way
// out, each in one pass over the text.
#include "framing.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "quor/app/byte_array.h"

namespace quor::shell {

namespace {

constexpr std::size_t kNonce = protocol::framing::nonce_length;
// How a run's placeholder begins in JSON text: the quotation mark and the escaped NUL.
const std::string kMarkPrefix = "\"\\u0000" + std::string(protocol::framing::run_mark);

// Lowest byte first whatever the machine's own order: 300 is written as 2c 01 00 00.
void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

// Moves `at` past the number only on success. The room left is found by subtraction, since `at +
// 4` could wrap around. The cast through unsigned char stops bytes from 0x80 up being
// sign-extended into the higher ones.
bool get_u32(std::string_view in, std::size_t& at, std::uint32_t& v) {
  if (at > in.size() || in.size() - at < 4) return false;
  v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
  at += 4;
  return true;
}

}  // namespace

std::string frame(std::string_view nonce, std::string_view text, const std::vector<std::string>& runs) {
  std::string out(nonce);
  put_u32(out, static_cast<std::uint32_t>(text.size()));
  out += text;
  for (const std::string& r : runs) {
    put_u32(out, static_cast<std::uint32_t>(r.size()));
    out += r;
  }
  return out;
}

quor::Result<FramedCall> split_framed(std::string_view framed) {
  const auto broken = [] { return quor::err("the call's body is not a framed body"); };
  // The shortest framed body is a nonce and the length of an empty text.
  if (framed.size() < kNonce + 4) return broken();
  FramedCall call;
  call.placeholder = kMarkPrefix + std::string(framed.substr(0, kNonce)) + ":";
  std::size_t at = kNonce;
  std::uint32_t text_len = 0;
  if (!get_u32(framed, at, text_len) || framed.size() - at < text_len) return broken();
  call.text.assign(framed.substr(at, text_len));
  at += text_len;
  // The runs must end exactly at the body's end: one to three stray bytes fail as a cut-off
  // length. An empty run still advances `at` by four, so the loop ends.
  while (at < framed.size()) {
    std::uint32_t len = 0;
    if (!get_u32(framed, at, len) || framed.size() - at < len) return broken();
    call.runs.emplace_back(framed.substr(at, len));
    at += len;
  }
  return call;
}

// Walks the body as split_framed does, but keeps views into `framed` instead of copies, since the
// runs are needed only until they are written out as text.
quor::Result<std::string> unframe_arguments(std::string_view framed) {
  const auto broken = [] { return quor::err("the call's body is not a framed body"); };
  if (framed.size() < kNonce + 4) return broken();
  const std::string_view nonce = framed.substr(0, kNonce);
  std::size_t at = kNonce;
  std::uint32_t text_len = 0;
  if (!get_u32(framed, at, text_len) || framed.size() - at < text_len) return broken();
  const std::string_view text = framed.substr(at, text_len);
  at += text_len;
  std::vector<std::string_view> runs;
  std::size_t run_bytes = 0;
  while (at < framed.size()) {
    std::uint32_t len = 0;
    if (!get_u32(framed, at, len) || framed.size() - at < len) return broken();
    runs.push_back(framed.substr(at, len));
    run_bytes += len;
    at += len;
  }
  const std::string mark = std::string(kMarkPrefix) + std::string(nonce) + ":";
  std::string out;
  // Large texts are left to the byte-array writer, which reserves them on huge pages: first touching
  // tens of megabytes page by page costs more than writing them.
  if (run_bytes < (std::size_t{1} << 20)) out.reserve(text.size() + run_bytes * 4 + 2 * runs.size());
  // Each run may be named once. Otherwise a short text repeating one placeholder could multiply a
  // large run in the output. A run that is never named is dropped without an error.
  std::vector<bool> used(runs.size(), false);
  std::size_t from = 0;
  for (std::size_t hit = text.find(mark); hit != std::string_view::npos; hit = text.find(mark, from)) {
    std::size_t p = hit + mark.size();
    std::size_t index = 0;
    // At most nine digits are read, so `index` cannot overflow. A tenth digit is then found where
    // the closing quotation mark must stand, and the call is refused.
    const std::size_t digits = p;
    while (p < text.size() && text[p] >= '0' && text[p] <= '9' && p - digits < 9) index = index * 10 + (text[p++] - '0');
    if (p == digits || p >= text.size() || text[p] != '"' || index >= runs.size() || used[index])
      return quor::err("the call's body names a byte run it does not carry");
    used[index] = true;
    out.append(text.substr(from, hit - from));
    quor::app::append_byte_array(runs[index], out);
    // Continues after the closing quotation mark, so the whole JSON string, quotation marks
    // included, gives way to the array.
    from = p + 1;
  }
  out.append(text.substr(from));
  return out;
}

std::optional<std::string> frame_answer(std::string_view json, std::string_view nonce) {
  std::string text;
  std::vector<std::string> runs;
  std::size_t copied = 0;
  // Tracks whether `i` is inside a JSON string, where a '[' is only text and must not be taken for
  // an array.
  bool in_string = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (in_string) {
      // Skips the escaped character, so the quotation mark in \" does not end the string.
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
      continue;
    }
    // Too short to hold a run: kByteRunMin one-digit elements and their commas.
    if (c != '[' || json.size() - i < 2 * kByteRunMin) continue;
    auto scan = quor::app::scan_byte_array(json, i);
    // A rejected array is not skipped as a whole: the scan goes on with the next character, so
    // long byte arrays inside an outer list are still found.
    if (!scan || scan->bytes.size() < kByteRunMin) continue;
    text.append(json.substr(copied, i - copied));
    text += std::string(kMarkPrefix) + std::string(nonce) + ":" + std::to_string(runs.size()) + "\"";
    runs.push_back(std::move(scan->bytes));
    copied = scan->end;
    // `end` lies just past the ']', and the loop's own increment brings `i` there.
    i = scan->end - 1;
  }
  // Nothing was taken out, so framing would gain nothing and the caller keeps its plain JSON.
  if (runs.empty()) return std::nullopt;
  text.append(json.substr(copied));
  return frame(nonce, text, runs);
}

}  // namespace quor::shell
