// PowerPoint packages written by programs that are not ours, made at test time: a PptxGenJS deck into which
// make_pptxgenjs.js writes comments and a timing tree, and LibreOffice Impress's conversion of
// fixtures/round_trip.fodp. Each passes the package check whole, and the comments and animations read from
// it are the ones written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "quor/json/reader.h"
#include "quor/pptx_anim/read.h"
#include "quor/pptx_comments/read.h"
#include "quor/pptx_keep/check.h"
#include "quor/pptx_keep_write/refs.h"
#include "quor/pptx_keep_write/scan.h"

namespace {

namespace fs = std::filesystem;
using quor::pptx_anim::Entrance;
using quor::pptx_anim::NotPlayed;
using quor::pptx_comments::Imported;
using quor::pptx_keep::PartMap;

// Asks the shell whether the tool can be found, with its output silenced. The name goes in
// unquoted, so pass plain command names only.
bool have(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

// Wraps the text in single quotes for the shell. A quote inside closes the string, adds an escaped
// quote and opens it again: it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
  std::string out = "'";
  for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A folder of its own, removed when the test ends.
struct TempDir {
  fs::path path;
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "quor-keep-producers-XXXXXX").string();
    // mkdtemp replaces the X characters in the buffer itself, hence the mutable string. If it
    // fails, path stays empty, which each test asserts against before using the folder.
    if (mkdtemp(pattern.data())) path = pattern;
  }
  ~TempDir() {
    // The overload with an error code does not throw when removal fails; an exception leaving a
    // destructor would end the whole test program.
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

std::string read_all(const fs::path& p) {
  // Binary mode keeps the package bytes as they are on disk. A file that cannot be opened reads as
  // an empty string.
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The package read as an import reads it, then checked: nothing may be refused.
PartMap checked_whole(const std::string& bytes) {
  auto parts = quor::pptx_keep::read_parts(bytes);
  EXPECT_TRUE(parts) << (parts ? "" : parts.error());
  // The ASSERT macros need a function returning void, so a failure here returns an empty map, and
  // the callers assert that the map is not empty.
  if (!parts) return {};
  auto checked = quor::pptx_keep::check_package(*parts);
  EXPECT_TRUE(checked) << (checked ? "" : checked.error());
  if (!checked) return {};
  // The message is built only when the expectation fails, so when there is at least one reason to
  // show.
  EXPECT_TRUE(checked->reasons.empty()) << quor::pptx_keep::refused_lines(checked->reasons)[0];
  EXPECT_EQ(checked->parts.size(), parts->size());
  for (const auto& [name, data] : *parts) {
    // Relationship parts are left out of the byte comparison, though the size test above still
    // counts them. Every other part must come through the check unchanged.
    if (!name.ends_with(".rels")) {
      EXPECT_EQ(checked->parts.at(name), data) << name;
    }
  }
  // Returns the parts as read, not the checked copies, so the tests below look at what the
  // producing program wrote.
  return *parts;
}

// Finds the comment parts through the slide's relationships, as `slide` counts from 1 in the part
// name. A slide without a relationship part gives an empty list of names.
std::vector<Imported> comments_of(const PartMap& parts, std::size_t slide) {
  namespace kw = quor::pptx_keep_write;
  const std::string part = "ppt/slides/slide" + std::to_string(slide) + ".xml";
  std::vector<std::string> names;
  const auto rels_part = parts.find(kw::rels_name(part));
  if (rels_part != parts.end()) {
    const auto rels = quor::pptx_keep::parse_rels_checked(rels_part->second);
    EXPECT_TRUE(rels);
    if (rels) {
      // Chosen by the target's path, not by the relationship type, so one filter serves different
      // kinds of comment part. A target such as "../comments/comment1.xml" is relative to the
      // slide and has to be resolved before it can be looked up.
      for (const auto& r : *rels)
        if (r.target.find("comments/") != std::string::npos) names.push_back(kw::resolve(part, r.target));
    }
  }
  // Holds `parts` by reference, which is enough because it is used only within the call below.
  const auto reader = [&](std::string_view name) -> std::optional<std::string> {
    const auto it = parts.find(std::string(name));
    if (it == parts.end()) return std::nullopt;
    return it->second;
  };
  return quor::pptx_comments::read_for_slide(reader, names, slide);
}

// The cNvPr id of the shape of the slide's tree whose text is `text`.
std::string shape_with_text(const std::string& slide, const std::string& text) {
  namespace kw = quor::pptx_keep_write;
  // The answers in brackets can equal no numeric id, so a failed search shows up as a readable
  // mismatch in the caller's comparison.
  const auto tree = kw::find_element(slide, "p:spTree");
  if (!tree) return "(no tree)";
  for (const auto& child : kw::children(slide, tree->start)) {
    const std::string_view shape = std::string_view(slide).substr(child.start, child.end - child.start);
    // Looks for the text as one whole, still escaped run, so wording split over several runs would
    // not be found.
    if (shape.find("<a:t>" + text + "</a:t>") == std::string_view::npos) continue;
    const auto ids = kw::cnvpr_ids(shape);
    if (!ids.empty()) return std::to_string(ids.front());
  }
  return "(no shape)";
}

TEST(Producers, PptxGenJsDeck) {
  if (!have("node")) GTEST_SKIP() << "node is not installed";
  if (!fs::exists(fs::path(QUOR_SOURCE_DIR) / "node_modules" / "pptxgenjs")) GTEST_SKIP() << "pptxgenjs is not installed";
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  const fs::path deck = dir.path / "deck.pptx", ids_file = dir.path / "ids.json";
  // Every path is quoted, since the source or temporary folder may contain spaces. The script
  // takes the source folder, the deck to write and the file for the shape ids, in that order.
  const std::string cmd = "node " + quote(std::string(QUOR_TEST_DIR) + "/make_pptxgenjs.js") + " " + quote(QUOR_SOURCE_DIR) +
                          " " + quote(deck.string()) + " " + quote(ids_file.string());
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  const PartMap parts = checked_whole(read_all(deck));
  // Stops here on an empty map, because parts.at below would throw.
  ASSERT_FALSE(parts.empty());

  // The texts must come back with their entities resolved, and the reply must name the first
  // comment's id, "s1-0-1", as its parent.
  EXPECT_EQ(comments_of(parts, 1),
            (std::vector<Imported>{{"s1-0-1", "Ann", "Please check <this>", "2024-05-06T07:08:09.100Z", std::nullopt, true},
                                   {"s1-1-1", "Bob & Co", "Checked & done", "2024-05-06T08:00:00Z", "s1-0-1", true}}));
  const std::string top = "s2-1B2C3D4E-0000-4000-8000-000000000001";
  // The times are compared as written: the reply keeps its +02:00 offset and is not converted to
  // UTC.
  EXPECT_EQ(comments_of(parts, 2),
            (std::vector<Imported>{{top, "Ann", "Line one\nLine two", "2024-05-07T10:00:00.000Z", std::nullopt, false},
                                   {"s2-1B2C3D4E-0000-4000-8000-000000000002", "Bob & Co", "Agreed",
                                    "2024-05-07T11:00:00.000+02:00", top, false}}));

  // The script reports which shape ids the deck ended up with, so the expectations below do not
  // hard-code them.
  auto ids = quor::json::parse(read_all(ids_file));
  ASSERT_TRUE(ids);
  const std::string fade = (*ids)["fade"], fly = (*ids)["fly"], wipe = (*ids)["wipe"];
  const auto anims = quor::pptx_anim::read(parts.at("ppt/slides/slide1.xml"));
  EXPECT_EQ(anims.entrances, (std::vector<Entrance>{{fade, "fade-in", 0, 750},
                                                    {fly, "fly-in-left", 0, 1000},
                                                    {wipe, "wipe-in-down", 1000, 500}}));
  // Effects that give no entrance must still be counted; the counters add up to two for this
  // slide.
  EXPECT_EQ(anims.not_played, (NotPlayed{0, 1, 0, 0, 1}));
  EXPECT_TRUE(quor::pptx_anim::read(parts.at("ppt/slides/slide2.xml")).entrances.empty());
}

TEST(Producers, LibreOfficeDeck) {
  if (!have("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  // A profile of its own, so that parallel runs and a person's LibreOffice do not meet.
  const std::string cmd = "soffice -env:UserInstallation=file://" + (dir.path / "profile").string() +
                          " --headless --convert-to pptx " + quote(std::string(QUOR_TEST_DIR) + "/fixtures/round_trip.fodp") +
                          " --outdir " + quote((dir.path / "out").string()) + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  // The converter names its output after the input file, with the new extension, in the folder
  // given by --outdir.
  const PartMap parts = checked_whole(read_all(dir.path / "out" / "round_trip.pptx"));
  ASSERT_FALSE(parts.empty());

  const auto comments = comments_of(parts, 1);
  // An ASSERT, since the lines below index both comments.
  ASSERT_EQ(comments.size(), 2u);
  // LibreOffice numbers the authors itself and writes nine fractional digits without a zone.
  EXPECT_EQ(comments[0].author, "Ann Author");
  EXPECT_EQ(comments[0].text, "First note, more");
  // Only the beginning and the final Z are tested, which leaves open how many fractional digits
  // are kept.
  EXPECT_TRUE(comments[0].created.starts_with("2024-03-04T05:06:07.123")) << comments[0].created;
  EXPECT_TRUE(comments[0].created.ends_with("Z"));
  EXPECT_EQ(comments[1].author, "Bob Builder");
  EXPECT_EQ(comments[1].text, "Second note");
  EXPECT_TRUE(comments[1].created.starts_with("2024-03-05T00:00:00")) << comments[1].created;
  for (const auto& c : comments) {
    EXPECT_TRUE(c.id.starts_with("s1-")) << c.id;
    EXPECT_EQ(c.reply_to, std::nullopt);
    EXPECT_FALSE(c.resolved);
  }
  // Replies refer to comments by id, so two comments of one slide must not share one.
  EXPECT_NE(comments[0].id, comments[1].id);
  // The comments belong to slide 1 and must not turn up on another slide.
  EXPECT_TRUE(comments_of(parts, 2).empty());

  const std::string& slide = parts.at("ppt/slides/slide2.xml");
  const auto anims = quor::pptx_anim::read(slide);
  // The shapes are found by their visible text, so the test does not depend on the ids the
  // conversion hands out. The shape that simply appears is expected as a "fade-in" whose last
  // number is 0.
  EXPECT_EQ(anims.entrances, (std::vector<Entrance>{{shape_with_text(slide, "Fades in"), "fade-in", 0, 2000},
                                                    {shape_with_text(slide, "Flies in"), "fly-in-up", 0, 1000},
                                                    {shape_with_text(slide, "Appears"), "fade-in", 2000, 0}}));
  EXPECT_EQ(anims.not_played, (NotPlayed{1, 0, 0, 0, 1}));
}

}  // namespace
