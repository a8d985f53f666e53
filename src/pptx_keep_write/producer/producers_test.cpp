// The export road on decks other programs made: import, the page's kind of export with origin marks, the
// transitions, comments and keep passes through the dispatcher, then the written file checked by others.
#include <gtest/gtest.h>
#include <gumbo.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../../app/test_harness.h"
#include "quor/deck/manifest.h"
#include "quor/deck/source.h"
#include "quor/json/reader.h"
#include "quor/pptx_import/commands.h"
#include "quor/pptx_keep/html.h"
#include "quor/pptx_keep_write/commands.h"
#include "quor/pptx_keep_write/package.h"
#include "quor/pptx_keep_write/scan.h"

namespace {

namespace fs = std::filesystem;
namespace kw = quor::pptx_keep_write;
using quor::app::testing::Harness;
using quor::app::testing::shown;
using quor::app::testing::TempDir;

// Drives real decks through import, a simulated page export and the command passes, then checks
// the saved file with independent tools. A test makes an original, imports it into a Road, may
// edit a slide's stored HTML, and calls save with the slide order it wants. The answer carries a
// report of what was kept and the file as an array of bytes. check_written opens that file with
// other programs and imports it once more. Tools are looked up in the shell first, so a machine
// without them skips tests or steps.
bool have(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

// Quotes for a POSIX shell, where a single quote cannot be escaped inside single quotes: it's
// becomes 'it'\''s'.
std::string quote(const std::string& s) {
  std::string out = "'";
  for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A file that cannot be opened reads as an empty string, so a missing export shows up in later
// checks rather than here.
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The temporary stream closes at the end of the statement, so the bytes are written before a
// following command reads the file.
void write_all(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

std::string collapsed(std::string_view s) {
  std::string out;
  for (char c : s) {
    const bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f';
    if (blank) {
      // A blank is added only after other text, which also drops leading blanks; a blank, newline
      // and tab in a row become one space.
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

void text_of(const GumboNode* n, std::string& out) {
  if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE) {
    out += n->v.text.text;
    // The space keeps neighbouring text nodes apart, so two paragraphs do not run together;
    // collapsed later removes the surplus.
    out += ' ';
  } else if (n->type == GUMBO_NODE_ELEMENT) {
    for (unsigned i = 0; i < n->v.element.children.length; ++i)
      text_of(static_cast<const GumboNode*>(n->v.element.children.data[i]), out);
  }
}

struct Element {
  std::string key, text;
};

std::vector<Element> elements(const std::string& html) {
  std::vector<Element> out;
  auto doc = quor::pptx_keep::html::Document::parse(html);
  if (!doc) return out;
  // An element nested in another marked one is listed by itself, and its text also counts in the
  // outer one. HTML that does not parse gives an empty list.
  for (const auto* n : doc->select("[data-pptx]")) {
    std::string t;
    text_of(n, t);
    out.push_back({std::string(*quor::pptx_keep::html::attribute(n, "data-pptx")), collapsed(t)});
  }
  return out;
}

std::string byte_array(const std::string& bytes) {
  std::string out = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ',';
    // Without the cast a byte such as 0xEE could print as -18 where char is signed; it has to be
    // 238. bytes_of turns the numbers back into bytes.
    out += std::to_string(static_cast<unsigned char>(bytes[i]));
  }
  return out + "]";
}

std::string bytes_of(const quor::json::Value& array) {
  std::string out;
  for (const auto& b : array) out.push_back(static_cast<char>(b.get<int>()));
  return out;
}

std::string json_string(std::string_view s) {
  std::string out;
  quor::json::write_string(s, out);
  return out;
}

// One imported deck and the commands that save it. import fills folder and slides, so it must
// succeed before html, size, edit or save is called; dir holds the layout and the exported file
// between the steps of save.
struct Road : Harness {
  TempDir dir;
  fs::path folder;
  std::vector<quor::deck::SlideEntry> slides;
  std::vector<std::string> skipped;

  Road() {
    quor::pptx_import::register_import_commands(dispatcher);
    kw::register_keep_commands(dispatcher);
  }

  bool import(const fs::path& file) {
    {
      // The guard lives in its own block so that the lock is released before the import is given
      // the same state.
      auto g = app_state().lock();
      (**g).authorize_open(file.string());
    }
    auto report = quor::pptx_import::import_pptx_from(app_state(), file.string());
    EXPECT_TRUE(report) << (report ? "" : report.error());
    if (!report) return false;
    skipped = report->skipped;
    auto g = app_state().lock();
    // std::get throws unless the import left a folder as the deck's source; the other methods read
    // and write slides in that folder.
    folder = std::get<quor::deck::FolderSource>(*(**g).source).path;
    slides = (**g).manifest->slides;
    return true;
  }

  std::string html(std::size_t i) { return read_all(folder / slides[i].file); }

  // The kept original's slide size in inches.
  std::pair<double, double> size() {
    const std::string pres = read_all(folder / "pptx" / "ppt" / "presentation.xml");
    const auto tag = kw::tags(pres, "sldSz");
    if (tag.empty()) return {10, 5.625};
    // There are 914400 EMU to an inch, so the fallbacks 9144000 and 5143500 give the same 10 by
    // 5.625 as a missing tag does.
    return {std::stod(kw::attr_of(tag.front(), "cx").value_or("9144000")) / 914400,
            std::stod(kw::attr_of(tag.front(), "cy").value_or("5143500")) / 914400};
  }

  // Edits a deck slide as the editor would store it.
  void edit(std::size_t i, const std::string& from, const std::string& to) {
    std::string h = html(i);
    // Only the first occurrence is replaced. If the text is absent, the assertion fails the test
    // and leaves this method, but the caller carries on.
    const std::size_t at = h.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    h.replace(at, from.size(), to);
    write_all(folder / slides[i].file, h);
  }

  // The page's export of the given deck slides, through the three passes; answers the kept export.
  quor::json::Value save(const std::vector<std::size_t>& order) {
    // order holds indexes into the imported slides: {2, 0} exports the third slide first, then the
    // first, and leaves out the second.
    const auto [w, h] = size();
    std::string layout = "{\"width\":" + std::to_string(w) + ",\"height\":" + std::to_string(h) + ",\"slides\":[";
    for (std::size_t k = 0; k < order.size(); ++k) {
      if (k) layout += ',';
      layout += "{\"elements\":[";
      // Counted anew for each slide: the first element with a key is named key#0 and the next
      // key#1, the form in which fill_shapes records unchanged shapes.
      std::map<std::string, int> seen;
      const auto els = elements(html(order[k]));
      for (std::size_t e = 0; e < els.size(); ++e) {
        if (e) layout += ',';
        // The key travels in the shape's name between two private-use characters. check_written
        // later expects the opening one to be gone from the slides.
        const std::string name = "Text " + std::to_string(e) + "\xEE\x80\x86" + els[e].key + "#" +
                                 std::to_string(seen[els[e].key]++) + "\xEE\x80\x87";
        layout += "{\"name\":" + json_string(name) + ",\"text\":" + json_string(els[e].text) + "}";
      }
      layout += "]}";
    }
    layout += "]}";
    write_all(dir.path / "layout.json", layout);
    const fs::path out = dir.path / "export.pptx";
    const std::string cmd = "node " + quote(std::string(QUOR_TEST_DIR) + "/make_decks.js") + " " + quote(QUOR_SOURCE_DIR) +
                            " export " + quote((dir.path / "layout.json").string()) + " " + quote(out.string());
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    // The three arrays are left open here and closed where the commands are called. With three
    // slides the transitions are null, null, fade and the advance times null, null, 4000.
    std::string transitions = "[", advance = "[", comments = "[";
    for (std::size_t k = 0; k < order.size(); ++k) {
      transitions += std::string(k ? "," : "") + (k + 1 == order.size() ? "\"fade\"" : "null");
      advance += std::string(k ? "," : "") + (k + 1 == order.size() ? "4000" : "null");
      // Only the first exported slide gets comments: one, and a reply that points back to it
      // through c1.
      comments += std::string(k ? "," : "") +
                  (k == 0 ? R"([{"id":"c1","author":"Ann Author","text":"Looks good","created":"2024-05-01T10:00:00Z"},)"
                            R"({"id":"c2","author":"Bob","text":"Thanks","created":"2024-05-01T11:00:00Z","reply_to":"c1"}])"
                          : "[]");
    }
    // Each pass answers with the file as a byte array, which becomes the data of the next one. An
    // answer that does not start with a bracket is reported with its first 200 characters.
    std::string step = shown(call("add_pptx_transitions", "{\"data\":" + byte_array(read_all(out)) +
                                                             ",\"transitions\":" + transitions + "],\"advanceMs\":" + advance + "]}"));
    EXPECT_TRUE(step.starts_with("[")) << step.substr(0, 200);
    step = shown(call("add_pptx_comments", "{\"data\":" + step + ",\"comments\":" + comments + "]}"));
    EXPECT_TRUE(step.starts_with("[")) << step.substr(0, 200);
    std::string slides_arg = "[";
    for (std::size_t k = 0; k < order.size(); ++k) slides_arg += (k ? "," : "") + std::to_string(order[k]);
    const std::string kept = shown(call("keep_pptx_source", "{\"data\":" + step + ",\"slides\":" + slides_arg + "]}"));
    auto v = quor::json::parse(kept);
    EXPECT_TRUE(v) << kept.substr(0, 200);
    // On unreadable output the test has already failed above, and the caller gets an empty value.
    return v ? *v : quor::json::Value();
  }
};

// What others make of a written file: python's zipfile, xmllint on every XML part, the package's own
// links and content types, LibreOffice's PDF with each slide's text, and our import with the same texts.
void check_written(const std::string& bytes, const std::vector<std::vector<std::string>>& texts) {
  // texts holds, for each slide in saved order, strings that must appear; they need not be all the
  // text on the slide.
  TempDir dir;
  const fs::path file = dir.path / "saved.pptx";
  write_all(file, bytes);
  // testzip reads each entry and checks its CRC. Only XML and relationship parts are unpacked,
  // since xmllint takes nothing else.
  const std::string py = "python3 -c " + quote("import sys,zipfile,os\n"
                                               "z=zipfile.ZipFile(sys.argv[1])\n"
                                               "assert z.testzip() is None\n"
                                               "for n in z.namelist():\n"
                                               "  if n.endswith(('.xml','.rels')):\n"
                                               "    p=os.path.join(sys.argv[2],n); os.makedirs(os.path.dirname(p),exist_ok=True)\n"
                                               "    open(p,'wb').write(z.read(n))\n") +
                         " " + quote(file.string()) + " " + quote((dir.path / "x").string());
  ASSERT_EQ(std::system(py.c_str()), 0) << py;
  // Names are passed with null separators, so blanks or quotes in a part name do not split it.
  // xargs fails if one of the lint runs fails.
  const std::string lint = "find " + quote((dir.path / "x").string()) +
                           " -type f -print0 | xargs -0 xmllint --noout";
  EXPECT_EQ(std::system(lint.c_str()), 0) << lint;

  auto pkg = kw::Pkg::from_zip(bytes);
  ASSERT_TRUE(pkg) << pkg.error();
  for (const auto& [name, data] : pkg->parts) {
    // Covers each part, whether its type comes from an override or from the default for its
    // extension.
    EXPECT_TRUE(pkg->content_type(name)) << name;
    if (name.starts_with("ppt/slides/") && name.ends_with(".xml")) {
      EXPECT_TRUE(kw::refs_resolve(*pkg, name)) << name;
      EXPECT_EQ(data.find("\xEE\x80\x86"), std::string::npos) << name;
      // Internal links must lead to a part that exists in the file; external ones are not
      // followed.
      for (const auto& r : pkg->rels(name)) {
        if (!r.external) {
          EXPECT_TRUE(pkg->has(kw::resolve(name, r.target))) << name << " -> " << r.target;
        }
      }
    }
  }

  // Without either tool this step is left out silently, and the import below still checks the
  // texts.
  if (have("soffice") && have("pdftotext")) {
    // A profile of its own keeps the run apart from a LibreOffice that is already open. The two
    // commands are chained, so a failed conversion fails the step.
    const std::string pdf = "soffice -env:UserInstallation=file://" + (dir.path / "profile").string() +
                            " --headless --convert-to pdf " + quote(file.string()) + " --outdir " +
                            quote(dir.path.string()) + " >/dev/null 2>&1 && pdftotext " +
                            quote((dir.path / "saved.pdf").string()) + " " + quote((dir.path / "saved.txt").string());
    ASSERT_EQ(std::system(pdf.c_str()), 0) << pdf;
    // pdftotext breaks lines where the page does, so blanks are collapsed before looking for
    // phrases such as Alpha title.
    const std::string shown_text = collapsed(read_all(dir.path / "saved.txt"));
    for (const auto& slide : texts)
      for (const std::string& t : slide) EXPECT_NE(shown_text.find(t), std::string::npos) << t << " in\n" << shown_text;
  }

  // A second Road starts from a clean state, so this import reads only the saved file.
  Road again;
  ASSERT_TRUE(again.import(file));
  ASSERT_EQ(again.slides.size(), texts.size());
  for (const std::string& line : again.skipped) EXPECT_FALSE(line.ends_with("(not kept, for safety)")) << line;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::string body;
    // Joins the texts of all marked elements, because a string may sit in any of them.
    for (const auto& e : elements(again.html(i))) body += e.text + " ";
    for (const std::string& t : texts[i]) EXPECT_NE(body.find(t), std::string::npos) << "slide " << i + 1 << ": " << t;
  }
}

// k counts from 1, as part names do. A file that does not open and a missing slide both give an
// empty string, which fails the comparisons in the tests.
std::string slide_part(const std::string& bytes, int k) {
  auto pkg = kw::Pkg::from_zip(bytes);
  if (!pkg) return {};
  auto it = pkg->parts.find("ppt/slides/slide" + std::to_string(k) + ".xml");
  return it == pkg->parts.end() ? std::string() : it->second;
}

TEST(ProducerRoad, PptxGenJsOriginal) {
  if (!have("node") || !have("xmllint")) GTEST_SKIP() << "node and xmllint are needed";
  if (!fs::exists(fs::path(QUOR_SOURCE_DIR) / "node_modules" / "pptxgenjs")) GTEST_SKIP() << "pptxgenjs is not installed";
  TempDir dir;
  const fs::path original = dir.path / "deck.pptx";
  const std::string cmd = "node " + quote(std::string(QUOR_TEST_DIR) + "/make_decks.js") + " " + quote(QUOR_SOURCE_DIR) +
                          " original " + quote(original.string());
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  const std::string orig = read_all(original);
  // Opened once and shared by the cases below; only the first compares its slide parts.
  auto orig_pkg = kw::Pkg::from_zip(orig);
  ASSERT_TRUE(orig_pkg);

  {
    Road road;
    ASSERT_TRUE(road.import(original));
    const auto kept = road.save({0, 1, 2});
    // Nothing was edited, so each slide must stay whole and match the original byte for byte,
    // despite the transition and comments added on the way.
    EXPECT_EQ(kept["report"]["whole"], 3) << kept["report"].dump();
    const std::string bytes = bytes_of(kept["data"]);
    for (int k = 1; k <= 3; ++k)
      EXPECT_EQ(slide_part(bytes, k), orig_pkg->parts.at("ppt/slides/slide" + std::to_string(k) + ".xml")) << k;
    check_written(bytes, {{"Alpha title", "Go to Gamma"}, {"Beta box"}, {"Gamma box"}});
  }
  {
    Road road;
    ASSERT_TRUE(road.import(original));
    // Index 1 is the second slide. The edit changes its body fingerprint, so it is rebuilt with
    // the new text while the other two stay whole.
    road.edit(1, "Beta box", "Beta edited");
    const auto kept = road.save({0, 1, 2});
    EXPECT_EQ(kept["report"]["whole"], 2) << kept["report"].dump();
    EXPECT_EQ(kept["report"]["spliced"], 1);
    EXPECT_EQ(kept["report"]["shapes"], 1);  // the picture, as PowerPoint had it
    const std::string bytes = bytes_of(kept["data"]);
    EXPECT_NE(slide_part(bytes, 2).find("Beta edited"), std::string::npos);
    check_written(bytes, {{"Alpha title"}, {"Beta edited"}, {"Gamma box"}});
  }
  {
    Road road;
    ASSERT_TRUE(road.import(original));
    // Slide 2 deleted, slide 3 first: slide 1's link to slide 3 follows it to position 1.
    const auto kept = road.save({2, 0});
    // Leaving out and reordering slides does not count as a change: both remaining ones are still
    // copied whole.
    EXPECT_EQ(kept["report"]["whole"], 2) << kept["report"].dump();
    const std::string bytes = bytes_of(kept["data"]);
    auto pkg = kw::Pkg::from_zip(bytes);
    ASSERT_TRUE(pkg);
    bool linked = false;
    // The old first slide is now slide2.xml. Relationship targets are relative to the part's
    // folder, hence the bare slide1.xml.
    for (const auto& r : pkg->rels("ppt/slides/slide2.xml")) linked = linked || (r.target == "slide1.xml");
    EXPECT_TRUE(linked);
    EXPECT_FALSE(pkg->has("ppt/slides/slide3.xml"));
    // The only picture was on the deleted slide, so no media may be left behind.
    for (const auto& [name, data] : pkg->parts) EXPECT_FALSE(name.starts_with("ppt/media/")) << name;
    check_written(bytes, {{"Gamma box"}, {"Alpha title"}});
  }
}

TEST(ProducerRoad, LibreOfficeOriginal) {
  if (!have("node") || !have("xmllint") || !have("soffice")) GTEST_SKIP() << "node, xmllint and LibreOffice are needed";
  if (!fs::exists(fs::path(QUOR_SOURCE_DIR) / "node_modules" / "pptxgenjs")) GTEST_SKIP() << "pptxgenjs is not installed";
  TempDir dir;
  const std::string fodp = std::string(QUOR_SOURCE_DIR) + "/src/pptx_keep/producer/fixtures/round_trip.fodp";
  const std::string cmd = "soffice -env:UserInstallation=file://" + (dir.path / "profile").string() +
                          " --headless --convert-to pptx " + quote(fodp) + " --outdir " + quote(dir.path.string()) +
                          " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  // The converter names its output after the input file, round_trip.fodp.
  const fs::path original = dir.path / "round_trip.pptx";
  auto orig_pkg = kw::Pkg::from_zip(read_all(original));
  ASSERT_TRUE(orig_pkg);
  Road road;
  ASSERT_TRUE(road.import(original));
  ASSERT_EQ(road.slides.size(), 2u);
  std::vector<std::vector<std::string>> texts;
  // The expected texts come from the import itself, taken before saving. Strings under four bytes
  // are left out, as they would match almost anywhere.
  for (std::size_t i = 0; i < 2; ++i) {
    texts.emplace_back();
    for (const auto& e : elements(road.html(i)))
      if (e.text.size() >= 4) texts.back().push_back(e.text);
  }
  const auto kept = road.save({0, 1});
  // LibreOffice writes its parts differently from pptxgenjs, and both slides must still come
  // through whole and byte for byte.
  EXPECT_EQ(kept["report"]["whole"], 2) << kept["report"].dump();
  const std::string bytes = bytes_of(kept["data"]);
  for (int k = 1; k <= 2; ++k)
    EXPECT_EQ(slide_part(bytes, k), orig_pkg->parts.at("ppt/slides/slide" + std::to_string(k) + ".xml")) << k;
  check_written(bytes, texts);
}

}  // namespace
