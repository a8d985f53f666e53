// Times writing an imported deck back into PowerPoint per slide against LibreOffice writing the same deck,
// net of each one's start-up: 1- and 200-slide decks from bench/fixtures/keep_deck.fodp (text, picture,
// table, notes and a comment per slide), converted to .pptx and .odp when it runs. Ours: the .pptx
// imported, an export made by PptxGenJS the way the page makes it (origin marks in shape names) with every
// other slide edited, then add_pptx_transitions, add_pptx_comments and keep_pptx_source through the
// dispatcher with JSON byte arrays, as the page calls them. Peer: soffice --convert-to pptx of the .odp.
// Per slide = (t200 - t1) / 199. Each command's own time on the 200-slide deck is printed too.
// Usage: bench_pptx_keep [folder for scratch files, default $TMPDIR or /tmp]. Needs node and soffice.
#include <gumbo.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../src/app/test_harness.h"
#include "quor/deck/source.h"
#include "bench_util.h"
#include "quor/json/writer.h"
#include "quor/pptx_import/commands.h"
#include "quor/pptx_keep/html.h"
#include "quor/pptx_keep_write/commands.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The per-slide figures divide by kSlides - 1, so this must stay above 1. The scratch names such
// as keep-200.fodp spell the number out and do not follow a change here.
constexpr int kSlides = 200;
constexpr int kOurRounds = 5;
// With two runs there is no middle one, so office_seconds takes the faster instead of a median.
constexpr int kOfficeRounds = 2;

using bench::quote;
using bench::read_all;
using bench::run;
using bench::write_all;

// Everything from the first page's opening tag to the last page's closing tag is copied as one
// block, so `count` equals the number of slides only while the fixture holds a single page. The
// text before and after the block is kept once.
std::string repeated_pages(const std::string& fodp, int count) {
  const auto first = fodp.find("<draw:page ");
  const auto end = fodp.rfind("</draw:page>") + std::string("</draw:page>").size();
  std::string body;
  for (int k = 0; k < count; ++k) body += fodp.substr(first, end - first);
  return fodp.substr(0, first) + body + fodp.substr(end);
}

// Walks the subtree depth first and appends text nodes in document order. Whitespace-only nodes
// and comments have other Gumbo types and add nothing, and entities arrive already decoded.
void text_of(const GumboNode* n, std::string& out) {
  if (n->type == GUMBO_NODE_TEXT) {
    out += n->v.text.text;
  } else if (n->type == GUMBO_NODE_ELEMENT) {
    for (unsigned i = 0; i < n->v.element.children.length; ++i)
      text_of(static_cast<const GumboNode*>(n->v.element.children.data[i]), out);
  }
}

std::string byte_array(const std::string& bytes) {
  std::string out = "[";
  // A byte takes at most three digits and a comma, so four characters each is enough to avoid
  // regrowing the string.
  out.reserve(bytes.size() * 4);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ',';
    // Without the cast, bytes from 128 up would print as negative numbers where char is signed.
    // "PK" becomes [80,75].
    out += std::to_string(static_cast<unsigned char>(bytes[i]));
  }
  return out + "]";
}

struct Times {
  double transitions = 0, comments = 0, keep = 0;
  double all() const { return transitions + comments + keep; }
};

struct Ours : quor::app::testing::Harness {
  Ours() {
    quor::pptx_import::register_import_commands(dispatcher);
    quor::pptx_keep_write::register_keep_commands(dispatcher);
  }
};

