// The updater's pure rules: semantic versions, the addresses it may fetch, the endpoint's placeholders and
// the release manifest.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <vector>

#include "quor/update/update.h"

namespace quor::update {

namespace {

// Decides, without network or file access, whether an offered release is newer and whether an
// address may be fetched. A manifest goes through read_manifest(), which parses the JSON and asks
// is_newer(); that parses both versions strictly and compares them only if both are valid.
// Addresses are cut into authority, host and port by small helpers, and address_allowed() accepts
// only forms it recognises in full. The functions keep no state; the string views their helpers
// pass around point into the caller's text.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; }

// A numeric field without a leading zero that fits 64 bits.
std::optional<std::uint64_t> number(std::string_view s) {
  // Eighteen digits stay below 10^18, so the sum in the loop cannot overflow 64 bits; longer
  // fields are refused even where the value would fit.
  if (s.empty() || s.size() > 18 || !std::all_of(s.begin(), s.end(), is_digit)) return std::nullopt;
  // "0" is a valid field, "01" is not.
  if (s.size() > 1 && s[0] == '0') return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) v = v * 10 + static_cast<std::uint64_t>(c - '0');
  return v;
}

// Empty pieces are kept and there is always at least one: "1..2" gives "1", "" and "2", and empty
// text gives one empty piece. The validity checks rely on this to refuse doubled or trailing dots.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = s.find(sep, start);
    out.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

bool identifiers_valid(std::string_view s, bool numeric_rule) {
  for (std::string_view id : split(s, '.')) {
    if (id.empty() || !std::all_of(id.begin(), id.end(), is_ident_char)) return false;
    // The leading-zero rule holds for pre-releases but not for build metadata: "rc.01" is refused
    // after "-" and accepted after "+".
    if (numeric_rule && std::all_of(id.begin(), id.end(), is_digit) && id.size() > 1 && id[0] == '0') return false;
  }
  return true;
}

// Only `s` is lowered, so `prefix` must be given in lower case.
bool starts_with_ci(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

// The authority of an address after its scheme, or none when the scheme is not one of ours.
std::optional<std::string_view> authority(std::string_view url, std::string_view scheme) {
  if (!starts_with_ci(url, scheme)) return std::nullopt;
  std::string_view rest = url.substr(scheme.size());
  return rest.substr(0, rest.find_first_of("/?#"));
}

std::string_view host_part(std::string_view auth) {
  if (const auto at = auth.rfind('@'); at != std::string_view::npos) auth = auth.substr(at + 1);
  // An IPv6 host contains colons, so it is cut at its bracket instead: "[::1]:8080" gives "[::1]",
  // brackets included. Without a closing bracket the host is empty, which address_allowed()
  // refuses.
  if (!auth.empty() && auth[0] == '[') {
    const auto close = auth.find(']');
    return close == std::string_view::npos ? std::string_view{} : auth.substr(0, close + 1);
  }
  return auth.substr(0, auth.find(':'));
}

// What follows the host at the start of an authority without credentials: nothing, or ":" and a port's digits.
bool port_part_valid(std::string_view auth, std::string_view host) {
  // `host` must be the very start of `auth`, which is why address_allowed() refuses "@" before
  // calling this.
  std::string_view rest = auth.substr(host.size());
  if (rest.empty()) return true;
  // Catches text glued to a bracketed host, such as "[::1]x".
  if (rest[0] != ':') return false;
  rest.remove_prefix(1);
  return rest.size() <= 5 && std::all_of(rest.begin(), rest.end(), is_digit);
}

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  // The search goes on behind the inserted text, so the loop ends even when `to` contains `from`.
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
  std::string_view core = text;
  std::string_view pre, build;
  // The flags tell an absent part from an empty one: "1.2.3" is valid, while "1.2.3-" and "1.2.3+"
  // are not.
  bool has_pre = false, has_build = false;
  // The build part must come off first because it may contain "-": in "1.2.3+a-b" there is no
  // pre-release. "1.0.0-rc.1+5" splits into "1.0.0", "rc.1" and "5".
  if (const auto plus = core.find('+'); plus != std::string_view::npos) {
    build = core.substr(plus + 1);
    core = core.substr(0, plus);
    has_build = true;
  }
  // The first dash is the separator; later ones belong to the pre-release, so "1.2.3-rc-1" has
  // "rc-1".
  if (const auto dash = core.find('-'); dash != std::string_view::npos) {
    pre = core.substr(dash + 1);
    core = core.substr(0, dash);
    has_pre = true;
  }
  const auto fields = split(core, '.');
  if (fields.size() != 3) return std::nullopt;
  Version v;
  const auto a = number(fields[0]), b = number(fields[1]), c = number(fields[2]);
  if (!a || !b || !c) return std::nullopt;
  if (has_pre && !identifiers_valid(pre, true)) return std::nullopt;
  if (has_build && !identifiers_valid(build, false)) return std::nullopt;
  v.major = *a;
  v.minor = *b;
  v.patch = *c;
  v.pre = std::string(pre);
  return v;
}

int compare(const Version& a, const Version& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  if (a.pre == b.pre) return 0;
  // The side without a pre-release is the finished release and ranks higher: 1.0.0 is above
  // 1.0.0-rc.1.
  if (a.pre.empty()) return 1;
  if (b.pre.empty()) return -1;
  const auto x = split(a.pre, '.'), y = split(b.pre, '.');
  for (std::size_t i = 0; i < std::min(x.size(), y.size()); ++i) {
    const bool xn = std::all_of(x[i].begin(), x[i].end(), is_digit);
    const bool yn = std::all_of(y[i].begin(), y[i].end(), is_digit);
    if (xn && yn) {
      // With leading zeros ruled out by parse_version(), the longer number is the larger and equal
      // lengths compare as text. "rc.9" is thus below "rc.10", and numbers too long for 64 bits
      // still compare correctly.
      if (x[i].size() != y[i].size()) return x[i].size() < y[i].size() ? -1 : 1;
      if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    } else if (xn != yn) {
      // A numeric identifier ranks below one with letters or dashes: "1" is below "alpha".
      return xn ? -1 : 1;
    } else if (x[i] != y[i]) {
      return x[i] < y[i] ? -1 : 1;
    }
  }
  // All shared identifiers are equal here, so the longer list wins: "rc" is below "rc.1".
  if (x.size() == y.size()) return 0;
  return x.size() < y.size() ? -1 : 1;
}

bool is_newer(std::string_view offered, std::string_view running) {
  // If the running version does not parse, nothing counts as newer and no update is offered.
  const auto o = parse_version(offered), r = parse_version(running);
  return o && r && compare(*o, *r) > 0;
}

bool address_allowed(std::string_view url, bool loopback_http) {
  // Refuses spaces and control characters. The cast matters where char is signed: bytes from 0x80
  // up would be negative and would fail the comparison.
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
  // Credentials in an address are never ours to send, and they hide which host is meant.
  if (const auto auth = authority(url, "https://")) {
    if (auth->find('@') != std::string_view::npos) return false;
    const std::string_view host = host_part(*auth);
    // The brackets stay part of the host, so an empty IPv6 host arrives as "[]" and needs its own
    // test.
    return !host.empty() && host != "[]" && port_part_valid(*auth, host);
  }
  if (!loopback_http) return false;
  const auto auth = authority(url, "http://");
  if (!auth || auth->find('@') != std::string_view::npos) return false;
  const std::string_view host = host_part(*auth);
  // The whole host is compared, so "127.0.0.1.example.com" and "localhost" are both refused.
  return (host == "127.0.0.1" || host == "[::1]") && port_part_valid(*auth, host);
}

std::string host_of(std::string_view url) {
  const auto sep = url.find("://");
  if (sep == std::string_view::npos) return {};
  std::string_view rest = url.substr(sep + 3);
  return std::string(host_part(rest.substr(0, rest.find_first_of("/?#"))));
}

std::string fill_endpoint(std::string_view pattern, std::string_view target, std::string_view arch,
                          std::string_view current_version) {
  std::string s(pattern);
  replace_all(s, "{{target}}", target);
  replace_all(s, "{{arch}}", arch);
  replace_all(s, "{{current_version}}", current_version);
  return s;
}

quor::Result<std::optional<Release>> read_manifest(std::string_view body, std::string_view running) {
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(body.begin(), body.end());
  } catch (const std::exception&) {
    return quor::err("the update server's answer is not JSON");
  }
  if (!j.is_object() || !j.contains("version") || !j["version"].is_string())
    return quor::err("the update server's answer names no version");
  Release r;
  r.version = j["version"].get<std::string>();
  // Decided before the other fields are looked at, so a manifest with nothing newer is no error
  // even if it lacks a url or signature.
  if (!is_newer(r.version, running)) return std::optional<Release>{};
  for (const char* key : {"url", "signature"})
    if (!j.contains(key) || !j[key].is_string() || j[key].get<std::string>().empty())
      return quor::err(std::string("the update server's answer has no ") + key);
  r.url = j["url"].get<std::string>();
  r.signature = j["signature"].get<std::string>();
  // Notes are optional: a missing or non-string value leaves them empty and the release still
  // stands.
  if (j.contains("notes") && j["notes"].is_string()) r.notes = j["notes"].get<std::string>();
  return std::optional<Release>{std::move(r)};
}

}  // namespace quor::update
