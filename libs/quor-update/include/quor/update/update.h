// The self-updater: our release manifest read from the update endpoint, the package fetched over https,
// its minisign signature checked with libsodium against the configured key, and the running program's file
// replaced atomically beside itself. Nothing is written before the signature and its trusted comment pass.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "quor/base/result.h"

namespace quor::update {

// ---- versions ----

struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre;  // the pre-release part without its "-"; build metadata is dropped
};

// A semantic version "X.Y.Z" with an optional "-pre" and "+build" (no leading zeros, no "v"), or none.
std::optional<Version> parse_version(std::string_view text);

// Semantic-version precedence: a pre-release sorts below its release, build metadata is ignored.
int compare(const Version& a, const Version& b);

// Whether `offered` is a semantic version above `running`. Anything that is not a version is no update.
bool is_newer(std::string_view offered, std::string_view running);

// ---- addresses ----

// Whether the updater may fetch `url`: an https address with a host, or, only when `loopback_http`
// (the --automation override), plain http to the literal loopback hosts 127.0.0.1 and [::1].
bool address_allowed(std::string_view url, bool loopback_http);

// The host of an address ("updates.example.com"), or empty when it has none.
std::string host_of(std::string_view url);

// The endpoint with {{target}}, {{arch}} and {{current_version}} filled in.
std::string fill_endpoint(std::string_view pattern, std::string_view target, std::string_view arch,
                          std::string_view current_version);

// ---- the release manifest ----

// What the update server answers for a newer version: {"version": "0.8.2", "url": "https://…",
// "signature": "<the .minisig file's text>", "notes": "…" (optional)}.
struct Release {
  std::string version;
  std::string url;
  std::string signature;
  std::string notes;
};

// None when the manifest offers nothing newer than `running` (an older, equal or unreadable version);
// an error when it is not our manifest.
quor::Result<std::optional<Release>> read_manifest(std::string_view body, std::string_view running);

// ---- minisign ----

struct PublicKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> key{};
};

struct Signature {
  bool prehashed = false;  // "ED": the signature is over the BLAKE2b-512 of the file
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 64> signature{};
  std::string trusted_comment;
  std::array<unsigned char, 64> global_signature{};
};

// A minisign public key: the key file's text (an untrusted comment line, then the key line) or the key
// line alone.
quor::Result<PublicKey> read_public_key(std::string_view text);
// The Base64 of a key file, as the configuration holds it.
quor::Result<PublicKey> read_public_key_base64(std::string_view text);

// A .minisig file: untrusted comment, signature line, "trusted comment: …", global signature line.
quor::Result<Signature> read_signature(std::string_view text);

// Checks the key id, the signature over the file (or its BLAKE2b-512 when prehashed) and the global
// signature over the signature and the trusted comment.
quor::Status verify(const PublicKey& key, const Signature& sig, std::string_view file);

// Whether the trusted comment names `version` as a whole word: not inside a longer version or name
// ("0.8.2" is not named by "0.8.20", "10.8.2" or "0.8.2-rc1").
bool comment_names_version(std::string_view comment, std::string_view version);

// ---- fetching and installing ----

struct Settings {
  std::string endpoint;       // already filled in
  std::string public_key;     // key file text or key line
  std::string running_version;
  bool loopback_http = false;  // only with --automation
};

// The download's events in order: Started (total bytes, 0 when unknown), Progress (bytes since the last
// one), Finished.
struct DownloadEvent {
  enum class Kind { Started, Progress, Finished } kind;
  std::uint64_t length = 0;
};
using OnEvent = std::function<void(const DownloadEvent&)>;

// The largest package accepted: it is held in memory until its signature has been checked.
inline constexpr std::uint64_t kMaxPackageBytes = std::uint64_t{1} << 30;

// Asks the endpoint; none when the program is current (204, or a manifest offering nothing newer).
// "Could not reach {host}: {reason}" and the like when the server cannot be asked; an error that begins
// "the update server" when it answered something that cannot be used ("the update server's answer is
// larger than 1 MB").
quor::Result<std::optional<Release>> check(const Settings& settings);

// Downloads the package, checks its signature and trusted comment, then replaces `target` with it
// atomically, keeping the target's permissions. "That update could not be installed." prefixes nothing:
// the messages say what failed ("the package's signature does not match", "the signed package is not
// version 0.8.2", …); the target is untouched whenever an error is answered.
quor::Status download_and_install(const Settings& settings, const Release& release, const std::string& target,
                                  const OnEvent& on_event);

// The pieces of download_and_install, for the benchmark and the tests.
quor::Result<std::string> download(const std::string& url, bool loopback_http, const OnEvent& on_event);
quor::Status check_package(const Settings& settings, const Release& release, std::string_view bytes);
quor::Status install_file(const std::string& target, std::string_view bytes);

}  // namespace quor::update
