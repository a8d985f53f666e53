// The imported deck as the deck writer leaves it on disk: members, manifest, fields, links between
// slides, the kept original and its index.
#include "quor/pptx_import/deck_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>

#include "quor/deck/archive.h"
#include "quor/pptx_keep/fingerprints.h"
#include "quor/pptx_keep/index.h"
#include "quor/slides/fields.h"
#include "quor/slides/slide_doc.h"

namespace quor::pptx_import {
namespace {

namespace fs = std::filesystem;
using quor::deck::Manifest;

// mkdtemp gives every Folder a directory of its own and the destructor deletes it with its
// contents. The Folder must therefore outlive any Written made from it, and helpers take it by
// reference, because destroying a copy would remove the directory early.
struct Folder {
  fs::path path;
  Folder() {
    // mkdtemp fills in the X characters in place, so the template has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/quor-import-writer-XXXXXX";
    path = ::mkdtemp(tmpl);
  }
  ~Folder() { fs::remove_all(path); }
};

// Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty string and no
// failure, so a check that some text is absent means something only beside one that finds text in
// the same member.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The body goes straight in front of the closing div, so callers end it with a newline of their
// own.
std::string slide_html(const std::string& body) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<style>\n.slide { position: relative; }\n</style>\n</head>\n"
         "<body>\n<div class=\"slide\">\n" + body + "</div>\n</body>\n</html>\n";
}

// Slide k, counted from 0, carries the number k + 1 in its title, text and data-pptx key. A test
// can thus tell from a stored document which slide it came from, although the file names are
// generated.
ImportedDeck deck_of(std::size_t slides) {
  ImportedDeck d;
  for (std::size_t k = 0; k < slides; ++k) {
    ImportedSlide s;
    s.title = "Slide " + std::to_string(k + 1);
    s.html = slide_html("<p data-pptx=\"deckid0001/" + std::to_string(k + 1) + "/2\">Text " + std::to_string(k + 1) +
                        "</p>\n");
    d.slides.push_back(std::move(s));
  }
  return d;
}

// The manifest is the one import_into answered, while members are read from disk at each call.
// Slides are found through the manifest's file names, and at() throws when k is past the last
// slide.
struct Written {
  Manifest manifest;
  fs::path folder;
  std::string member(const std::string& name) const { return slurp(folder / name); }
  std::string slide(std::size_t k) const { return member(manifest.slides.at(k).file); }
};

// EXPECT is used because gtest's ASSERT macros return without a value and do not compile in a
// function that returns one. After a failed import the caller gets an empty manifest, so its own
// checks fail as well.
Written write(const Folder& f, const ImportedDeck& deck, const std::string& title = "results") {
  quor::deck::PresentationSource source = quor::deck::FolderSource{f.path};
  auto m = import_into(source, deck, title);
  EXPECT_TRUE(m) << (m ? "" : m.error());
  return Written{m ? *m : Manifest{}, f.path};
}

bool has_fields(const std::string& html) { return html.find("QUORVINE FIELDS") != std::string::npos; }

TEST(ImportInto, ManifestKeysAndMembers) {
  Folder f;
  ImportedDeck deck = deck_of(3);
  deck.images = {{"images/pptx-1.png", "PNG"}};
  deck.data = {{"data/pptx-chart-1.csv", "a,b\n1,2\n"}};
  deck.slides[1].notes = "Say this";
  deck.slides[1].section = "Middle";
  deck.slides[1].transition = "fade";
  deck.slides[1].hidden = true;
  deck.slides[1].advance_after = 4.5;
  // The second comment answers the first by naming its id, so ids and their order must survive the
  // import for the reply to find its parent.
  deck.slides[2].comments = {{"s3-0-1", "Ann", "Check", "2024-01-02T03:04:05Z", std::nullopt, true},
                             {"s3-0-2", "Bob", "Done", "2024-01-03T00:00:00Z", std::string("s3-0-1"), false}};
  // This effect is recorded apart from the plain transition field and comes back below as the
  // extra key pptxTransition, on this slide only.
  deck.slides[2].pptx_transition = quor::json::Value::object({{"effect", "vortex"}});
  const Written w = write(f, deck);
  const Manifest& m = w.manifest;
  EXPECT_EQ(m.version, "1.0.0");
  EXPECT_EQ(m.title, "results");
  EXPECT_EQ(m.description, "Imported from results");
  EXPECT_EQ(m.author.name, "Unknown");
  EXPECT_FALSE(m.author.email);
  EXPECT_EQ(m.aspect_ratio, std::optional<std::string>("auto"));
  // Two empty optionals compare equal, so the next comparison proves nothing unless created is
  // known to be set.
  ASSERT_TRUE(m.created);
  EXPECT_EQ(m.created, m.modified);
  EXPECT_EQ(m.images, std::vector<std::string>{"images/pptx-1.png"});
  EXPECT_EQ(m.data, std::vector<std::string>{"data/pptx-chart-1.csv"});
  EXPECT_FALSE(m.fields);
  EXPECT_EQ(w.member("images/pptx-1.png"), "PNG");
  EXPECT_EQ(w.member("data/pptx-chart-1.csv"), "a,b\n1,2\n");
  ASSERT_EQ(m.slides.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(m.slides[k].index, std::optional<std::uint64_t>(k));
    // regex_match must cover the entire name, so a folder prefix or a ninth character would fail.
    EXPECT_TRUE(std::regex_match(m.slides[k].file, std::regex("[a-z0-9]{8}\\.html"))) << m.slides[k].file;
    EXPECT_NE(w.slide(k).find("Text " + std::to_string(k + 1)), std::string::npos);
    // The generated theme block is in, no header or footer block.
    EXPECT_NE(w.slide(k).find("QUORVINE THEME"), std::string::npos);
    EXPECT_FALSE(has_fields(w.slide(k)));
    // An id is given to a slide that another slide links to, and this deck has no links.
    EXPECT_FALSE(m.slides[k].id);
  }
  const auto& middle = m.slides[1];
  EXPECT_EQ(middle.notes, std::optional<std::string>("Say this"));
  EXPECT_EQ(middle.section, std::optional<std::string>("Middle"));
  EXPECT_EQ(middle.transition, std::optional<std::string>("fade"));
  EXPECT_TRUE(middle.hidden);
  ASSERT_TRUE(middle.advance);
  // A single number of seconds, 4.5, becomes a record with a mode and a time. A slide without
  // advance_after gets no record at all, as slide 0 shows.
  EXPECT_EQ(middle.advance->mode, "after");
  EXPECT_EQ(middle.advance->seconds, 4.5);
  EXPECT_FALSE(m.slides[0].advance);
  ASSERT_EQ(m.slides[2].comments.size(), 2u);
  EXPECT_EQ(m.slides[2].comments[1].reply_to, std::optional<std::string>("s3-0-1"));
  EXPECT_TRUE(m.slides[2].comments[0].resolved);
  EXPECT_EQ(m.slides[2].extra.at("pptxTransition")["effect"], "vortex");
  EXPECT_EQ(m.slides[0].extra.count("pptxTransition"), 0u);
  // The manifest on disk reads back as the one answered, and no original is kept.
  auto on_disk = Manifest::from_json_text(w.member("manifest.json"));
  ASSERT_TRUE(on_disk) << on_disk.error();
  EXPECT_EQ(on_disk->slides, m.slides);
  EXPECT_FALSE(fs::exists(f.path / "pptx"));
}

TEST(ImportInto, HeaderAndFooterFields) {
  // A date that updates is recorded as "today" without text, and one that does not as "fixed" with
  // its text, here "1 May". When nothing is shown the answer is no record, not a record full of
  // false values.
  struct Case {
    const char* what;
    ImportedFields fields;
    std::optional<quor::deck::DeckFields> want;
  } cases[] = {
      {"nothing shown", {}, std::nullopt},
      {"a footer alone", {std::nullopt, "Acme", false, false, false, false},
       quor::deck::DeckFields{std::nullopt, "Acme", false, false, std::nullopt, std::nullopt, false, false, {}}},
      {"updating dates", {std::nullopt, std::nullopt, false, true, true, false},
       quor::deck::DeckFields{std::nullopt, std::nullopt, false, true, "today", std::nullopt, false, false, {}}},
      {"fixed dates and numbers, not on the title slide", {"1 May", std::nullopt, true, true, false, true},
       quor::deck::DeckFields{std::nullopt, std::nullopt, true, true, "fixed", "1 May", true, true, {}}},
  };
  for (const auto& c : cases) EXPECT_EQ(deck_fields_of(c.fields), c.want) << c.what;
  // Today's date keeps the form of the slides' date fields; a type that names no form gives none.
  struct Form {
    // The type is matched as a whole: "datetime14" begins like "datetime1" and "datetime01" has
    // the same number, yet neither gets a form.
    const char* type;
    std::optional<std::string> want;
  } forms[] = {{"datetime1", "M/d/yyyy"},      {"datetime3", "d MMMM yyyy"}, {"datetime13", "h:mm:ss AM/PM"},
               {"datetimeFigureOut", "M/d/yyyy"}, {"datetime14", std::nullopt}, {"datetime01", std::nullopt},
               {"datetimeX", std::nullopt}};
  for (const auto& form : forms) {
    ImportedFields today{std::nullopt, std::nullopt, false, true, true, false, form.type};
    const auto got = deck_fields_of(today);
    ASSERT_TRUE(got);
    const auto it = got->extra.find("date_format");
    // A missing key is turned into an empty optional, so forms that are known and forms that are
    // not go through the same comparison.
    EXPECT_EQ(it == got->extra.end() ? std::nullopt : std::optional<std::string>(it->second.get<std::string>()), form.want)
        << form.type;
  }

  Folder f;
  ImportedDeck deck = deck_of(3);
  // A footer alone is enough to make the manifest carry a fields record, and each slide that does
  // not hide its fields then gets a generated block.
  deck.fields.footer = "Acme";
  deck.slides[1].hide_fields = true;
  const Written w = write(f, deck);
  ASSERT_TRUE(w.manifest.fields);
  EXPECT_TRUE(has_fields(w.slide(0)));
  EXPECT_NE(w.slide(0).find("Acme"), std::string::npos);
  EXPECT_FALSE(has_fields(w.slide(1)));
  EXPECT_TRUE(w.manifest.slides[1].hide_fields);
  EXPECT_TRUE(has_fields(w.slide(2)));
}

TEST(ImportInto, TheDeckKeepsTheOriginalsPage) {
  using quor::deck::SlideSize;
  // The whole record is compared, so the member left empty and the empty extra map are part of
  // what is expected.
  auto fixed = [](double w, double h, const char* preset) { return SlideSize{"fixed", w, h, std::string(preset), std::nullopt, {}}; };
  // Sizes are in EMU, 9525 to a CSS pixel. A page whose shape matches a preset takes the preset's
  // pixels whatever its real size: 9144000 by 6858000 would be 960 by 720 but becomes 1024 by 768.
  // The match allows for rounding, as 10080625 by 5670550 is not exactly 16:9. Any other shape is
  // converted directly: 7315200 / 9525 = 768 and 914400 / 9525 = 96.
  struct Case {
    const char* what;
    // Doubles let the table hold NAN and 1e12. Comparisons with NAN are false, so a range check
    // that only asks whether a side is too small or too large would let it through.
    double cx, cy;
    std::optional<SlideSize> want;
  } cases[] = {
      {"PowerPoint's widescreen", 12192000, 6858000, fixed(1920, 1080, "16-9")},
      {"LibreOffice's widescreen, rounded its own way", 10080625, 5670550, fixed(1920, 1080, "16-9")},
      {"4:3 in inches", 9144000, 6858000, fixed(1024, 768, "4-3")},
      {"4:3 in centimetres", 10080625, 7559675, fixed(1024, 768, "4-3")},
      {"16:10", 9144000, 5715000, fixed(1920, 1200, "16-10")},
      {"A4 landscape", 10692000, 7560000, fixed(1122, 794, "a4-landscape")},
      {"A4 portrait", 7560000, 10692000, fixed(794, 1122, "a4-portrait")},
      {"letter", 10058400, 7772400, fixed(1056, 816, "letter-landscape")},
      {"a banner: its own size in CSS pixels", 7315200, 914400, fixed(768, 96, "custom")},
      {"PowerPoint's A4 paper, which is not A4's shape", 9906000, 6858000, fixed(1040, 720, "custom")},
      {"a side of nothing", 0, 6858000, std::nullopt},
      {"a side no program makes", 1e12, 6858000, std::nullopt},
      {"not a number", NAN, 6858000, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(slide_size_of(c.cx, c.cy), c.want) << c.what;

  // The record is in the manifest on disk; the slides carry no size block of their own.
  Folder f;
  ImportedDeck deck = deck_of(1);
  // These are the numbers of the 4:3 case in centimetres above, so the same preset is expected
  // after the trip through the manifest.
  deck.slide_width = 10080625;
  deck.slide_height = 7559675;
  const Written w = write(f, deck);
  auto on_disk = Manifest::from_json_text(w.member("manifest.json"));
  ASSERT_TRUE(on_disk) << on_disk.error();
  EXPECT_EQ(on_disk->slide_size, fixed(1024, 768, "4-3"));
  EXPECT_EQ(w.slide(0).find("QUORVINE SIZE"), std::string::npos);
}

TEST(ImportInto, LinksBetweenSlidesBecomeSlideIds) {
  Folder f;
  ImportedDeck deck = deck_of(5);
  // The number after # is a slide's position counted from 1, so #3 means slides[2], while #9 is
  // past the end of this deck of five.
  deck.slides[0].html = slide_html("<div data-qv-action=\"slide:#3\">to three</div>\n"
                                   "<div data-qv-action=\"slide:#9\" data-qv-action-tip=\"gone\">to nine</div>\n");
  std::string errors;
  ::testing::internal::CaptureStderr();
  const Written w = write(f, deck);
  // The warning is printed while the import runs, so the capture must surround write and is ended
  // before anything is checked.
  errors = ::testing::internal::GetCapturedStderr();
  const auto& slides = w.manifest.slides;
  ASSERT_TRUE(slides[2].id);
  EXPECT_TRUE(std::regex_match(*slides[2].id, std::regex("[a-z0-9]{8}")));
  // Only the slide that is the target of a link gets an id; the slide holding the links and the
  // others stay without one.
  for (const std::size_t k : {0u, 1u, 3u, 4u}) EXPECT_FALSE(slides[k].id) << k;
  const std::string first = w.slide(0);
  EXPECT_NE(first.find("data-qv-action=\"slide:" + *slides[2].id + "\""), std::string::npos);
  // A link with no target loses its action and its tip, whose text is "gone", but the element and
  // its visible text stay.
  EXPECT_EQ(first.find("slide:#9"), std::string::npos);
  EXPECT_EQ(first.find("gone"), std::string::npos);
  EXPECT_NE(first.find("to nine"), std::string::npos);
  EXPECT_NE(errors.find("[quorvine:warn] import: 1 link(s) to a slide that is not in the file were left out"),
            std::string::npos)
      << errors;
}

TEST(ImportInto, KeptOriginalAndItsIndex) {
  Folder f;
  ImportedDeck deck = deck_of(2);
  deck.kept.deck = "deckid0001";
  // Kept parts are stored under pptx/, so this name would climb out to evil.xml beside the
  // manifest, which is where the test looks for it. The part is skipped and the import goes on,
  // unlike an image with such a name, which fails the import.
  deck.kept.parts = {{"../evil.xml", "refused name"},
                     {"ppt/presentation.xml", "<p:presentation/>"},
                     {"ppt/slides/slide1.xml", "<p:sld/>"}};
  deck.kept.slides.resize(2);
  deck.kept.slides[0].part = "ppt/slides/slide1.xml";
  deck.kept.slides[0].drawn = {"2"};
  // This is the key deck_of writes into the first slide's data-pptx attribute, and the index lists
  // it among its shapes at the end of this test.
  deck.kept.slides[0].members = {{"2", {"deckid0001/1/2"}}};
  // This part is not among the kept ones, and the slide lists nothing drawn; it still gets its own
  // entry in the index.
  deck.kept.slides[1].part = "ppt/slides/slide2.xml";
  deck.kept.refused = {"a macro"};
  deck.kept.media = {{"ppt/media/image1.png", "images/pptx-1.png"}};
  const Written w = write(f, deck);
  EXPECT_EQ(w.member("pptx/ppt/slides/slide1.xml"), "<p:sld/>");
  EXPECT_FALSE(fs::exists(f.path / "evil.xml"));
  auto index = quor::pptx_keep::Index::read(w.member("pptx/index.json"));
  ASSERT_TRUE(index) << index.error();
  EXPECT_EQ(index->deck, "deckid0001");
  // The index lists the parts in the order they were given, without the one whose name was
  // refused.
  EXPECT_EQ(index->parts, (std::vector<std::string>{"ppt/presentation.xml", "ppt/slides/slide1.xml"}));
  EXPECT_EQ(index->refused, std::vector<std::string>{"a macro"});
  ASSERT_EQ(index->slides.size(), 2u);
  // Fingerprints of the slides exactly as stored, and of their manifest entries.
  for (std::size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(index->slides[k].file, w.manifest.slides[k].file);
    // The fingerprint is computed here from the stored document, so the import has to take its own
    // after the generated blocks are in. A change to the document after that point would break the
    // match.
    EXPECT_EQ(index->slides[k].body, quor::pptx_keep::body_fingerprint(w.slide(k)));
    EXPECT_EQ(index->slides[k].props, quor::pptx_keep::slide_props_fingerprint(w.manifest.slides[k]));
    // This fingerprint also takes in a value computed from the whole manifest, so the manifest
    // must be settled before the index is made.
    EXPECT_EQ(index->slides[k].show_props,
              quor::pptx_keep::slide_show_fingerprint(w.manifest.slides[k],
                                                      quor::pptx_keep::show_clock_fingerprint(w.manifest)));
  }
  EXPECT_EQ(index->fields, quor::pptx_keep::fields_fingerprint(w.manifest));
  EXPECT_EQ(index->shapes.count("deckid0001/1/2"), 1u);
}

// Many kept parts, written while the slides are made: every one lands with its bytes, a part that would
// be the index's own member is replaced by the index (written later), and a part that cannot be written
// fails the import with the writer's message before any manifest is written.
TEST(ImportInto, ManyKeptPartsBesideTheSlides) {
  ImportedDeck deck = deck_of(40);
  deck.kept.deck = "deckid0001";
  deck.kept.slides.resize(40);
  // The remainder spreads 300 parts over seven folders, so many parts share a folder. Part 10
  // lands in part3 and part 12 in part5, the two paths used further down.
  for (int k = 0; k < 300; ++k)
    deck.kept.parts.emplace_back("ppt/part" + std::to_string(k % 7) + "/p" + std::to_string(k) + ".xml",
                                 "<x n=\"" + std::to_string(k) + "\"/>");
  deck.kept.parts.emplace_back("index.json", "not the index");
  // Slide numbers make each document depend on its position, so slides that were swapped or
  // numbered in the order they finished would show up.
  deck.fields.show_slide_number = true;
  deck.slides[3].hide_fields = true;
  {
    Folder f;
    const Written w = write(f, deck);
    // Each document with its own generated blocks: the number of its own position, none where hidden.
    for (std::size_t k = 0; k < deck.slides.size(); ++k) {
      // The expected document is rebuilt with the same two steps in the same order: theme CSS
      // first, then the fields block. The null pointer stands for the slide that hides its fields.
      const std::string css = quor::slides::apply_slide_css(deck.slides[k].html, "", w.manifest.theme, {}, std::nullopt);
      EXPECT_EQ(w.slide(k), quor::slides::inject_fields(css, k == 3 ? nullptr : &*w.manifest.fields, k, 40)) << k;
    }
    for (const auto& [part, bytes] : deck.kept.parts)
      if (part != "index.json") {
        EXPECT_EQ(w.member("pptx/" + part), bytes) << part;
      }
    auto index = quor::pptx_keep::Index::read(w.member("pptx/index.json"));
    ASSERT_TRUE(index) << index.error();
    // The count is 301: the 300 numbered parts and the entry named index.json, whose bytes were
    // replaced by the index itself.
    EXPECT_EQ(index->parts.size(), deck.kept.parts.size());
    EXPECT_EQ(index->slides.size(), 40u);
    EXPECT_EQ(index->slides[39].body, quor::pptx_keep::body_fingerprint(w.slide(39)));
  }
  {
    // An archive source collects its members in memory, so the path need not exist for the import
    // to succeed.
    quor::deck::PresentationSource source = quor::deck::ArchiveSource{"/nowhere/deck.qvnx", {}};
    auto m = import_into(source, deck, "t");
    ASSERT_TRUE(m) << m.error();
    const auto& files = std::get<quor::deck::ArchiveSource>(source).files;
    EXPECT_EQ(files.count("pptx/ppt/part3/p10.xml"), 1u);
    ASSERT_EQ(files.count("pptx/index.json"), 1u);
  }
  {
    Folder f;
    // A directory standing where the part's file should go makes that one write fail with "Is a
    // directory", while the parts around it can still be written.
    fs::create_directories(f.path / "pptx/ppt/part5/p12.xml");
    quor::deck::PresentationSource source = quor::deck::FolderSource{f.path};
    auto failed = import_into(source, deck, "t");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Failed to write " + (f.path / "pptx/ppt/part5/p12.xml").string() +
                                  ": Is a directory (os error 21)");
    EXPECT_FALSE(fs::exists(f.path / "manifest.json"));
    EXPECT_FALSE(fs::exists(f.path / "pptx/index.json"));
  }
}

TEST(ImportInto, AnInMemoryDeckTakesTheMembersToo) {
  quor::deck::PresentationSource source = quor::deck::ArchiveSource{"/nowhere/deck.qvnx", {}};
  ImportedDeck deck = deck_of(1);
  // An image with a climbing name fails the import and is not skipped, since slides may refer to
  // it by that name.
  deck.images = {{"../x.png", "bad"}};
  auto refused = import_into(source, deck, "t");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Invalid path component in filename: ../x.png");
  deck.images.clear();
  // The same source is used again after the refusal, so a failed import must leave it fit for
  // another try.
  auto m = import_into(source, deck, "t");
  ASSERT_TRUE(m) << m.error();
  const auto& files = std::get<quor::deck::ArchiveSource>(source).files;
  EXPECT_EQ(files.count("manifest.json"), 1u);
  EXPECT_EQ(files.count(m->slides[0].file), 1u);
}

}  // namespace
}  // namespace quor::pptx_import
