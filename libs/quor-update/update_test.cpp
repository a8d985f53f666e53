// The updater's rules as tables, minisign signatures made at test time by the minisign program, and the
// download against a small HTTP server on 127.0.0.1.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "quor/update/update.h"

namespace quor::update {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a minisign run that produced nothing
// shows up as empty text in the test that follows. Binary mode keeps the package bytes exact for
// comparison.
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces the whole file. The stream closes when the function returns, so the bytes are out of
// its buffer before a later command reads the file.
void write_all(const fs::path& p, std::string_view data) {
  std::ofstream out(p, std::ios::binary);
  out << data;
}

// Makes the text one shell word, so that a trusted comment such as "vine 0.8.2" stays a single
// argument. The text must not hold a single quote itself, as that would end the word early.
std::string quoted(const std::string& s) { return "'" + s + "'"; }

// A folder with minisign key pairs and signed files, removed at the end.
class Keys {
 public:
  // The process id keeps test programs that run side by side apart; `name` keeps apart two objects
  // alive in the same test. Two with the same name would share a folder, and the first one
  // destroyed would remove it for both.
  explicit Keys(const std::string& name = "keys")
      : dir_(fs::temp_directory_path() / ("quor-update-test-" + std::to_string(::getpid()) + "-" + name)) {
    fs::create_directories(dir_);
  }
  ~Keys() { fs::remove_all(dir_); }
  const fs::path& dir() const { return dir_; }

  // The public key file's text of a new pair named `name`.
  std::string make(const std::string& name) {
    // -W makes a key without a password, so neither this command nor the later signing has to ask
    // for one; -f replaces an existing pair of that name.
    const std::string cmd = "minisign -G -f -W -p " + quoted((dir_ / (name + ".pub")).string()) + " -s " +
                            quoted((dir_ / (name + ".key")).string()) + " >/dev/null 2>&1";
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a string. After a failure the function goes on and returns whatever
    // the file holds.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "minisign -G";
    return read_all(dir_ / (name + ".pub"));
  }

  // The .minisig text of `data` signed by the pair `name` with that trusted comment.
  std::string sign(const std::string& name, std::string_view data, const std::string& comment, bool legacy = false) {
    // Every call reuses this one file name. Earlier signatures are not disturbed, since callers
    // hold them as text and not as paths.
    const fs::path file = dir_ / "package";
    write_all(file, data);
    // Without this a failed run could hand back the signature of the call before, and the test
    // would go on with the wrong one.
    fs::remove(dir_ / "package.minisig");
    // Input comes from /dev/null so that a prompt ends at once instead of hanging the test.
    // `legacy` adds -l, which signs the data itself rather than its hash.
    const std::string cmd = std::string("minisign -S") + (legacy ? " -l" : "") + " -s " +
                            quoted((dir_ / (name + ".key")).string()) + " -t " + quoted(comment) + " -m " +
                            quoted(file.string()) + " </dev/null >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "minisign -S";
    return read_all(dir_ / "package.minisig");
  }

 private:
  fs::path dir_;
};

// Answers each request by its path from a fixed table; a path not in it gets 404.
class Server {
 public:
  struct Reply {
    int status = 200;
    std::string headers;  // extra header lines, each ending "\r\n"
    std::string body;
  };

