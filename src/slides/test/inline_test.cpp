// The display copy: pictures and models as data: addresses, markers for what cannot be read, the viewer
// script, and the one-pass rewrite giving what the search-from-the-top definition gives.
#include <gtest/gtest.h>

#include <random>

#include "quor/base/base64.h"
#include "quor/slides/inline.h"
#include "quor/slides/seams.h"
#include "quor/slides/slide_doc.h"
#include "support.h"

namespace quor::slides {
namespace {

using quor::deck::ArchiveSource;
using testing::count;
using testing::warnings_of;

// Builds the archive in memory only. The path names no real file, so whatever a test reads has to
// come from the members given here.
ArchiveSource deck_with(std::map<std::string, std::string> members) {
  ArchiveSource a;
  a.path = "/nowhere/deck.qvnx";
  for (auto& [k, v] : members) a.files[k] = v;
  return a;
}

// append_base64 adds to the end of a string it is given; this wraps it so that expected values can
// be written as one expression.
std::string b64(std::string_view bytes) {
  std::string out;
  quor::append_base64(bytes, out);
  return out;
}

// Installs a viewer script for one scope. The hooks are global, so the destructor takes them out
// again even when a failed ASSERT leaves the test early; otherwise the tests that expect no script
// would depend on the order they run in.
struct ViewerInstalled {
  ViewerInstalled() {
    ModelViewerHooks h;
    h.script = "/* viewer */";
    set_model_viewer_hooks(std::move(h));
  }
  ~ViewerInstalled() { clear_model_viewer_hooks(); }
};

TEST(InlineAssets, PicturesAndTheirMarkers) {
  const quor::deck::PresentationSource deck =
      deck_with({{"images/a.png", "PNGDATA"}, {"images/b.JPG", "jpg"}, {"images/c.svg", "<svg/>"}});
  struct Row {
    std::string in, out;
    std::size_t warnings;
  };
  // The type follows the extension with its case, so b.JPG becomes application/octet-stream. A
  // missing picture loses its src but keeps its other attributes, and its marker carries the "./"
  // form although the page wrote the short one. The unclosed picture in the last row still gains
  // "./", because that rewrite does not need the closing quote.
  const std::vector<Row> rows{
      {R"(<img src="images/a.png">)", R"(<img src="data:image/png;base64,)" + b64("PNGDATA") + R"(">)", 0},
      {R"(<img src="./images/c.svg">)", R"(<img src="data:image/svg+xml;base64,)" + b64("<svg/>") + R"(">)", 0},
      {R"(<img src="images/b.JPG">)", R"(<img src="data:application/octet-stream;base64,)" + b64("jpg") + R"(">)", 0},
      {R"(<img src="images/gone.png" alt="x">)", R"(<img data-missing-img="./images/gone.png" alt="x">)", 1},
      {R"(<img src="other/a.png"><img src="https://example.org/images/a.png">)",
       R"(<img src="other/a.png"><img src="https://example.org/images/a.png">)", 0},
      // No closing quote ends the picture pass; later pictures stay as written.
      {R"(<img src="images/a.png"><img src="images/a.png)", R"(<img src="data:image/png;base64,)" + b64("PNGDATA") +
                                                              R"("><img src="./images/a.png)", 0},
  };
  for (const Row& r : rows) {
    std::string got;
    // warnings_of runs the call and hands back the lines it logged, so output and warning count
    // come from the same run.
    const auto lines = warnings_of([&] { got = inline_assets(r.in, deck); });
    EXPECT_EQ(got, r.out) << r.in;
    EXPECT_EQ(lines.size(), r.warnings) << r.in;
  }
  const auto lines = warnings_of([&] { (void)inline_assets(R"(<img src="images/gone.png">)", deck); });
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "failed to read image: ./images/gone.png");
}

// Size alone does not stop a picture from being inlined. Base64 writes 4 characters for every 3
// bytes begun: 800000 bytes make 266667 groups, hence the 1066668 in the message.
TEST(InlineAssets, LargePicturesAreInlinedWithAWarning) {
  const quor::deck::PresentationSource deck = deck_with({{"images/big.webp", std::string(800'000, 'x')}});
  std::string got;
  const auto lines = warnings_of([&] { got = inline_assets(R"(<img src="images/big.webp">)", deck); });
  EXPECT_TRUE(got.starts_with(R"(<img src="data:image/webp;base64,)"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "large inlined image ./images/big.webp: 800000 source bytes, 1066668 base64 bytes (consider resizing)");
}

TEST(InlineAssets, ModelsAndTheViewer) {
  const ViewerInstalled viewer;
  // The huge model is one byte over the limit, 25165825 bytes against 25165824, so the check would
  // catch a limit that is off by one.
  quor::deck::PresentationSource deck =
      deck_with({{"models/m.glb", "GLB"}, {"models/huge.glb", std::string(kMaxInlineModelBytes + 1, 'g')}});
  // The viewer block as a deck stores it, with a newline on either side. Both newlines have to go
  // with the block, or the text around it would gain blank lines.
  const std::string stored_block = "\n<!-- === QUORVINE MODEL VIEWER === -->\n<script src=\"viewer/qv-model.js\"></script>\n"
                                   "<!-- === END MODEL VIEWER === -->\n";
  {
    const std::string got = inline_assets(
        "<body><div data-qv-model=\"./models/m.glb\"></div>" + stored_block + "</body>", deck);
    // The stored block is gone and the installed script stands directly before the closing body
    // tag, so the page holds one viewer and not two.
    EXPECT_EQ(got, "<body><div data-qv-model=\"data:model/gltf-binary;base64," + b64("GLB") +
                       "\"></div><script>\n/* viewer */\n</script>\n</body>");
  }
  {
    std::string got;
    const auto lines = warnings_of([&] { got = inline_assets(R"(<div data-qv-model="models/none.glb"></div>)", deck); });
    // The missing model still brings in the viewer. With no closing body tag to stand before, the
    // script goes at the end, after a newline of its own.
    EXPECT_EQ(got, "<div data-qv-model-error=\"Model file models/none.glb is missing\"></div>\n<script>\n/* viewer */\n</script>\n");
    ASSERT_EQ(lines.size(), 1u);
    // Only the start is compared, which leaves the rest of the reader's message free to change.
    EXPECT_TRUE(lines[0].starts_with("failed to read model models/none.glb: File not found in archive")) << lines[0];
  }
  {
    std::string got;
    const auto lines = warnings_of([&] { got = inline_assets(R"(<div data-qv-model="models/huge.glb"></div>)", deck); });
    // The page gets the size in whole megabytes, 25165825 / 1048576 giving 24, while the warning
    // below has the exact byte count.
    EXPECT_NE(got.find(R"(data-qv-model-error="Model is 24 MB, too large to show in the editor")"), std::string::npos);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "model too large to preview: models/huge.glb (25165825 bytes)");
  }
  // A picture pass cut short by an open quote still lets the models through.
  EXPECT_NE(inline_assets(R"(<img src="images/x.png<div data-qv-model="models/m.glb">)", deck).find("gltf-binary"),
            std::string::npos);
  // Without a model no viewer script, and the stored block goes.
  EXPECT_EQ(inline_assets("<body><p>x</p>" + stored_block + "</body>", deck), "<body><p>x</p></body>");
}

// No ViewerInstalled here, so the hooks are unset: a page with a model then gets no script element
// at all, not an empty one.
TEST(InlineAssets, NoViewerInThisBuildLeavesNoScript) {
  const quor::deck::PresentationSource deck = deck_with({{"models/m.glb", "GLB"}});
  EXPECT_EQ(count(inline_assets(R"(<body><div data-qv-model="models/m.glb"></div></body>)", deck), "<script"), 0u);
}

// The definition: rewrite the short forms, then find the first reference from the top and replace it,
// again and again.
std::string by_definition(std::string html, const quor::deck::PresentationSource& deck) {
  // Goes left to right and continues after each match, so text it has just put in is not searched
  // again.
  auto replace_all = [](std::string s, const std::string& from, const std::string& to) {
    std::string out;
    std::size_t pos = 0;
    for (std::size_t at; (at = s.find(from, pos)) != std::string::npos; pos = at + from.size()) out += s.substr(pos, at - pos) + to;
    return out + s.substr(pos);
  };
  // Done once, before any replacement. A short form that only comes about later, when a
  // replacement joins the text after it, therefore stays as written, because the loop looks for
  // the "./" form alone.
  html = replace_all(html, "src=\"images/", "src=\"./images/");
  // Starting again from the top means inserted text is searched too. If a replacement ends in
  // src=" and ./images/a" follows it, the two form a new reference, and the next turn replaces
  // that as well.
  for (;;) {
    const std::size_t at = html.find("src=\"./images/");
    if (at == std::string::npos) break;
    // The 5 skips src=" so that the search finds the closing quote and not the opening one.
    const std::size_t close = html.find('"', at + 5);
    // An unclosed reference ends the whole picture loop; searching from the top would only find
    // the same one again.
    if (close == std::string::npos) break;
    const std::string name = html.substr(at + 5, close - at - 5);
    auto bytes = quor::deck::read_file(deck, name);
    const std::string attr = bytes ? "src=\"data:" + std::string(picture_type(name)) + ";base64," + b64(*bytes) + "\""
                                   : "data-missing-img=\"" + name + "\"";
    // The range runs through the closing quote, since attr brings its own.
    html.replace(at, close + 1 - at, attr);
  }
  // Models are brought to the form without "./", the opposite of pictures. This loop starts only
  // when all pictures are done, so it also sees the text they put in.
  html = replace_all(html, "data-qv-model=\"./models/", "data-qv-model=\"models/");
  for (;;) {
    const std::size_t at = html.find("data-qv-model=\"models/");
    if (at == std::string::npos) break;
    // The 15 is the length of data-qv-model=" including its quote.
    const std::size_t close = html.find('"', at + 15);
    if (close == std::string::npos) break;
    const std::string name = html.substr(at + 15, close - at - 15);
    auto bytes = quor::deck::read_file(deck, name);
    const std::string attr = bytes ? "data-qv-model=\"data:model/gltf-binary;base64," + b64(*bytes) + "\""
                                   : "data-qv-model-error=\"Model file " + name + " is missing\"";
    html.replace(at, close + 1 - at, attr);
  }
  // Nothing is added after the strip, so this definition holds only while no viewer hooks are
  // installed, as in the test below.
  return strip_marked_block(html, kModelViewerBlock);
}

TEST(InlineAssets, OnePassMatchesTheDefinition) {
  // Members whose bytes encode to text ending in "src=" and "data-qv-model=" make replacements whose tail
  // joins the following text.
  quor::deck::PresentationSource deck = deck_with({{"images/a", "x"},
                                                   {"images/s", std::string("\xb2\xb7", 2)},  // encodes as "src="
                                                   {"images/src=", "q"},
                                                   {"models/m", "m"}});
  // Fragments of references rather than random characters, so that short strings often hold whole,
  // broken, nested and joined references.
  const std::vector<std::string> pieces{"src=\"", "images/", "./images/", "a", "s", "src=", "\"", "<", "data-qv-model=\"",
                                        "models/", "./models/", "m", " "};
  // The fixed seed gives the same strings on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1), len(1, 14);
  std::vector<std::string> mismatches;
  (void)warnings_of([&] {
    // Stops at the first mismatch; the failure message then shows just that one input.
    for (int round = 0; round < 20000 && mismatches.empty(); ++round) {
      std::string html;
      // The length is drawn once, in the loop's initialiser, giving 1 to 14 pieces.
      for (std::size_t n = len(rng); n > 0; --n) html += pieces[pick(rng)];
      if (inline_assets(html, deck) != by_definition(html, deck)) mismatches.push_back(html);
    }
  });
  // Comparing with an empty list, instead of testing for emptiness, makes the failure print the
  // offending markup.
  EXPECT_EQ(mismatches, std::vector<std::string>());
}

}  // namespace
}  // namespace quor::slides
