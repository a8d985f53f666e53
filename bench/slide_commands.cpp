// Times slide commands on a deck archive of 200 slides of about 5 KB and 100 MiB of incompressible
// pictures: save_slide of one slide (its whole pipeline, the manifest and the archive rewrite with the
// compressed-member cache) against writing and syncing as many bytes over an existing file; get_slide of a
// slide showing 20 pictures of 1 MiB, as MB/s of picture bytes inlined; and a deck-wide change (the header
// and footer fields: every slide's FIELDS block redrawn, the manifest and the archive written once) against
// one rewrite of the same archive.
// Usage: bench_slide_commands [folder for the scratch files, default $TMPDIR or /tmp].
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "quor/deck/archive.h"
#include "quor/slides/slide_doc.h"
#include "quor/slides/settings_ops.h"
#include "quor/slides/slide_ops.h"
#include "quor/slides/theme.h"

namespace {

constexpr int kSlides = 200;
constexpr std::size_t kSlideBytes = 5 * 1024;
constexpr int kPictures = 50;
constexpr std::size_t kPictureBytes = 2 * 1024 * 1024;  // 50 of them: 100 MiB
constexpr int kInlinePictures = 20;
constexpr std::size_t kInlinePictureBytes = 1024 * 1024;
// Odd, so median() returns a true middle value: index 7 / 2 = 3, the fourth of seven sorted times.
constexpr int kRounds = 7;

using Clock = std::chrono::steady_clock;
using quor::slides::SharedState;

// An xorshift generator: x is both the state and the result. The state must not be zero, because
// zero would stay zero for good. Fixed seeds give the same deck on every run.
std::uint64_t next(std::uint64_t& x) {
  x ^= x << 13;
  x ^= x >> 7;
  x ^= x << 17;
  return x;
}

// Does not return, so callers use a result right after its check without another branch. std::exit
// does not unwind the stack: cleanup further down in the calling functions is not reached.
void die(const std::string& what) {
  std::fprintf(stderr, "bench_slide_commands: %s\n", what.c_str());
  std::exit(1);
}

// Slide markup from a small vocabulary, so it deflates about as well as real slides do.
std::string slide_body(int n) {
  // Sixteen words, matching the % 16 below; a change to the list needs the same change there.
  static const char* words[] = {"quarterly", "results", "growth", "team", "roadmap", "customer", "design",
                                "launch", "metrics", "review", "plan", "market", "the", "and", "of", "for"};
  std::string s = "<!DOCTYPE html>\n<html>\n<head>\n<style>\n  h1 { margin: 0; }\n</style>\n</head>\n<body>\n<h1>Slide " +
                  std::to_string(n) + "</h1>\n";
  // Seeding from the slide number makes the slides differ from each other yet repeat between runs.
  // The product is taken in 64 bits, and the added 17 keeps the seed nonzero even for n = 0.
  std::uint64_t x = static_cast<std::uint64_t>(n) * 2654435761u + 17;
  // The size is tested before each paragraph, so a body passes 5120 bytes by up to one paragraph,
  // and the closing tags come on top.
  while (s.size() < kSlideBytes) {
    s += "<p class=\"body\">";
    for (int w = 0; w < 12; ++w) {
      s += words[next(x) % 16];
      s += ' ';
    }
    s += "</p>\n";
  }
  return s + "</body>\n</html>\n";
}

// Already compressed formats: a PNG signature in front of incompressible bytes.
std::string picture(int n, std::size_t size) {
  std::string s = "\x89PNG\r\n\x1a\n";
  // The size must be at least 8, or this would cut the signature short. The new bytes are zero
  // until the loop overwrites them.
  s.resize(size);
  // The seed depends on n alone, so equal numbers give equal content; bench_inline() counts from
  // 100 and big_deck() from 0.
  std::uint64_t x = 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(n + 1);
  // Starts behind the 8-byte signature and writes whole 8-byte words. A remainder shorter than 8
  // would stay zero; both picture sizes in use are multiples of 8.
  for (std::size_t i = 8; i + 8 <= s.size(); i += 8) {
    const std::uint64_t v = next(x);
    for (int b = 0; b < 8; ++b) s[i + b] = static_cast<char>(v >> (8 * b));
  }
  return s;
}

// The deck as a saved one looks: every slide carries its THEME block.
quor::deck::ArchiveMap big_deck() {
  quor::deck::ArchiveMap files;
  std::string manifest = R"({"version":"1.0.0","title":"Bench","slides":[)";
  // The manifest index counts from 0 while file names and titles count from 1: index 0 is
  // slide-1.html with the title "Slide 1".
  for (int i = 0; i < kSlides; ++i) {
    const std::string file = "slide-" + std::to_string(i + 1) + ".html";
    if (i) manifest += ',';
    manifest += R"({"index":)" + std::to_string(i) + R"(,"file":")" + file + R"(","title":"Slide )" + std::to_string(i + 1) + "\"}";
    files[file] = quor::slides::apply_slide_css(slide_body(i + 1), "", quor::slides::default_theme(), std::nullopt, std::nullopt);
  }
  manifest += R"(],"theme":{"background":"#ffffff","foreground":"#16181d","accent":"#c23049","secondary":"#5b3fa8"}})";
  files["manifest.json"] = manifest;
  // The slide bodies refer to none of these pictures; they are there to give each archive rewrite
  // its weight.
  for (int i = 0; i < kPictures; ++i) files["images/picture-" + std::to_string(i + 1) + ".png"] = picture(i, kPictureBytes);
  return files;
}

