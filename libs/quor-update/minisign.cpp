// minisign keys and signatures, checked with libsodium: Ed25519 over the file ("Ed") or over its
// BLAKE2b-512 ("ED"), and the global signature over the signature and the trusted comment, which is what
// makes the comment trustworthy.
#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "quor/update/update.h"

namespace quor::update {

namespace {

// Turns the text of minisign keys and signatures into fixed-size binary fields and checks a file
// against them. Both readers split the text into lines, decode Base64 strictly and compare exact
// lengths before copying any field, so verify() receives complete arrays. verify() then checks the
// key id, the file's signature and the signature over the trusted comment, in that order. The
// comment's content is a separate question for comment_names_version(), whose answer means
// something only after verify() has succeeded.
constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

bool sodium_ready() {
  // sodium_init answers 0 the first time, 1 when already initialised and -1 on failure, hence the
  // comparison. The static runs it once, so a failure is remembered and not retried.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// The views point into `text`, which must outlive them. Empty lines in the middle are kept, so
// positions stay true, but a final newline adds no entry: "a\r\nb\n" gives "a" and "b".
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

std::optional<std::string> base64(std::string_view text) {
  if (!sodium_ready()) return std::nullopt;
  // Base64 decodes to fewer bytes than it has characters, so the text's own size is room enough;
  // resize() then trims to the real length.
  std::string out(text.size(), '\0');
  std::size_t len = 0;
  const char* end = nullptr;
  // When given an end pointer, libsodium reports success even if it stopped at a foreign
  // character. Comparing `end` with the end of the text is what refuses trailing garbage, a space
  // included.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

// Reads N bytes without looking at the size of `from`; callers check the decoded length first.
template <std::size_t N>
void copy_into(std::array<unsigned char, N>& to, std::string_view from) {
  std::copy(from.begin(), from.begin() + N, to.begin());
}

}  // namespace

quor::Result<PublicKey> read_public_key(std::string_view text) {
  for (std::string_view line : lines(text)) {
    // The first line that is neither empty nor an untrusted comment decides the result; lines
    // after it are not read.
    if (line.empty() || line.starts_with(kUntrusted)) continue;
    const auto raw = base64(line);
    // 42 bytes are the 2-byte algorithm, the 8-byte key id and the 32-byte key, which gives the
    // offsets 2 and 10 below.
    if (!raw || raw->size() != 42 || raw->substr(0, 2) != "Ed") return quor::err("the update key is not a minisign public key");
    PublicKey k;
    copy_into(k.key_id, std::string_view(*raw).substr(2, 8));
    copy_into(k.key, std::string_view(*raw).substr(10, 32));
    return k;
  }
  return quor::err("the update key is empty");
}

quor::Result<PublicKey> read_public_key_base64(std::string_view text) {
  // Two layers: this decodes the whole file, whose key line is Base64 again and is decoded by
  // read_public_key().
  const auto file = base64(text);
  if (!file) return quor::err("the update key is not Base64");
  return read_public_key(*file);
}

quor::Result<Signature> read_signature(std::string_view text) {
  const auto l = lines(text);
  if (l.size() < 4 || !l[0].starts_with(kUntrusted) || !l[2].starts_with(kTrusted))
    return quor::err("the package's signature is not a minisign signature");
  const auto sig = base64(l[1]);
  const auto global = base64(l[3]);
  // 74 bytes are the algorithm (2), key id (8) and signature (64); the global signature stands
  // alone with 64.
  if (!sig || sig->size() != 74 || !global || global->size() != 64)
    return quor::err("the package's signature is not a minisign signature");
  Signature s;
  const std::string_view alg = std::string_view(*sig).substr(0, 2);
  if (alg == "ED") {
    s.prehashed = true;
  } else if (alg != "Ed") {
    return quor::err("the package's signature uses an algorithm this program does not know");
  }
  copy_into(s.key_id, std::string_view(*sig).substr(2, 8));
  copy_into(s.signature, std::string_view(*sig).substr(10, 64));
  // Stored without its prefix and line ending, because the global signature covers exactly these
  // remaining bytes.
  s.trusted_comment = std::string(l[2].substr(kTrusted.size()));
  copy_into(s.global_signature, *global);
  return s;
}

quor::Status verify(const PublicKey& key, const Signature& sig, std::string_view file) {
  if (!sodium_ready()) return quor::err("the signature cannot be checked: libsodium did not start");
  // Checked first so that a different key gets its own message instead of a plain mismatch.
  if (key.key_id != sig.key_id) return quor::err("the package was signed with another key");
  const auto* data = reinterpret_cast<const unsigned char*>(file.data());
  int bad;
  if (sig.prehashed) {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, data, file.size(), nullptr, 0);
    bad = crypto_sign_verify_detached(sig.signature.data(), digest, sizeof digest, key.key.data());
  } else {
    bad = crypto_sign_verify_detached(sig.signature.data(), data, file.size(), key.key.data());
  }
  if (bad) return quor::err("the package's signature does not match");
  // The signed message is the 64 raw signature bytes followed directly by the comment: with
  // "version 0.8.2" that is 64 + 13 = 77 bytes. This ties the comment to this one signature.
  std::string global(sig.signature.begin(), sig.signature.end());
  global += sig.trusted_comment;
  if (crypto_sign_verify_detached(sig.global_signature.data(), reinterpret_cast<const unsigned char*>(global.data()),
                                  global.size(), key.key.data()))
    return quor::err("the package's trusted comment is not signed");
  return {};
}

bool comment_names_version(std::string_view comment, std::string_view version) {
  // An empty string is found in any text, even an empty comment, so it must be refused before the
  // search.
  if (version.empty()) return false;
  // Characters that continue a version or a name: a match next to one is part of something longer.
  auto joins = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+'; };
  // A rejected match does not end the search. In "0.8.20 0.8.2" the match for "0.8.2" at 0 is
  // followed by "0" and fails, and the one at 7 ends the comment and counts.
  for (std::size_t at = comment.find(version); at != std::string_view::npos; at = comment.find(version, at + 1)) {
    const bool open = at == 0 || !joins(comment[at - 1]);
    const std::size_t end = at + version.size();
    const bool close = end == comment.size() || !joins(comment[end]);
    if (open && close) return true;
  }
  return false;
}

}  // namespace quor::update
