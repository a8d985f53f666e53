// Saves at the speed of the disk, side by side in one run:
//   1. the first save after opening a deck of 200 slides and 100 MiB (50 pictures of 2 MiB of incompressible
//      bytes) with one slide changed, against writing and fsyncing as many bytes, and against Info-ZIP zip
//      replacing that member in a copy of the archive and syncing it; then later saves with the file watched
//      by the file watcher, its baseline taken from the write and, for comparison, read back and hashed;
//   2. a save after adding a 50 MiB incompressible member, against serial level-6 deflate of that member
//      divided by the cores, plus the write floor;
//   3. the peak memory of both saves against the deck's member bytes (each in a child process of its own);
//   4. the peak memory of `quorvine --dump` of a 19,000-slide deck above its start-up.
// Usage: bench_deck_save [folder for the scratch files, default $TMPDIR or /tmp]
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "quor/deck/archive.h"
#include "quor/deck/hooks.h"
#include "quor/deck/source.h"
#include "quor/watch/watch.h"
#include "quor/zip/pack.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kSlides = 200;
constexpr std::size_t kSlideBytes = 5 * 1024;
constexpr int kPictures = 50;
constexpr std::size_t kPictureBytes = 2 * 1024 * 1024;  // 50 of them: 100 MiB
constexpr std::size_t kClipBytes = 50 * 1024 * 1024;
constexpr int kRounds = 7;
// The dump's deck: as many slides as the largest decks people keep (of 2 KiB each, the size of a slide
// with a title and a few lines), and pictures to make up 369 MiB in all.
constexpr int kDumpSlides = 19'000;
constexpr std::size_t kDumpSlideBytes = 2 * 1024;
constexpr int kDumpPictures = 166;

std::uint64_t next(std::uint64_t& x) {
  x ^= x << 13;
  x ^= x >> 7;
  x ^= x << 17;
  return x;
}

// Slide markup from a small vocabulary, so it deflates about as well as real slides do.
std::string slide_html(int n, std::uint64_t seed, std::size_t size = kSlideBytes) {
  static const char* words[] = {"quarterly", "results", "growth", "team", "roadmap", "customer", "design",
                                "launch", "metrics", "review", "plan", "market", "the", "and", "of", "for"};
  std::string s = "<section class=\"slide\" data-n=\"" + std::to_string(n) + "\">\n<h1>Slide " + std::to_string(n) + "</h1>\n";
  std::uint64_t x = seed * 2654435761u + 17;
  while (s.size() < size) {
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

// Already-compressed formats: a signature in front of incompressible bytes.
std::string incompressible(std::size_t size, std::uint64_t seed, const char* signature) {
  std::string s(signature);
  s.resize(size);
  std::uint64_t x = 0x9E3779B97F4A7C15ull ^ (seed + 1);
  for (std::size_t i = 8; i + 8 <= s.size(); i += 8) {
    const std::uint64_t v = next(x);
    for (int b = 0; b < 8; ++b) s[i + b] = static_cast<char>(v >> (8 * b));
  }
  return s;
}

std::string slide_name(int i) {
  char name[40];
  std::snprintf(name, sizeof name, "slides/slide-%05d.html", i + 1);
  return name;
}

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench_deck_save: %s\n", what.c_str());
  std::exit(1);
}

void write_synced(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) die("cannot create " + path);
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) die("write failed");
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) die("fsync failed");
  ::close(fd);
}

void fsync_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) die("cannot sync " + path);
  ::close(fd);
}

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Runs a program, its output thrown away; answers its exit status and its peak resident memory in KiB.
std::pair<int, long> run(const std::vector<std::string>& argv, const std::string& cwd = {}) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) die("fork failed");
  if (pid == 0) {
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
    const int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, 1);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  rusage use{};
  if (::wait4(pid, &status, 0, &use) != pid) die("wait failed");
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, use.ru_maxrss};
}