// Puts a deck file into the state the slide commands work on: the archive's path and members as
// the source, and the manifest parsed from one of those members.
void open_archive(SharedState& state, const std::string& path) {
  auto files = quor::deck::load_zip(path);
  if (!files) die(files.error());
  // Parsed before the members are moved into the state below, since it reads from them.
  auto manifest = quor::deck::Manifest::from_json_text(files->at("manifest.json").bytes());
  if (!manifest) die(manifest.error());
  // Taken only after loading and parsing, and held over both assignments, so source and manifest
  // change together.
  auto g = state.lock();
  (**g).source = quor::deck::ArchiveSource{path, std::move(*files)};
  (**g).manifest = std::move(*manifest);
}

// The yardstick for bench_save(): truncates and rewrites the file, then syncs it, so that its time
// covers reaching the disk as the save's does.
void write_plain(const std::string& bytes, const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) die("cannot create " + path);
  for (std::size_t done = 0; done < bytes.size();) {
    // write may accept fewer bytes than offered, so the loop goes on from done until everything is
    // out.
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) die("write failed");
    done += static_cast<std::size_t>(n);
  }
  if (fsync(fd) != 0) die("fsync failed");
  close(fd);
}

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Takes a copy, so the caller's order survives the sort. The list must not be empty; with an even
// count it returns the upper of the two middle values.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Each round times one save and then one plain write, so a change in disk speed during the run
// touches both series alike.
void bench_save(const std::string& dir) {
  const std::string deck_path = dir + "/deck.qvnx";
  const std::string plain_path = dir + "/plain.bin";
  if (auto s = quor::deck::write_qvlg(deck_path, big_deck()); !s) die(s.error());
  SharedState state;
  open_archive(state, deck_path);
  // The first rewrite fills the compressed-member cache for this file, as the first save after opening does.
  auto raw = quor::slides::get_slide_raw(state, 0);
  if (!raw) die(raw.error());
  // Stores slide 0 back with its own markup and title, so this untimed save leaves the text as it
  // was.
  if (auto s = quor::slides::save_slide(state, {0, raw->html, "Slide 1", std::nullopt, std::nullopt, std::nullopt, false}); !s)
    die(s.error());
  // Measured after the warm-up save, because that save has rewritten the archive and its size may
  // have moved.
  const std::uint64_t archive_bytes = std::filesystem::file_size(deck_path);
  const std::string same_size(archive_bytes, 'x');
  // Creates the file before the rounds, so that every timed plain write goes over an existing one.
  write_plain(same_size, plain_path);

  std::vector<double> saves, plain;
  for (int round = 0; round < kRounds; ++round) {
    // Steps of 37 spread the edits over the deck: the seven rounds take slides 0, 37, 74, 111,
    // 148, 185 and, since 222 % 200 = 22, slide 22. None is edited twice.
    const std::uint64_t index = static_cast<std::uint64_t>((round * 37) % kSlides);
    auto slide = quor::slides::get_slide_raw(state, index);
    if (!slide) die(slide.error());
    std::string html = slide->html;
    // Inserted before the last closing body tag, which must be present: insert throws on npos. The
    // round number makes the text new each time, and the edit is done before the clock starts.
    html.insert(html.rfind("</body>"), "<p>edited in round " + std::to_string(round) + "</p>\n");
    auto t = Clock::now();
    if (auto s = quor::slides::save_slide(state, {index, std::move(html), "Edited", std::nullopt, std::nullopt,
                                                  std::nullopt, false});
        !s)
      die(s.error());
    saves.push_back(ms_since(t));
    t = Clock::now();
    write_plain(same_size, plain_path);
    plain.push_back(ms_since(t));
  }
  // main() removes the scratch folder with rmdir, which works only on an empty one, so each
  // benchmark deletes its own files.
  unlink(deck_path.c_str());
  unlink(plain_path.c_str());
  const double s = median(saves), p = median(plain);
  std::printf("save_slide: %d slides, archive %.1f MiB\n", kSlides, archive_bytes / 1048576.0);
  std::printf("  save_slide of one slide, manifest and archive rewrite + fsync (median of %d): %.1f ms\n", kRounds, s);
  std::printf("  write + fsync of the same number of bytes (median of %d): %.1f ms\n", kRounds, p);
  // A ratio of medians, not a median of ratios: 130 ms against 100 ms prints 1.30.
  std::printf("  ratio: %.2f (target <= 1.3)\n", s / p);
}

