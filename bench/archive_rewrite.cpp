// Times the rewrite of a deck archive (200 slides of about 5 KB, 100 MiB of pictures) after one slide
// changed, with the compressed cache, into a new file that is synced; and, as the floor, writing and syncing
// as many bytes. Usage: bench_archive_rewrite [folder for the scratch files, default $TMPDIR or /tmp].
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "quor/deck/archive.h"

namespace {

constexpr int kSlides = 200;
constexpr std::size_t kSlideBytes = 5 * 1024;
constexpr int kPictures = 50;
constexpr std::size_t kPictureBytes = 2 * 1024 * 1024;  // 50 of them: 100 MiB
constexpr int kRounds = 7;

using Members = std::map<std::string, std::string>;
using Clock = std::chrono::steady_clock;

std::uint64_t next(std::uint64_t& x) {
  x ^= x << 13;
  x ^= x >> 7;
  x ^= x << 17;
  return x;
}

// Slide markup from a small vocabulary, so it deflates about as well as real slides do.
std::string slide_html(int n, std::uint64_t seed) {
  static const char* words[] = {"quarterly", "results", "growth", "team", "roadmap", "customer", "design",
                                "launch", "metrics", "review", "plan", "market", "the", "and", "of", "for"};
  std::string s = "<section class=\"slide\" data-n=\"" + std::to_string(n) + "\">\n<h1>Slide " + std::to_string(n) + "</h1>\n";
  std::uint64_t x = seed * 2654435761u + 17;
  while (s.size() < kSlideBytes) {
    s += "<p class=\"body\">";
    for (int w = 0; w < 12; ++w) {
      s += words[next(x) % 16];
      s += ' ';
    }
    s += "</p>\n";
  }
  s += "</section>\n";
  return s;
}

// Pictures are already compressed formats: a PNG signature in front of incompressible bytes.
std::string picture(int n) {
  std::string s = "\x89PNG\r\n\x1a\n";
  s.resize(kPictureBytes);
  std::uint64_t x = 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(n + 1);
  for (std::size_t i = 8; i + 8 <= s.size(); i += 8) {
    std::uint64_t v = next(x);
    for (int b = 0; b < 8; ++b) s[i + b] = static_cast<char>(v >> (8 * b));
  }
  return s;
}

void die(const std::string& what) {
  std::fprintf(stderr, "bench_archive_rewrite: %s\n", what.c_str());
  std::exit(1);
}

int create(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) die("cannot create " + path);
  return fd;
}

void sync_and_close(int fd) {
  if (fsync(fd) != 0) die("fsync failed");
  close(fd);
}

void write_plain(const std::string& bytes, const std::string& path) {
  int fd = create(path);
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) die("write failed");
    done += static_cast<std::size_t>(n);
  }
  sync_and_close(fd);
}

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = argc > 1 ? argv[1] : (tmp && *tmp ? tmp : "/tmp");
  std::string dir = base + "/bench-archive-rewrite-XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) die("cannot make a scratch folder in " + base);
  const std::string deck_path = dir + "/deck.qvnx";
  const std::string plain_path = dir + "/plain.bin";

  Members m;
  m["mimetype"] = "application/vnd.quorstudio.deck";
  m["manifest.json"] = "{\n  \"slides\": " + std::to_string(kSlides) + "\n}";
  for (int i = 0; i < kSlides; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "slides/slide-%03d.html", i + 1);
    m[name] = slide_html(i + 1, static_cast<std::uint64_t>(i));
  }
  for (int i = 0; i < kPictures; ++i) m["images/picture-" + std::to_string(i + 1) + ".png"] = picture(i);

  // The real rewrite path: the deck's archive writer, its cache of packed members and the atomic replacement.
  quor::deck::ArchiveMap deck(m.begin(), m.end());
  auto t = Clock::now();
  if (auto st = quor::deck::write_qvlg(deck_path, deck); !st) die(st.error());
  const double first_ms = ms_since(t);
  const std::uint64_t archive_bytes = std::filesystem::file_size(deck_path);
  // The floor writes the same number of bytes over an existing file of that size, as the rewrite replaces
  // an existing archive: both then pay for releasing the old file's blocks.
  const std::string same_size(archive_bytes, 'x');
  write_plain(same_size, plain_path);

  std::vector<double> cached, plain;
  for (int round = 0; round < kRounds; ++round) {
    char name[32];
    std::snprintf(name, sizeof name, "slides/slide-%03d.html", (round * 37) % kSlides + 1);
    m[name] += "<p>edited in round " + std::to_string(round) + "</p>\n";
    deck[name] = m[name];

    t = Clock::now();
    if (auto st = quor::deck::write_qvlg(deck_path, deck); !st) die(st.error());
    cached.push_back(ms_since(t));

    t = Clock::now();
    write_plain(same_size, plain_path);
    plain.push_back(ms_since(t));
  }
  unlink(deck_path.c_str());
  unlink(plain_path.c_str());
  rmdir(dir.c_str());

  const double c = median(cached), p = median(plain);
  std::printf("deck: %d slides, %d pictures, archive %.1f MiB in %s\n", kSlides, kPictures,
              archive_bytes / 1048576.0, base.c_str());
  std::printf("first write, deflating every member + fsync: %.1f ms\n", first_ms);
  std::printf("rewrite after a one-slide change with the cache + fsync (median of %d): %.1f ms\n", kRounds, c);
  std::printf("write + fsync of the same number of bytes (median of %d): %.1f ms\n", kRounds, p);
  std::printf("ratio: %.2f (target <= 1.3)\n", c / p);
  return 0;
}
