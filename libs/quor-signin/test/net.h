// Test helpers on real loopback sockets: a raw client, curl as the browser, and a fake account site that
// records each request and answers what the test's route says.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace quor::signin::testing {

namespace fs = std::filesystem;

// Supplies what a network test needs around the code it exercises: a temporary directory removed
// with its owner, two clients (raw bytes over a socket, and curl through a shell), and an HTTP
// server on loopback. The server runs on its own thread, takes one connection at a time, passes
// the parsed request to the test's route and turns the returned answer into a response. The list
// of recorded requests is shared between that thread and the test, so a mutex guards it.
// Destroying the server stops and joins the thread before its sockets are closed.
struct Folder {
  fs::path path;
  Folder() {
    // mkdtemp writes the generated name over the X characters, so this must be a writable array
    // and not a pointer to a literal.
    char tmpl[] = "/tmp/quor-signin-net-XXXXXX";
    // Links are resolved here, so the stored path still matches when /tmp is itself a symbolic
    // link.
    path = fs::canonical(::mkdtemp(tmpl));
  }
  ~Folder() {
    // With an error code, a failed removal is ignored instead of throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// A connected socket to 127.0.0.1:port, or -1.
inline int connect_to(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Everything the peer sends until it closes (at most 60 s).
inline std::string read_to_end(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    // The limit applies to each wait and starts anew after each chunk. A timeout, an error and a
    // normal close end the loop alike, and the caller gets whatever had arrived.
    if (::poll(&p, 1, 60000) <= 0) break;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

// Sends the bytes and closes its side, then reads the answer to its end.
inline std::string exchange_raw(std::uint16_t port, const std::string& bytes) {
  const int fd = connect_to(port);
  // The marker lets a test tell a failed connection from a peer that closed without answering,
  // which gives an empty string.
  if (fd < 0) return "(refused)";
  (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  (void)::shutdown(fd, SHUT_WR);
  std::string out = read_to_end(fd);
  ::close(fd);
  return out;
}

// curl's standard output for an address (the page the browser would show).
inline std::string curl_get(const std::string& url) {
  // -g keeps brackets and braces in the address literal, --path-as-is keeps "/../" from being
  // folded away, and --noproxy keeps the environment's proxy out of loopback requests.
  const std::string cmd = "curl -s -g --path-as-is --noproxy '*' --max-time 60 '" + url + "'";
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

class FakeSite {
 public:
  struct Seen {
    std::string method, target, headers, body;
  };
  struct Answer {
    int status = 200;
    std::string body;
    std::string extra_headers;
    // Take the request and never answer.
    bool silent = false;
  };
  using Route = std::function<Answer(const Seen&)>;

  explicit FakeSite(Route route) : route_(std::move(route)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // The port stays 0 from the initialiser, so the system picks a free one at bind; getsockname
    // then reads it back for base().
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      ADD_FAILURE() << "fake site could not listen";
    port_ = ntohs(a.sin_port);
    // Started last, because serve() uses the listening socket at once. Clients can connect as soon
    // as the constructor returns.
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeSite() {
    // The flag must be set before the join, or serve() would never leave its loop. The sockets are
    // closed only after the join, when the thread can no longer use them.
    stop_ = true;
    thread_.join();
    for (int fd : held_) ::close(fd);
    ::close(fd_);
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<Seen> seen() {
    std::lock_guard lock(m_);
    return seen_;
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // The short wait makes an idle server look at stop_ again about every 50 ms.
      if (::poll(&p, 1, 50) <= 0) continue;
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      Seen s = read_request(c);
      // Runs on the server's thread and outside the lock, so a route may call seen() without
      // deadlock. The current request is not in that list yet.
      const Answer a = route_(s);
      {
        // Recorded before the answer is sent, so a client that has its answer will find its
        // request in seen().
        std::lock_guard lock(m_);
        seen_.push_back(s);
      }
      if (a.silent) {
        // Kept open so that the client waits instead of seeing a close; the destructor closes it.
        held_.push_back(c);
        continue;
      }
      const std::string text = "HTTP/1.1 " + std::to_string(a.status) + " X\r\nContent-Length: " +
                               std::to_string(a.body.size()) + "\r\nConnection: close\r\n" + a.extra_headers + "\r\n" +
                               a.body;
      (void)::send(c, text.data(), text.size(), MSG_NOSIGNAL);
      ::close(c);
    }
  }

  static Seen read_request(int c) {
    std::string in;
    char buf[4096];
    std::size_t head_end = std::string::npos;
    std::size_t want = 0;
    for (;;) {
      // The 4 is the blank line's "\r\n\r\n". A head of 35 bytes announcing a 5-byte body is
      // complete at 35 + 4 + 5 = 44 bytes.
      if (head_end != std::string::npos && in.size() >= head_end + 4 + want) break;
      pollfd p{c, POLLIN, 0};
      if (::poll(&p, 1, 30000) <= 0) break;
      const ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      in.append(buf, static_cast<std::size_t>(n));
      if (head_end == std::string::npos && (head_end = in.find("\r\n\r\n")) != std::string::npos) {
        // Header names are case-insensitive, so the length is looked up in a lowered copy while
        // the recorded head keeps its spelling.
        std::string lower = in.substr(0, head_end);
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        const auto cl = lower.find("content-length:");
        if (cl != std::string::npos) want = std::stoul(lower.substr(cl + 15));
      }
    }
    Seen s;
    const std::string head = in.substr(0, head_end == std::string::npos ? in.size() : head_end);
    const auto sp1 = head.find(' ');
    const auto sp2 = head.find(' ', sp1 + 1);
    s.method = head.substr(0, sp1);
    // For "GET /x?y=1 HTTP/1.1" the spaces are at 3 and 10, so the target is the 6 characters from
    // 4.
    s.target = head.substr(sp1 + 1, sp2 - sp1 - 1);
    // The cut at the blank line took the last header's line ending; adding it back lets a test
    // search for any whole header line with its "\r\n".
    s.headers = head.substr(head.find("\r\n") + 2) + "\r\n";
    if (head_end != std::string::npos) s.body = in.substr(head_end + 4);
    return s;
  }

  Route route_;
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex m_;
  std::vector<Seen> seen_;
  // Touched by the server's thread until the join and by the destructor after it, so it needs no
  // lock.
  std::vector<int> held_;
};

}  // namespace quor::signin::testing