// One size of our side: the import and the export are made once, the passes timed.
std::optional<Times> ours(const fs::path& pptx, const fs::path& scratch, int slides) {
  Ours h;
  {
    // The path is authorized in a block of its own, so the guard is gone before the import is
    // handed the same state.
    auto g = h.app_state().lock();
    (**g).authorize_open(pptx.string());
  }
  auto report = quor::pptx_import::import_pptx_from(h.app_state(), pptx.string());
  if (!report) {
    std::fprintf(stderr, "import failed: %s\n", report.error().c_str());
    return std::nullopt;
  }
  fs::path folder;
  std::vector<quor::deck::SlideEntry> entries;
  {
    // The folder and the slide list are copied out under the lock, and the rest of the function
    // works on the copies. std::get throws unless the import left a folder deck as the source.
    auto g = h.app_state().lock();
    folder = std::get<quor::deck::FolderSource>(*(**g).source).path;
    entries = (**g).manifest->slides;
  }
  // The export is made at the original's slide size, as the page makes it.
  const std::string pres = read_all(folder / "pptx" / "ppt" / "presentation.xml");
  // The search starts at the slide size element, so a cx or cy earlier in the file is not picked
  // up. The value is in EMU, 914400 to the inch: cx="12192000" gives about 13.33. A missing
  // element or attribute gives 0.
  auto number_after = [&](const std::string& what) {
    const auto at = pres.find(what, pres.find("<p:sldSz"));
    return at == std::string::npos ? 0.0 : std::atof(pres.c_str() + at + what.size()) / 914400;
  };
  std::string spec = "{\"width\":" + std::to_string(number_after("cx=\"")) +
                     ",\"height\":" + std::to_string(number_after("cy=\"")) + ",\"slides\":[";
  for (std::size_t s = 0; s < entries.size(); ++s) {
    std::string html = read_all(folder / entries[s].file);
    auto doc = quor::pptx_keep::html::Document::parse(html);
    if (!doc) return std::nullopt;
    spec += s ? ",{\"elements\":[" : "{\"elements\":[";
    // Counts how often each key has appeared on this slide and starts afresh for the next one, so
    // two elements with key K are marked K#0 and K#1.
    std::map<std::string, int> seen;
    // Only odd slide indexes are edited, at most once each, so the one-slide deck goes through
    // unedited.
    bool edited = false;
    std::size_t e = 0;
    for (const auto* n : doc->select("[data-pptx]")) {
      std::string text;
      text_of(n, text);
      const std::string key(*quor::pptx_keep::html::attribute(n, "data-pptx"));
      // Every other slide gets its first text edited, in the deck and in the export alike.
      if (s % 2 == 1 && !edited && !text.empty()) {
        // The parsed text is looked up in the raw HTML. Text that runs across inner tags or was
        // written with entities is not found there, and the next element is tried instead.
        if (const auto at = html.find(text); at != std::string::npos) {
          html.insert(at + text.size(), " edited");
          text += " edited";
          edited = true;
        }
      }
      std::string entry = e++ ? "," : "";
      entry += "{\"name\":";
      // `e` was already raised when the separator was chosen, so shape numbers start at 1. The key
      // and its occurrence number stand between two three-byte marks at the end of the name.
      quor::json::write_string("Shape " + std::to_string(e) + "\xEE\x80\x86" + key + "#" + std::to_string(seen[key]++) + "\xEE\x80\x87", entry);
      entry += ",\"text\":";
      quor::json::write_string(text, entry);
      spec += entry + "}";
    }
    spec += "]}";
    if (edited) write_all(folder / entries[s].file, html);
  }
  spec += "]}";
  write_all(scratch / "spec.json", spec);
  const fs::path exported = scratch / ("export-" + std::to_string(slides) + ".pptx");
  if (!run("node " + quote(std::string(QUOR_SOURCE_DIR) + "/src/pptx_keep_write/producer/make_decks.js") + " " +
           quote(QUOR_SOURCE_DIR) + " export " + quote((scratch / "spec.json").string()) + " " + quote(exported.string()))) {
    std::fprintf(stderr, "node could not make the export\n");
    return std::nullopt;
  }
  // Converted once, before any clock starts, so encoding the export is not part of the first
  // command's time.
  const std::string bytes = byte_array(read_all(exported));
  // Four parallel arrays with one entry per slide. Slides 0, 3, 6 and so on get a fade, none gets
  // an advance time, each gets one comment, and the order is left as it was.
  std::string transitions = "[", advance = "[", comments = "[", order = "[";
  for (std::size_t s = 0; s < entries.size(); ++s) {
    const char* sep = s ? "," : "";
    transitions += std::string(sep) + (s % 3 == 0 ? "\"fade\"" : "null");
    advance += std::string(sep) + "null";
    comments += std::string(sep) + R"([{"id":"c)" + std::to_string(s) +
                R"(","author":"Ann Author","text":"Check the figures","created":"2024-03-04T05:06:07.123Z"}])";
    order += std::string(sep) + std::to_string(s);
  }
  transitions += "]";
  advance += "]";
  comments += "]";
  order += "]";

  std::vector<Times> rounds;
  for (int r = 0; r < kOurRounds; ++r) {
    Times t;
    auto start = Clock::now();
    auto a = h.call("add_pptx_transitions", "{\"data\":" + bytes + ",\"transitions\":" + transitions + ",\"advanceMs\":" + advance + "}");
    t.transitions = std::chrono::duration<double>(Clock::now() - start).count();
    if (a.is_error()) {
      std::fprintf(stderr, "transitions: %s\n", a.body().c_str());
      return std::nullopt;
    }
    start = Clock::now();
    // Each command's answer is pasted in as the next one's data, so the three must run in this
    // order. Building the argument text, including the call to body(), falls inside the timing.
    auto b = h.call("add_pptx_comments", "{\"data\":" + a.body() + ",\"comments\":" + comments + "}");
    t.comments = std::chrono::duration<double>(Clock::now() - start).count();
    if (b.is_error()) {
      std::fprintf(stderr, "comments: %s\n", b.body().c_str());
      return std::nullopt;
    }
    start = Clock::now();
    auto c = h.call("keep_pptx_source", "{\"data\":" + b.body() + ",\"slides\":" + order + "}");
    t.keep = std::chrono::duration<double>(Clock::now() - start).count();
    if (c.is_error()) {
      std::fprintf(stderr, "keep: %s\n", c.body().c_str());
      return std::nullopt;
    }
    if (r == 0) {
      const std::string& body = c.body();
      // The 9 below is the length of the searched label, so the printout starts at the report's
      // value and is cut at 160 characters.
      const auto at = body.find("\"report\":");
      std::printf("  %d slides, report %s\n", slides, at == std::string::npos ? "?" : body.substr(at + 9, 160).c_str());
    }
    rounds.push_back(t);
  }
  // Whole rounds are ranked by their total, so the three times printed together come from the same
  // round and add up to the median total.
  std::sort(rounds.begin(), rounds.end(), [](const Times& x, const Times& y) { return x.all() < y.all(); });
  return rounds[rounds.size() / 2];
}