  // The socket is already listening when the constructor returns, so url() can be used at once: a
  // connection made before the thread reaches accept waits in the backlog.
  explicit Server(std::map<std::string, Reply> routes) : routes_(std::move(routes)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero here, which lets the system pick a free one; getsockname below reads
    // back which it was.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 8);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~Server() {
    // Set before the shutdown, so the loop ends in either state: a thread blocked in accept is
    // woken with an error on Linux, and one busy with a reply sees the flag afterwards. The join
    // comes last because the thread uses the members.
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int requests() const { return requests_; }

 private:
  // Serves one connection at a time and one request per connection, which the "Connection: close"
  // header tells the client. A client that follows a redirect to this server therefore connects
  // again.
  void serve() {
    while (!stop_) {
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::string req;
      char buf[4096];
      // The request head may arrive in several pieces, so it is gathered up to the blank line. If
      // the client stops early, what came is still counted and answered.
      while (req.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        req.append(buf, static_cast<std::size_t>(n));
      }
      // Counted before the reply goes out, so a client that has its answer can rely on requests()
      // including it. Paths that get 404 count too.
      ++requests_;
      // For "GET /pkg HTTP/1.1" the spaces are at 3 and 8, so the path is the 4 characters from
      // position 4. A request without a space gives an empty path.
      const auto sp1 = req.find(' '), sp2 = req.find(' ', sp1 + 1);
      const std::string path = sp1 == std::string::npos ? "" : req.substr(sp1 + 1, sp2 - sp1 - 1);
      const auto it = routes_.find(path);
      const Reply r = it == routes_.end() ? Reply{404, "", ""} : it->second;
      std::string out = "HTTP/1.1 " + std::to_string(r.status) + " X\r\nConnection: close\r\n" + r.headers;
      // A 204 reply has no body and must not carry a length. The others state it even when it is
      // 0, as for the redirects.
      if (r.status != 204) out += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
      out += "\r\n" + r.body;
      // send may take only part of a large body such as the 3 MB package, so the loop continues
      // from the first unsent byte.
      for (std::size_t at = 0; at < out.size();) {
        // MSG_NOSIGNAL turns a client that hung up early into an error return; otherwise SIGPIPE
        // would end the whole test program.
        const ssize_t n = ::send(c, out.data() + at, out.size() - at, MSG_NOSIGNAL);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
      ::close(c);
    }
  }
  // Not changed after the constructor, so the serving thread reads it without a lock.
  std::map<std::string, Reply> routes_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;
};

TEST(Versions, OnlyASemanticVersionAboveTheRunningOneIsAnUpdate) {
  struct Case {
    const char* offered;
    const char* running;
    bool newer;
  };
  // The malformed offers must give false, not an error. The one with twenty nines is past the
  // largest 64-bit number, 18446744073709551615, so it also shows that a too large part is refused
  // rather than wrapped. In rc.10 over rc.9 the parts compare as 10 and 9; as text "10" would sort
  // first.
  const Case cases[] = {
      {"0.8.2", "0.8.1", true},
      {"0.9.0", "0.8.1", true},
      {"1.0.0", "0.8.1", true},
      {"0.8.10", "0.8.9", true},  // numbers, not text
      {"0.8.1", "0.8.1", false},
      {"0.8.0", "0.8.1", false},
      {"0.7.99", "0.8.1", false},
      {"0.8.2-beta.1", "0.8.1", true},
      {"0.8.1-rc.1", "0.8.1", false},  // a pre-release sorts below its release
      {"0.8.2-rc.10", "0.8.2-rc.9", true},
      {"0.8.2-rc.1", "0.8.2-alpha", true},
      {"0.8.2-alpha.1", "0.8.2-alpha", true},
      {"0.8.2+build.7", "0.8.1", true},
      {"0.8.1+build.7", "0.8.1", false},  // build metadata does not order
      {"v0.8.2", "0.8.1", false},
      {"0.8", "0.8.1", false},
      {"0.8.2.1", "0.8.1", false},
      {"00.8.2", "0.8.1", false},
      {"0.8.02", "0.8.1", false},
      {"0.8.2-", "0.8.1", false},
      {"0.8.2-01", "0.8.1", false},
      {" 0.8.2", "0.8.1", false},
      {"", "0.8.1", false},
      {"99999999999999999999.0.0", "0.8.1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_newer(c.offered, c.running), c.newer) << c.offered << " over " << c.running;
}

TEST(Addresses, HttpsOnlyAndLoopbackHttpOnlyForTheTestOverride) {
  struct Case {
    const char* url;
    bool production, automation;
  };
  const Case cases[] = {
      {"https://quorstudio.com/updates/vine/linux/x86_64/0.8.1", true, true},
      {"HTTPS://quorstudio.com/x", true, true},
      {"https://quorstudio.com:8443/x", true, true},
      {"https://", false, false},
      {"https://:443/x", false, false},
      {"https://user:pw@quorstudio.com/x", false, false},
      {"https://quorstudio.com:port/x", false, false},
      {"https://quor studio.com/x", false, false},
      {"http://quorstudio.com/x", false, false},
      {"http://127.0.0.1:8080/x", false, true},
      {"http://127.0.0.1/x", false, true},
      {"http://[::1]:8080/x", false, true},
      {"http://localhost:8080/x", false, false},
      {"http://127.0.0.1.example.com/x", false, false},
      {"http://127.0.0.1@example.com/x", false, false},
      {"http://127.0.0.2/x", false, false},
      {"ftp://quorstudio.com/x", false, false},
      {"file:///usr/bin/quorvine", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(address_allowed(c.url, false), c.production) << c.url;
    EXPECT_EQ(address_allowed(c.url, true), c.automation) << c.url << " (automation)";
  }
  EXPECT_EQ(host_of("https://quorstudio.com:8443/updates"), "quorstudio.com");
  EXPECT_EQ(fill_endpoint("https://h/updates/vine/{{target}}/{{arch}}/{{current_version}}", "linux", "x86_64", "0.8.1"),
            "https://h/updates/vine/linux/x86_64/0.8.1");
}

TEST(Manifest, OffersOnlyANewerVersionWithItsPackageAndSignature) {
  struct Case {
    const char* body;
    const char* outcome;  // "update", "none", or the start of the error
  };
  // The row with only the version 0.8.1 gives "none" and not a missing url: the version is judged
  // first, and the other fields matter only for a newer one. A signature of the wrong type counts
  // as absent, like an empty one.
  const Case cases[] = {
      {R"({"version":"0.8.2","url":"https://h/p","signature":"s"})", "update"},
      {R"({"version":"0.8.2","url":"https://h/p","signature":"s","notes":"n","extra":1})", "update"},
      {R"({"version":"0.8.1","url":"https://h/p","signature":"s"})", "none"},
      {R"({"version":"0.8.0","url":"https://h/p","signature":"s"})", "none"},
      {R"({"version":"latest","url":"https://h/p","signature":"s"})", "none"},
      {R"({"version":"0.8.1"})", "none"},
      {R"({"version":"0.8.2","signature":"s"})", "the update server's answer has no url"},
      {R"({"version":"0.8.2","url":"https://h/p","signature":""})", "the update server's answer has no signature"},
      {R"({"version":"0.8.2","url":"https://h/p","signature":7})", "the update server's answer has no signature"},
      {R"({"version":802})", "the update server's answer names no version"},
      {R"(["0.8.2"])", "the update server's answer names no version"},
      {"<html>", "the update server's answer is not JSON"},
      {"", "the update server's answer is not JSON"},
  };
  for (const auto& c : cases) {
    const auto r = read_manifest(c.body, "0.8.1");
    // The result has three states: an error, a success holding a release, and a success holding
    // nothing. The comparison below is on the whole text, so a row must give its error in full.
    const std::string got = !r ? r.error() : r.value() ? "update" : "none";
    EXPECT_EQ(got, c.outcome) << c.body;
  }
}

TEST(Signatures, TrustedCommentMustNameTheVersionAsAWholeWord) {
  struct Case {
    const char* comment;
    bool names;
  };
  // A colon, a space and a tab end a word, while digits, dots and hyphens carry it on. "vine
  // 10.8.2" and "vine 0.8.20" both contain the text 0.8.2 and still must not match.
  const Case cases[] = {
      {"vine 0.8.2", true},
      {"0.8.2", true},
      {"version:0.8.2\tfile:quorvine", true},
      {"vine 0.8.20", false},
      {"vine 10.8.2", false},
      {"vine 0.8.2-rc1", false},
      {"vine 0.8.2.1", false},
      {"timestamp:1734300000\tfile:quorvine\thashed", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(comment_names_version(c.comment, "0.8.2"), c.names) << c.comment;
}

TEST(Signatures, OnlyTheConfiguredKeysSignatureOfThatVersionPasses) {
  Keys keys;
  const std::string ours = keys.make("ours");
  (void)keys.make("other");
  const std::string package = "#!/bin/sh\necho new vine\n";
  const Settings settings{"", ours, "0.8.1", false};

  std::string changed_comment = keys.sign("ours", package, "vine 0.8.2");
  // Swaps 10 characters for 10 and leaves the signature lines alone. The row below offers 0.8.3,
  // which the edited comment names, so only the signature over the comment can refuse it.
  changed_comment.replace(changed_comment.find("vine 0.8.2"), 10, "vine 0.8.3");
  struct Case {
    const char* name;
    std::string signature;
    std::string file;
    std::string version;
    const char* error;  // empty: passes
  };
  // Each failing row is meant to break one rule only. The older package, for instance, is
  // correctly signed by our key, but its comment names 0.8.0 while the release claims 0.8.2.
  const Case cases[] = {
      {"ours, prehashed", keys.sign("ours", package, "vine 0.8.2"), package, "0.8.2", ""},
      {"ours, legacy", keys.sign("ours", package, "vine 0.8.2", true), package, "0.8.2", ""},
      {"a byte changed", keys.sign("ours", package, "vine 0.8.2"), package + " ", "0.8.2",
       "the package's signature does not match"},
      {"another key", keys.sign("other", package, "vine 0.8.2"), package, "0.8.2",
       "the package was signed with another key"},
      {"trusted comment edited", changed_comment, package, "0.8.3", "the package's trusted comment is not signed"},
      {"an older package offered as newer", keys.sign("ours", package, "vine 0.8.0"), package, "0.8.2",
       "the signed package is not version 0.8.2"},
      {"offered at the running version", keys.sign("ours", package, "vine 0.8.1"), package, "0.8.1",
       "0.8.1 is not newer than 0.8.1"},
      {"not a signature", "untrusted comment: x\nnope\n", package, "0.8.2",
       "the package's signature is not a minisign signature"},
  };
  for (const auto& c : cases) {
    const Release release{c.version, "https://h/p", c.signature, ""};
    const auto ok = check_package(settings, release, c.file);
    EXPECT_EQ(ok ? std::string() : ok.error(), c.error) << c.name;
  }
  // The configuration holds the key file as Base64.
  EXPECT_TRUE(read_public_key_base64("dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IENCNDJCNTUxMDBFODAyQjgKUld"
                                     "TNEF1Z0FVYlZDeTE4UjRkZHg2OThza3AzTmlDY0NNVm00a244eEhJYzk2WkZFZVR2bWVISUIK"));
  // The layout of two lines is right, but the key line is far too short to hold a key.
  EXPECT_FALSE(read_public_key("untrusted comment: x\nRWQ=\n"));
}

struct Recorded {
  std::vector<DownloadEvent> events;
  // The returned function points at this object, so the object must stay in place and outlive the
  // download that uses it.
  OnEvent sink() {
    return [this](const DownloadEvent& e) { events.push_back(e); };
  }
};

TEST(Updater, ChecksTheEndpointAndInstallsOnlyAVerifiedPackage) {
  Keys keys;
  const std::string ours = keys.make("ours");
  (void)keys.make("other");
  const std::string package(3 * 1024 * 1024 + 17, 'v');  // more than one progress step
  const std::string good = keys.sign("ours", package, "vine 0.8.2");
  const std::string foreign = keys.sign("other", package, "vine 0.8.2");
  Server server({
      {"/current", {204, "", ""}},
      {"/pkg", {200, "", package}},
      {"/moved", {302, "Location: /pkg\r\n", ""}},
      {"/to-elsewhere", {302, "Location: http://example.com/pkg\r\n", ""}},
      {"/broken", {500, "", "oops"}},
  });
  // The signature "x" is no signature at all, and check still offers the release: signatures are
  // judged only once the package is there.
  const std::string manifest =
      R"({"version":"0.8.2","url":")" + server.url("/moved") + R"(","signature":"x"})";
  // A second server, because the manifest contains the first one's port, which is known only after
  // that server has started.
  Server manifests({{"/offer", {200, "", manifest}}});

  Settings s{manifests.url("/offer"), ours, "0.8.1", true};
  auto offer = check(s);
  ASSERT_TRUE(offer) << offer.error();
  ASSERT_TRUE(offer.value());
  EXPECT_EQ(offer.value()->version, "0.8.2");
  s.endpoint = server.url("/current");
  auto none = check(s);
  ASSERT_TRUE(none) << none.error();
  EXPECT_FALSE(none.value());
  s.endpoint = server.url("/broken");
  EXPECT_EQ(check(s).error(), "the update server answered 500");
  // An answer past the bound is given up, and said to be: the server was reached.
  Server huge({{"/huge", {200, "", std::string((1 << 20) + 1, ' ')}}});
  // The body is 1048577 bytes, one more than 1 MiB, so it lies just past the bound.
  s.endpoint = huge.url("/huge");
  EXPECT_EQ(check(s).error(), "the update server's answer is larger than 1 MB");
  // Without the override's loopback allowance nothing is fetched from plain http.
  s.loopback_http = false;
  s.endpoint = manifests.url("/offer");
  const int before = manifests.requests();
  EXPECT_FALSE(check(s));
  // An unchanged count shows that the address was refused before any connection, not after an
  // answer.
  EXPECT_EQ(manifests.requests(), before);
  s.loopback_http = true;

  // Used only as a temporary folder that removes itself; no keys are made in it.
  Keys target_dir("install");
  const fs::path target = target_dir.dir() / "quorvine";
  write_all(target, "old program");
  // Mode 0750 is unlikely to be what a newly made file gets, so the check after the loop shows
  // that the install carried the old program's mode over.
  fs::permissions(target, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);

  struct Case {
    const char* name;
    std::string path, signature;
    const char* error;
  };
  // The successful row must stay last: it replaces the program, and the failing rows check that
  // "old program" is still there. The two rows with a refused address or a missing package carry
  // the good signature, so the signature cannot be what stops them.
  const Case cases[] = {
      {"another key", "/pkg", foreign, "the package was signed with another key"},
      {"a redirect off the loopback", "/to-elsewhere", good, "the updater does not fetch http://example.com/pkg"},
      {"a missing package", "/nothing", good, "the download answered 404"},
      {"through a redirect, signed by us", "/moved", good, ""},
  };
  for (const auto& c : cases) {
    Recorded rec;
    const Release release{"0.8.2", server.url(c.path), c.signature, ""};
    const auto ok = download_and_install(s, release, target.string(), rec.sink());
    EXPECT_EQ(ok ? std::string() : ok.error(), c.error) << c.name;
    if (*c.error) {
      EXPECT_EQ(read_all(target), "old program") << c.name;
    }
  }
  EXPECT_EQ(read_all(target), package);
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  // Counts whatever else is in the folder, so a temporary file left by a failed or a finished
  // install is noticed.
  std::size_t leftovers = 0;
  for (const auto& e : fs::directory_iterator(target_dir.dir())) leftovers += e.path() != target;
  EXPECT_EQ(leftovers, 0u);

  Recorded rec;
  ASSERT_TRUE(download(server.url("/pkg"), true, rec.sink()));
  // Started, at least one Progress and Finished; front(), back() and the loop below depend on it.
  ASSERT_GE(rec.events.size(), 3u);
  EXPECT_EQ(rec.events.front().kind, DownloadEvent::Kind::Started);
  EXPECT_EQ(rec.events.front().length, package.size());
  EXPECT_EQ(rec.events.back().kind, DownloadEvent::Kind::Finished);
  std::uint64_t sum = 0;
  // Skips the first and last events. Writing i + 1 on the left avoids subtracting from an unsigned
  // size.
  for (std::size_t i = 1; i + 1 < rec.events.size(); ++i) {
    EXPECT_EQ(rec.events[i].kind, DownloadEvent::Kind::Progress);
    sum += rec.events[i].length;
  }
  // Each Progress event carries the bytes since the one before, not a running total, so the
  // lengths add up to the full 3145745 bytes.
  EXPECT_EQ(sum, package.size());
}

}  // namespace
}  // namespace quor::update