// Resident memory of this process now and at its peak since the last reset, in bytes.
std::uint64_t status_kib(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::stoull(line.substr(std::string(key).size())) * 1024;
  return 0;
}

void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Runs `body` in a child process and answers its peak memory above its own start, in bytes: what the body
// itself needed, apart from whatever the parent held.
std::uint64_t peak_in_child(const std::function<void()>& body) {
  // Heap this process freed but kept would be reused by the child without showing in its count.
  ::malloc_trim(0);
  int fds[2];
  if (::pipe(fds) != 0) die("pipe failed");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const std::uint64_t start = status_kib("VmRSS:");
    reset_peak();
    body();
    const std::uint64_t peak = status_kib("VmHWM:");
    const std::uint64_t above = peak > start ? peak - start : 0;
    if (::write(fds[1], &above, sizeof above) != sizeof above) ::_exit(1);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::uint64_t above = 0;
  if (::read(fds[0], &above, sizeof above) != sizeof above) die("the measuring child failed");
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return above;
}

quor::deck::ArchiveSource open_deck(const std::string& path) {
  auto files = quor::deck::load_zip(path);
  if (!files) die(files.error());
  return quor::deck::ArchiveSource{path, std::move(*files)};
}

void save(quor::deck::ArchiveSource& deck) {
  if (auto st = quor::deck::write_qvlg(deck.path, deck.files); !st) die(st.error());
}

void change_slide(quor::deck::ArchiveSource& deck, int round) {
  quor::deck::PresentationSource source = std::move(deck);
  const std::string name = slide_name((round * 37) % kSlides);
  auto html = quor::deck::read_file(source, name);
  if (!html) die(html.error());
  if (auto st = quor::deck::write_file(source, name, *html + "<p>edited in round " + std::to_string(round) + "</p>\n"); !st)
    die(st.error());
  deck = std::move(std::get<quor::deck::ArchiveSource>(source));
}

std::string mib(double bytes) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f MiB", bytes / 1048576.0);
  return buf;
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

}  // namespace