double office_seconds(const fs::path& odp, const fs::path& scratch) {
  const std::string command = bench::soffice_command(odp, "pptx", scratch, scratch / "peer");
  std::vector<double> times;
  for (int k = 0; k < kOfficeRounds; ++k) {
    const auto start = Clock::now();
    if (!run(command)) std::fprintf(stderr, "soffice failed on %s\n", odp.c_str());
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[0];
}

}  // namespace

int main(int argc, char** argv) {
  const char* tmp = std::getenv("TMPDIR");
  const fs::path base = argc > 1 ? fs::path(argv[1]) : fs::path(tmp ? tmp : "/tmp");
  const fs::path scratch = base / ("quor-bench-keep-" + std::to_string(::getpid()));
  fs::create_directories(scratch);
  const std::string fodp = read_all(std::string(QUOR_SOURCE_DIR) + "/bench/fixtures/keep_deck.fodp");
  write_all(scratch / "keep-1.fodp", repeated_pages(fodp, 1));
  write_all(scratch / "keep-200.fodp", repeated_pages(fodp, kSlides));
  // A profile of its own under the scratch folder keeps the conversion apart from any LibreOffice
  // already running for the user.
  const std::string convert = "soffice -env:UserInstallation=file://" + (scratch / "profile").string() +
                              " --headless --convert-to ";
  const std::string outdir = " --outdir " + quote(scratch.string()) + " ";
  // Both formats come from the same two sources: our side imports the .pptx files, and the peer
  // converts the .odp files.
  for (const char* to : {"pptx", "odp"})
    if (!run(convert + to + outdir + quote((scratch / "keep-1.fodp").string()) + " " +
             quote((scratch / "keep-200.fodp").string()))) {
      std::fprintf(stderr, "soffice could not make the decks\n");
      return 1;
    }

  const auto one = ours(scratch / "keep-1.pptx", scratch, 1);
  const auto many = ours(scratch / "keep-200.pptx", scratch, kSlides);
  const double peer_one = office_seconds(scratch / "keep-1.odp", scratch);
  const double peer_many = office_seconds(scratch / "keep-200.odp", scratch);
  // Removed before the results are checked, so a failed pass on our side still clears the scratch
  // folder.
  fs::remove_all(scratch);
  if (!one || !many) return 1;
  // Subtracting the one-slide time cancels the start-up cost: 20 ms for one slide and 418 ms for
  // 200 gives 398 / 199 = 2 ms per slide.
  const double ours_per = (many->all() - one->all()) / (kSlides - 1) * 1000;
  const double peer_per = (peer_many - peer_one) / (kSlides - 1) * 1000;
  std::printf("ours: 1 slide %.1f ms, %d slides %.1f ms (transitions %.1f, comments %.1f, keep %.1f ms)\n",
              one->all() * 1000, kSlides, many->all() * 1000, many->transitions * 1000, many->comments * 1000,
              many->keep * 1000);
  std::printf("peer soffice --convert-to pptx: 1 slide %.0f ms, %d slides %.0f ms\n", peer_one * 1000, kSlides,
              peer_many * 1000);
  std::printf("per slide: ours %.3f ms, peer %.3f ms, %.1fx faster\n", ours_per, peer_per, peer_per / ours_per);
  return 0;
}