// Alternates the deck-wide command with a bare write of the members it left behind, so the ratio
// shows what redrawing the slides adds to a single rewrite.
void bench_deck_wide(const std::string& dir) {
  const std::string deck_path = dir + "/wide.qvnx";
  if (auto s = quor::deck::write_qvlg(deck_path, big_deck()); !s) die(s.error());
  SharedState state;
  open_archive(state, deck_path);
  quor::deck::DeckFields fields;
  fields.show_slide_number = true;
  fields.footer = "warm-up";
  // The first rewrite fills the cache, as the first change after opening does.
  if (auto s = quor::slides::set_deck_fields(state, fields); !s) die(s.error());

  std::vector<double> wide, rewrite;
  for (int round = 0; round < kRounds; ++round) {
    // A new footer each round, so that every call brings a real change to draw on all slides; the
    // other fields keep their warm-up values.
    fields.footer = "Footer of round " + std::to_string(round);
    auto t = Clock::now();
    if (auto s = quor::slides::set_deck_fields(state, fields); !s) die(s.error());
    wide.push_back(ms_since(t));
    quor::deck::ArchiveMap files;
    {
      // The inner scope releases the lock before the write. The copy of the members falls between
      // the two timings and counts in neither. std::get throws unless the source is an
      // ArchiveSource, which open_archive() put there.
      auto g = state.lock();
      files = std::get<quor::deck::ArchiveSource>(*(**g).source).files;
    }
    t = Clock::now();
    if (auto s = quor::deck::write_qvlg(deck_path, files); !s) die(s.error());
    rewrite.push_back(ms_since(t));
  }
  unlink(deck_path.c_str());
  const double w = median(wide), r = median(rewrite);
  std::printf("set_deck_fields: %d slides, every FIELDS block redrawn\n", kSlides);
  std::printf("  deck-wide change with the manifest and archive rewrite + fsync (median of %d): %.1f ms\n", kRounds, w);
  std::printf("  one rewrite of the same archive + fsync (median of %d): %.1f ms\n", kRounds, r);
  std::printf("  ratio: %.2f (target <= 2)\n", w / r);
}

// Works from memory: the members go straight into the state, and the path given there is one this
// function never writes. There is no warm-up call; the median keeps a slow first round from
// deciding the figure.
void bench_inline() {
  quor::deck::ArchiveMap files;
  std::string body = "<!DOCTYPE html>\n<html><head><style>img { width: 10vmin; }</style></head><body>\n";
  for (int i = 0; i < kInlinePictures; ++i) {
    const std::string name = "images/p" + std::to_string(i) + ".png";
    files[name] = picture(100 + i, kInlinePictureBytes);
    body += "<img src=\"" + name + "\" alt=\"picture " + std::to_string(i) + "\">\n";
  }
  files["s.html"] = body + "</body></html>\n";
  SharedState state;
  {
    // The scope gives the lock back before the timed calls, which work on the same state.
    auto g = state.lock();
    (**g).source = quor::deck::ArchiveSource{"/nowhere/bench.qvnx", std::move(files)};
    (**g).manifest = *quor::deck::Manifest::from_json_text(R"({"title":"x","slides":[{"file":"s.html","title":"s"}]})");
  }
  std::vector<double> times;
  std::size_t out_bytes = 0;
  for (int round = 0; round < kRounds; ++round) {
    const auto t = Clock::now();
    auto shown = quor::slides::get_slide(state, 0);
    // The time is taken before the result is checked, so the check stays outside it.
    times.push_back(ms_since(t));
    if (!shown) die(shown.error());
    out_bytes = shown->size();
  }
  const double ms = median(times);
  // Counts the pictures' own bytes, not the display copy's: 20 times 1,048,576 is about 20.97 MB,
  // so 100 ms would print 210 MB/s.
  const double mb = kInlinePictures * kInlinePictureBytes / 1e6;
  std::printf("get_slide: %d pictures of %zu bytes, display copy %.1f MB\n", kInlinePictures, kInlinePictureBytes,
              out_bytes / 1e6);
  std::printf("  get_slide (median of %d): %.1f ms, %.0f MB/s of pictures inlined (target >= 200)\n", kRounds, ms,
              mb / (ms / 1000));
}

}  // namespace

int main(int argc, char** argv) {
  const char* tmp = std::getenv("TMPDIR");
  // The argument wins, then a TMPDIR that is set and not empty, then /tmp.
  const std::string base = argc > 1 ? argv[1] : (tmp && *tmp ? tmp : "/tmp");
  std::string dir = base + "/bench-slide-commands-XXXXXX";
  // mkdtemp writes the final name into the string's own buffer, so dir names the real folder from
  // here on.
  if (mkdtemp(dir.data()) == nullptr) die("cannot make a scratch folder in " + base);
  std::printf("scratch files in %s\n", base.c_str());
  bench_save(dir);
  bench_inline();
  bench_deck_wide(dir);
  rmdir(dir.c_str());
  return 0;
}