int main(int argc, char** argv) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string base = argc > 1 ? argv[1] : (tmp && *tmp ? tmp : "/tmp");
  std::string dir = base + "/bench-deck-save-XXXXXX";
  if (::mkdtemp(dir.data()) == nullptr) die("cannot make a scratch folder in " + base);
  const std::string deck_path = dir + "/deck.qvnx";
  const std::string plain_path = dir + "/plain.bin";
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::printf("machine: %u cores, load average %s at the start, scratch files in %s\n", cores, load_average().c_str(),
              base.c_str());

  // 4. The dump of a 19,000-slide deck, against the dump of a one-slide deck (the start-up).
  const std::string big_path = dir + "/big.qvnx";
  // Made in a process of its own and measured first, while this one is still small: a child made by fork
  // starts out as large as its parent, and its peak memory counts that.
  std::uint64_t big_member_bytes = 0;
  (void)peak_in_child([&] {
    quor::deck::ArchiveMap m;
    std::string manifest = "{\"title\":\"Big\",\"slides\":[";
    for (int i = 0; i < kDumpSlides; ++i) {
      m[slide_name(i)] = slide_html(i + 1, static_cast<std::uint64_t>(i), kDumpSlideBytes);
      manifest += std::string(i ? "," : "") + "{\"file\":\"" + slide_name(i) + "\",\"title\":\"Slide " +
                  std::to_string(i + 1) + "\",\"notes\":\"Say something about " + std::to_string(i + 1) + "\"}";
    }
    manifest += "]}";
    m["manifest.json"] = manifest;
    for (int i = 0; i < kDumpPictures; ++i)
      m["images/picture-" + std::to_string(i + 1) + ".png"] = incompressible(kPictureBytes, 1000 + i, "\x89PNG\r\n\x1a\n");
    if (auto st = quor::deck::write_qvlg(big_path, m); !st) die(st.error());
  });
  {
    auto files = quor::deck::load_zip(big_path);
    if (!files) die(files.error());
    for (const auto& [name, member] : *files) big_member_bytes += member.size();
  }
  const std::string small = dir + "/small";
  fs::create_directories(small);
  std::ofstream(small + "/manifest.json") << "{\"title\":\"Small\",\"slides\":[{\"file\":\"a.html\",\"title\":\"A\"}]}";
  std::ofstream(small + "/a.html") << "<p>a</p>";
  const auto [small_status, small_kib] = run({QUOR_QUORVINE_BINARY, "--dump", small});
  const auto dump_start = Clock::now();
  const auto [big_status, big_kib] = run({QUOR_QUORVINE_BINARY, "--dump", big_path});
  const double dump_ms = ms_since(dump_start);
  if (small_status != 0 || big_status != 0) die("quorvine --dump failed");


  // The deck, written once; every measurement opens it from the file, as a person does.
  std::uint64_t member_bytes = 0;
  double full_write_ms = 0;
  {
    quor::deck::ArchiveMap m;
    m["manifest.json"] = "{\n  \"title\": \"Bench\",\n  \"slides\": []\n}";
    for (int i = 0; i < kSlides; ++i) m[slide_name(i)] = slide_html(i + 1, static_cast<std::uint64_t>(i));
    for (int i = 0; i < kPictures; ++i)
      m["images/picture-" + std::to_string(i + 1) + ".png"] = incompressible(kPictureBytes, i, "\x89PNG\r\n\x1a\n");
    for (const auto& [name, member] : m) member_bytes += member.size();
    const auto t = Clock::now();
    if (auto st = quor::deck::write_qvlg(deck_path, m); !st) die(st.error());
    full_write_ms = ms_since(t);
  }
  const std::uint64_t archive_bytes = fs::file_size(deck_path);
  // The floor writes the same number of bytes over an existing file of that size, as a save replaces an
  // existing archive: both then pay for releasing the old file's blocks.
  const std::string same_size(archive_bytes, 'x');
  write_synced(plain_path, same_size);

  // 1. First save after opening, against the floor and against Info-ZIP zip.
  std::vector<double> first, floor, info_zip;
  const bool have_zip = fs::exists("/usr/bin/zip");
  for (int round = 0; round < kRounds; ++round) {
    quor::deck::ArchiveSource deck = open_deck(deck_path);
    change_slide(deck, round);
    auto t = Clock::now();
    save(deck);
    first.push_back(ms_since(t));

    t = Clock::now();
    write_synced(plain_path, same_size);
    floor.push_back(ms_since(t));

    if (have_zip) {
      const std::string copy = dir + "/copy.zip";
      fs::copy_file(deck_path, copy, fs::copy_options::overwrite_existing);
      const std::string name = slide_name((round * 37) % kSlides);
      fs::create_directories(fs::path(dir) / "slides");
      write_synced(dir + "/" + name, slide_html(round, 99) + "<p>edited</p>\n");
      t = Clock::now();
      if (run({"/usr/bin/zip", "-q", "-X", copy, name}, dir).first != 0) die("zip failed");
      fsync_file(copy);
      info_zip.push_back(ms_since(t));
    }
  }

  // 1b. Later saves of the open deck while the file watcher watches it, as the program saves: the rewrite
  // under the watcher's guard with the baseline taken from the write, and the same with the baseline read
  // back and hashed (how saves used to end), each against the floor of the same round.
  std::vector<double> watched, read_back, watched_floor;
  {
    quor::watch::Watcher w([](const std::string&, quor::watch::Change) {});
    if (auto st = w.watch(deck_path, deck_path); !st) die(st.error());
    quor::deck::ArchiveSource deck = open_deck(deck_path);
    for (int round = 0; round < 2 * kRounds; ++round) {
      const bool from_write = round % 2 == 0;
      quor::deck::WatchHooks hooks;
      hooks.told = [&w](const std::string& id) {
        return w.told(id) ? quor::deck::Told::Changed : quor::deck::Told::Nothing;
      };
      hooks.saving = [&w](const std::string& id, const std::function<quor::Status()>& write) {
        return w.saving(id, write);
      };
      if (from_write) {
        // As the program plugs the watcher into the storage layer.
        hooks.saving_written = [&w](const std::string& id, const auto& write) {
          return w.saving_written(id, [&](std::optional<quor::watch::Written>& baseline) {
            std::optional<quor::deck::WrittenFile> file;
            quor::Status st = write(file);
            if (st && file)
              baseline = quor::watch::Written{quor::watch::meta_of(file->placed), std::move(file->replay)};
            return st;
          });
        };
      }
      quor::deck::set_watch_hooks(std::move(hooks));
      change_slide(deck, round);
      auto t = Clock::now();
      if (auto st = quor::deck::rebuild_qvlg(deck.path, deck.files); !st) die(st.error());
      (from_write ? watched : read_back).push_back(ms_since(t));
      if (from_write) {
        t = Clock::now();
        write_synced(plain_path, same_size);
        watched_floor.push_back(ms_since(t));
      }
      // The watcher's notice of this save is handled before the next one, as between a person's saves.
      std::this_thread::sleep_for(std::chrono::milliseconds(900));
    }
    quor::deck::clear_watch_hooks();
    if (w.told(deck_path)) die("the watcher reported the benchmark's own saves");
  }

  // 2. A save after adding a 50 MiB incompressible member.
  const std::string clip = incompressible(kClipBytes, 7, "\0\0\0\x18" "ftypmp42");
  std::vector<double> with_clip, serial_deflate, parallel_deflate, clip_floor;
  std::uint64_t clip_archive_bytes = 0;
  for (int round = 0; round < kRounds; ++round) {
    quor::deck::ArchiveSource deck = open_deck(deck_path);
    quor::deck::PresentationSource source = std::move(deck);
    if (auto st = quor::deck::write_file(source, "media/clip.mp4", clip); !st) die(st.error());
    deck = std::move(std::get<quor::deck::ArchiveSource>(source));
    deck.path = dir + "/with-clip.qvnx";
    auto t = Clock::now();
    save(deck);
    with_clip.push_back(ms_since(t));
    clip_archive_bytes = fs::file_size(deck.path);

    t = Clock::now();
    quor::zip::ParallelPack serial({clip}, quor::zip::Compression::deflate(quor::deck::kDeckDeflateLevel), 1);
    if (!serial.take(0)) die("deflate failed");
    serial_deflate.push_back(ms_since(t));

    // The same deflate on the pool alone: what the cores give right now, on a machine that may be shared.
    t = Clock::now();
    quor::zip::ParallelPack pooled({clip}, quor::zip::Compression::deflate(quor::deck::kDeckDeflateLevel));
    if (!pooled.take(0)) die("deflate failed");
    parallel_deflate.push_back(ms_since(t));

    const std::string bytes(clip_archive_bytes, 'y');
    t = Clock::now();
    write_synced(dir + "/plain-clip.bin", bytes);
    clip_floor.push_back(ms_since(t));
  }

  // 3. Peak memory of the saves, each in a process of its own.
  const std::uint64_t save_peak = peak_in_child([&] {
    quor::deck::ArchiveSource deck = open_deck(deck_path);
    change_slide(deck, 1);
    save(deck);
  });
  const std::uint64_t clip_peak = peak_in_child([&] {
    quor::deck::ArchiveSource deck = open_deck(deck_path);
    quor::deck::PresentationSource source = std::move(deck);
    if (!quor::deck::write_file(source, "media/clip.mp4", clip)) ::_exit(1);
    deck = std::move(std::get<quor::deck::ArchiveSource>(source));
    deck.path = dir + "/with-clip.qvnx";
    save(deck);
  });

  fs::remove_all(dir);
  std::printf("load average %s at the end\n", load_average().c_str());

  const double c = median(first), p = median(floor);
  std::printf("\ndeck: %d slides, %d pictures of 2 MiB; member bytes %s, archive %s\n", kSlides, kPictures,
              mib(static_cast<double>(member_bytes)).c_str(), mib(static_cast<double>(archive_bytes)).c_str());
  std::printf("writing it whole, every member deflated (in parallel) + fsync: %.1f ms\n\n", full_write_ms);
  std::printf("1. first save after opening, one slide changed (median of %d)\n", kRounds);
  std::printf("   our save (raw copies, atomic replacement, fsync)      %8.1f ms\n", c);
  std::printf("   write + fsync of the same number of bytes              %8.1f ms   ratio %.2f (target <= 1.3)\n", p, c / p);
  const double wf = median(watched_floor);
  std::printf("   later saves, file watched, baseline from the write     %8.1f ms   ratio %.2f to %.1f ms (target <= 1.3)\n",
              median(watched), median(watched) / wf, wf);
  std::printf("   the same with the baseline read back and hashed        %8.1f ms   ratio %.2f\n", median(read_back),
              median(read_back) / wf);
  if (have_zip) {
    const double z = median(info_zip);
    std::printf("   Info-ZIP zip replacing the member in a copy + fsync    %8.1f ms   ours %s\n", z,
                c <= z ? "at least as fast" : "slower");
  } else {
    std::printf("   Info-ZIP zip: not installed\n");
  }
  const double w = median(with_clip), s = median(serial_deflate), f = median(clip_floor);
  const double target = 1.5 * (s / cores) + f;
  std::printf("\n2. save after adding a 50 MiB incompressible member (median of %d, %u cores)\n", kRounds, cores);
  std::printf("   our save                                               %8.1f ms\n", w);
  std::printf("   serial level-6 deflate of the member                   %8.1f ms   / %u cores = %.1f ms\n", s, cores,
              s / cores);
  std::printf("   the same deflate on the pool alone (%u threads)         %8.1f ms   (%.1fx the serial speed)\n", cores,
              median(parallel_deflate), s / median(parallel_deflate));
  std::printf("   write + fsync of the same number of bytes (%s)   %8.1f ms\n", mib(static_cast<double>(clip_archive_bytes)).c_str(), f);
  std::printf("   target 1.5 x deflate / cores + write floor             %8.1f ms   %s\n", target,
              w <= target ? "met" : "missed");
  // On a machine other work shares, the cores give less than their number: the same bound with the
  // speed-up the pool really had in this run.
  const double shared = 1.5 * median(parallel_deflate) + f;
  std::printf("   the same with the pool's measured speed-up              %8.1f ms   %s\n", shared,
              w <= shared ? "met" : "missed");
  std::printf("\n3. peak memory of a save, above the process before the deck was opened\n");
  std::printf("   first save, one slide changed: %s = %.2f x the member bytes (target <= 1.5)\n",
              mib(static_cast<double>(save_peak)).c_str(), static_cast<double>(save_peak) / member_bytes);
  std::printf("   save with the 50 MiB member:   %s = %.2f x the member bytes (%s)\n", mib(static_cast<double>(clip_peak)).c_str(),
              static_cast<double>(clip_peak) / (member_bytes + kClipBytes),
              mib(static_cast<double>(member_bytes + kClipBytes)).c_str());
  std::printf("\n4. quorvine --dump of a %d-slide deck (member bytes %s)\n", kDumpSlides,
              mib(static_cast<double>(big_member_bytes)).c_str());
  std::printf("   peak %s, start-up (a one-slide deck) %s: %s above start-up (target <= 64 MiB), %.0f ms\n",
              mib(big_kib * 1024.0).c_str(), mib(small_kib * 1024.0).c_str(),
              mib((big_kib - small_kib) * 1024.0).c_str(), dump_ms);
  return 0;
}
