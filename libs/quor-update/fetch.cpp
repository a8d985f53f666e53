// The updater's network side on libcurl (the system's certificate store, the environment's proxies) and
// the install step. Redirects are followed by hand, each hop checked by the address rule, so https never
// leads to plain http or anywhere else the rule refuses.
#include <curl/curl.h>

#include <mutex>

#include "quor/container/replace.h"
#include "quor/update/update.h"

namespace quor::update {

namespace {

constexpr int kMaxRedirects = 5;
constexpr std::uint64_t kMaxManifestBytes = 1 << 20;
// Progress goes to the page; one event per network chunk (16 KiB) would flood it.
constexpr std::uint64_t kProgressStep = 1 << 20;
constexpr long kConnectTimeoutSeconds = 30;
// A transfer that moves less than one byte a second for this long has stalled.
constexpr long kStallSeconds = 60;

std::string size_text(std::uint64_t bytes) {
  constexpr std::uint64_t kMb = std::uint64_t{1} << 20;
  if (bytes >= kMb && bytes % kMb == 0) return std::to_string(bytes / kMb) + " MB";
  return std::to_string(bytes) + " bytes";
}

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
  CURL* curl = nullptr;
  std::string body;
  std::uint64_t limit = 0;
  // What is fetched, as the message of one past the limit names it.
  std::string what;
  bool too_large = false;
  // For the package only.
  const OnEvent* on_event = nullptr;
  bool started = false;
  std::uint64_t unreported = 0;
};

long status_of(CURL* c) {
  long code = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
  return code;
}

size_t on_data(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  const long code = status_of(t.curl);
  if (code >= 300 && code < 400) return n;  // a redirect's own body is nobody's
  if (t.on_event && code == 200 && !t.started) {
    t.started = true;
    curl_off_t total = -1;
    curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
    if (total > 0 && static_cast<std::uint64_t>(total) > t.limit) {
      t.too_large = true;
      return 0;
    }
    if (total > 0) t.body.reserve(static_cast<std::size_t>(total));
    (*t.on_event)({DownloadEvent::Kind::Started, total > 0 ? static_cast<std::uint64_t>(total) : 0});
  }
  if (t.body.size() + n > t.limit) {
    t.too_large = true;
    return 0;
  }
  t.body.append(data, n);
  if (t.on_event && t.started) {
    t.unreported += n;
    if (t.unreported >= kProgressStep) {
      (*t.on_event)({DownloadEvent::Kind::Progress, t.unreported});
      t.unreported = 0;
    }
  }
  return n;
}

// GET `url` and every allowed redirect after it; the final answer's status and body.
quor::Result<long> get(std::string url, bool loopback_http, Transfer& t) {
  global_init();
  const std::string host = host_of(url);
  for (int hop = 0;; ++hop) {
    if (!address_allowed(url, loopback_http)) return quor::err("the updater does not fetch " + url);
    CURL* c = curl_easy_init();
    if (!c) return quor::err("the network library did not start");
    t.curl = c;
    t.body.clear();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, loopback_http ? "http,https" : "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // The tests' loopback server is this machine's: no proxy of the environment stands between.
    if (loopback_http) curl_easy_setopt(c, CURLOPT_NOPROXY, "127.0.0.1,::1");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Quorvine-updater");
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    const CURLcode rc = curl_easy_perform(c);
    const long code = status_of(c);
    char* location = nullptr;
    curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
    const std::string next = location ? location : "";
    curl_easy_cleanup(c);
    t.curl = nullptr;
    if (t.too_large) return quor::err(t.what + " is larger than " + size_text(t.limit));
    if (rc != CURLE_OK) return quor::err("Could not reach " + host + ": " + curl_easy_strerror(rc));
    if (code >= 300 && code < 400 && !next.empty()) {
      if (hop >= kMaxRedirects) return quor::err("the update server redirects too often");
      url = next;
      continue;
    }
    return code;
  }
}

}  // namespace

quor::Result<std::optional<Release>> check(const Settings& settings) {
  Transfer t;
  t.limit = kMaxManifestBytes;
  t.what = "the update server's answer";
  auto code = get(settings.endpoint, settings.loopback_http, t);
  if (!code) return quor::err(code.error());
  if (*code == 204) return std::optional<Release>{};
  if (*code != 200) return quor::err("the update server answered " + std::to_string(*code));
  return read_manifest(t.body, settings.running_version);
}

quor::Result<std::string> download(const std::string& url, bool loopback_http, const OnEvent& on_event) {
  Transfer t;
  t.limit = kMaxPackageBytes;
  t.what = "the download";
  t.on_event = &on_event;
  auto code = get(url, loopback_http, t);
  if (!code) return quor::err(code.error());
  if (*code != 200) return quor::err("the download answered " + std::to_string(*code));
  if (!t.started) on_event({DownloadEvent::Kind::Started, 0});
  if (t.unreported) on_event({DownloadEvent::Kind::Progress, t.unreported});
  on_event({DownloadEvent::Kind::Finished, 0});
  return std::move(t.body);
}

quor::Status check_package(const Settings& settings, const Release& release, std::string_view bytes) {
  if (!is_newer(release.version, settings.running_version))
    return quor::err(release.version + " is not newer than " + settings.running_version);
  auto key = read_public_key(settings.public_key);
  if (!key) return quor::err(key.error());
  auto sig = read_signature(release.signature);
  if (!sig) return quor::err(sig.error());
  if (auto ok = verify(*key, *sig, bytes); !ok) return ok;
  // A validly signed older package offered under a new number must not install.
  if (!comment_names_version(sig->trusted_comment, release.version))
    return quor::err("the signed package is not version " + release.version);
  return {};
}

quor::Status install_file(const std::string& target, std::string_view bytes) {
  return quor::container::replace_atomically_like(
      target, target, [&](quor::container::TempFile& f) -> quor::Status {
        if (auto w = f.write_all(bytes); !w) return quor::err("cannot write " + target + ": " + w.error());
        return {};
      });
}

quor::Status download_and_install(const Settings& settings, const Release& release, const std::string& target,
                                  const OnEvent& on_event) {
  auto bytes = download(release.url, settings.loopback_http, on_event);
  if (!bytes) return quor::err(bytes.error());
  if (auto ok = check_package(settings, release, *bytes); !ok) return ok;
  return install_file(target, *bytes);
}

}  // namespace quor::update
