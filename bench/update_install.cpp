// The updater's install of a 100 MiB package from a local server (python's http.server on 127.0.0.1):
// download into memory, minisign check with libsodium, atomic replace of a target file. Against it, in the
// same run and from the same server: `curl -o` of the file, then `minisign -V` of it. Rounds alternate so that
// both see the same machine; the medians and their ratio are printed (target: at most 1.5).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "bench_util.h"
#include "quor/update/update.h"

namespace fs = std::filesystem;

namespace {

// 104,857,600 bytes, a multiple of 8, so the fill loop in main() leaves no zero tail.
constexpr std::size_t kPackageBytes = std::size_t{100} << 20;
constexpr int kRounds = 5;

// Binds to port 0, for which the kernel picks an unused port, and reads the choice back with
// getsockname. The socket is closed again so that the server can bind that number itself.
int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// A failed round ends the program, so the time of an incomplete install or download never enters a
// median.
double seconds_of(const std::function<bool()>& fn) {
  const auto start = std::chrono::steady_clock::now();
  if (!fn()) {
    std::fprintf(stderr, "a round failed\n");
    std::exit(1);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  // The process id in the name keeps runs at the same time out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("quor-bench-update-" + std::to_string(::getpid()));
  fs::create_directories(dir / "served");
  std::string package(kPackageBytes, '\0');
  // A fixed seed gives the same package on every run, and random bytes leave nothing to gain from
  // compression.
  std::mt19937_64 rng(7);
  for (std::size_t i = 0; i + 8 <= package.size(); i += 8) {
    const std::uint64_t r = rng();
    std::memcpy(package.data() + i, &r, 8);
  }
  bench::write_all(dir / "served" / "package", package);
  const std::string key = (dir / "k.key").string(), pub = (dir / "k.pub").string();
  // -W makes a key without a password, so signing does not stop to ask for one. The package is
  // signed once, before the server starts, and both contenders check that same signature.
  if (!bench::run("minisign -G -f -W -p " + bench::quote(pub) + " -s " + bench::quote(key)) ||
      !bench::run("minisign -S -s " + bench::quote(key) + " -t 'vine 0.8.2' -m " +
                  bench::quote((dir / "served" / "package").string()) + " </dev/null")) {
    std::fprintf(stderr, "minisign is needed\n");
    return 1;
  }
  // minisign puts the signature beside the package; the updater gets it as text, the reference
  // command reads the file.
  const std::string signature = bench::read_all(dir / "served" / "package.minisig");

  const int port = free_port();
  // The child becomes the Python server. If exec fails it leaves through _exit, so it neither runs
  // on into the benchmark nor flushes output buffers copied from the parent.
  const pid_t server = ::fork();
  if (server == 0) {
    const std::string p = std::to_string(port), d = (dir / "served").string();
    ::freopen("/dev/null", "w", stderr);
    ::freopen("/dev/null", "w", stdout);
    ::execlp("python3", "python3", "-m", "http.server", "--bind", "127.0.0.1", "--directory", d.c_str(), p.c_str(),
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/package";
  // Waits until the server answers, up to 200 tries with 50 ms between them, about 10 s plus
  // curl's own time. Running out of tries is not reported here; the first round then fails
  // instead.
  for (int i = 0; i < 200 && !bench::run("curl -sf -o /dev/null -r 0-0 " + url); ++i) ::usleep(50000);

  const quor::update::Settings settings{"", bench::read_all(pub), "0.8.1", true};
  const quor::update::Release release{"0.8.2", url, signature, ""};
  const fs::path target = dir / "quorvine", fetched = dir / "fetched";
  // Gives the updater an existing file to replace, with content that cannot pass the comparison at
  // the end if nothing is installed.
  bench::write_all(target, "old");
  std::vector<double> ours, reference;
  for (int round = 0; round < kRounds; ++round) {
    ours.push_back(seconds_of([&] {
      const auto ok = quor::update::download_and_install(settings, release, target.string(), [](const auto&) {});
      if (!ok) std::fprintf(stderr, "%s\n", ok.error().c_str());
      return ok.ok();
    }));
    // The signature check runs only if the download succeeded, and both exit statuses decide the
    // round.
    reference.push_back(seconds_of([&] {
      return bench::run("curl -sf -o " + bench::quote(fetched.string()) + " " + url) &&
             bench::run("minisign -V -q -p " + bench::quote(pub) + " -x " +
                        bench::quote((dir / "served" / "package.minisig").string()) + " -m " +
                        bench::quote(fetched.string()));
    }));
  }
  ::kill(server, SIGTERM);
  ::waitpid(server, nullptr, 0);
  // Compares the last installed file byte for byte with the package in memory; it has to happen
  // before the folder is removed.
  const bool same = bench::read_all(target) == package;
  fs::remove_all(dir);
  if (!same) {
    std::fprintf(stderr, "the installed file is not the package\n");
    return 1;
  }
  // Five rounds each, so the median is the third of the sorted times.
  const double a = median(ours), b = median(reference);
  std::printf("update install of %zu MiB, median of %d rounds\n", kPackageBytes >> 20, kRounds);
  std::printf("  updater (download, signature check, atomic replace): %.3f s\n", a);
  std::printf("  curl -o + minisign -V:                              %.3f s\n", b);
  std::printf("  ratio: %.2f (target <= 1.5)\n", a / b);
  return 0;
}
