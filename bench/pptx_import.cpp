// Times the PowerPoint import per slide against LibreOffice converting the same file to ODP, net of each
// one's start-up: both run over a 1-slide and a 200-slide deck, and the per-slide time is the difference
// divided by 199. Two decks of each size: one made by PptxGenJS (text, a shape, a picture, a chart and a
// table on every slide) and one made by LibreOffice from the import's producer fixture (title and outline
// placeholders, notes, a comment; a table, a chart, a freeform, a gradient and theme colours).
// PptxGenJS is asked to deflate its members: stored, the 200 charts' embedded workbooks would each show an
// end-of-directory record, more than the strict end check lets through.
// Measured for us: `import` alone (bytes in memory), and the command path as far as it exists: reading the
// file, `import`, and `import_into` writing the slide documents, pictures, chart tables, the kept original
// with its index and the manifest into a new deck folder (plain writes, made durable by one flush at the
// end), and the same path with the members put into an in-memory deck instead: all of it but the disk.
// Usage: bench_pptx_import [folder for scratch files, default $TMPDIR or /tmp]. Needs node and soffice.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_util.h"
#include "quor/deck/source.h"
#include "quor/pptx_import/deck_writer.h"
#include "quor/pptx_import/import.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kSlides = 200;
constexpr int kOurRounds = 7;
constexpr int kOfficeRounds = 3;

using bench::quote;
using bench::read_all;
using bench::run;
using bench::write_all;

template <class F>
double median_seconds(int rounds, F&& f) {
  std::vector<double> times;
  for (int k = 0; k < rounds; ++k) {
    const auto start = Clock::now();
    f();
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// The fixture's pages repeated until there are `count` of them.
std::string repeated_pages(const std::string& fodp, int count) {
  const auto first = fodp.find("<draw:page ");
  const auto end = fodp.rfind("</draw:page>") + std::string("</draw:page>").size();
  std::vector<std::string> pages;
  for (std::size_t at = first; at < end;) {
    const auto close = fodp.find("</draw:page>", at) + std::string("</draw:page>").size();
    pages.push_back(fodp.substr(at, close - at));
    at = fodp.find("<draw:page ", close);
    if (at == std::string::npos) break;
  }
  std::string body;
  for (int k = 0; k < count; ++k) body += pages[static_cast<std::size_t>(k) % pages.size()];
  return fodp.substr(0, first) + body + fodp.substr(end);
}

struct Deck {
  std::string name;
  fs::path one, many;
};

double import_seconds(const std::string& bytes) {
  return median_seconds(kOurRounds, [&] {
    auto r = quor::pptx_import::import(bytes);
    if (!r) std::fprintf(stderr, "import failed: %s\n", r.error().c_str());
  });
}

// The command's own writer: a new deck folder gets plain member writes and one flush at the end; the
// in-memory deck gets the same members through the member writer.
double command_seconds(const fs::path& file, const fs::path& scratch, bool on_disk) {
  return median_seconds(kOurRounds, [&] {
    const fs::path folder = scratch / "deck";
    fs::remove_all(folder);
    fs::create_directories(folder / "images");
    auto r = quor::pptx_import::import(read_all(file));
    if (!r) return;
    quor::deck::PresentationSource source = quor::deck::FolderSource{folder};
    if (!on_disk) source = quor::deck::ArchiveSource{scratch / "deck.qvnx", {}};
    auto written = quor::pptx_import::import_into(source, *r, "Bench");
    if (!written) std::fprintf(stderr, "write failed: %s\n", written.error().c_str());
  });
}

double office_seconds(const fs::path& file, const fs::path& scratch) {
  const std::string command = bench::soffice_command(file, "odp", scratch, scratch / "odp");
  return median_seconds(kOfficeRounds, [&] {
    if (!run(command)) std::fprintf(stderr, "soffice failed on %s\n", file.c_str());
  });
}

}  // namespace

int main(int argc, char** argv) {
  const char* tmp = std::getenv("TMPDIR");
  const fs::path base = argc > 1 ? fs::path(argv[1]) : fs::path(tmp ? tmp : "/tmp");
  const fs::path scratch = base / ("quor-bench-import-" + std::to_string(::getpid()));
  fs::create_directories(scratch);
  const std::string source = QUOR_SOURCE_DIR;

  std::vector<Deck> decks;
  {
    Deck d{"PptxGenJS", scratch / "gen-1.pptx", scratch / "gen-200.pptx"};
    const std::string script = quote(source + "/src/pptx_import/producer/make_deck.js");
    if (!run("node " + script + " " + quote(source) + " " + quote(d.one.string()) + " " + quote((scratch / "1.json").string()) + " 1 deflate") ||
        !run("node " + script + " " + quote(source) + " " + quote(d.many.string()) + " " + quote((scratch / "200.json").string()) + " " +
             std::to_string(kSlides) + " deflate")) {
      std::fprintf(stderr, "node could not make the PptxGenJS decks\n");
      return 1;
    }
    decks.push_back(d);
  }
  {
    const std::string fodp = read_all(source + "/src/pptx_import/producer/fixtures/deck.fodp");
    write_all(scratch / "lo-1.fodp", repeated_pages(fodp, 1));
    write_all(scratch / "lo-200.fodp", repeated_pages(fodp, kSlides));
    const std::string convert = "soffice -env:UserInstallation=file://" + (scratch / "profile").string() +
                                " --headless --convert-to pptx --outdir " + quote(scratch.string()) + " ";
    if (!run(convert + quote((scratch / "lo-1.fodp").string())) || !run(convert + quote((scratch / "lo-200.fodp").string()))) {
      std::fprintf(stderr, "soffice could not make the LibreOffice decks\n");
      return 1;
    }
    decks.push_back({"LibreOffice", scratch / "lo-1.pptx", scratch / "lo-200.pptx"});
  }

  std::printf("per slide, net of start-up (%d slides against 1; medians of %d runs, LibreOffice of %d)\n", kSlides,
              kOurRounds, kOfficeRounds);
  for (const auto& d : decks) {
    const std::string one = read_all(d.one), many = read_all(d.many);
    const double ours = (import_seconds(many) - import_seconds(one)) / (kSlides - 1);
    const double path = (command_seconds(d.many, scratch, true) - command_seconds(d.one, scratch, true)) / (kSlides - 1);
    const double memory =
        (command_seconds(d.many, scratch, false) - command_seconds(d.one, scratch, false)) / (kSlides - 1);
    const double office = (office_seconds(d.many, scratch) - office_seconds(d.one, scratch)) / (kSlides - 1);
    std::printf("%s (%.1f KB): soffice --convert-to odp %.2f ms/slide\n", d.name.c_str(), many.size() / 1024.0,
                office * 1000);
    std::printf("  import                              %7.3f ms/slide  %6.1fx faster\n", ours * 1000, office / ours);
    std::printf("  command path, deck folder on disk   %7.3f ms/slide  %6.1fx faster\n", path * 1000, office / path);
    std::printf("  command path, deck in memory        %7.3f ms/slide  %6.1fx faster\n", memory * 1000, office / memory);
  }
  std::error_code ec;
  fs::remove_all(scratch, ec);
  return 0;
}
