// The portal's file addresses, the producer mark in stored PNGs, and screenshots saved into folder and
// archive decks.
#include "quor/screenshot/screenshot.h"

#include <gtest/gtest.h>

#include <fstream>

#include "quor/base/base64.h"
#include "quor/base/random.h"
#include "quor/deck/source.h"

namespace quor::screenshot {
namespace {

namespace fs = std::filesystem;
using quor::app::AppState;
using quor::app::Managed;

TEST(FilePath, PortalAddresses) {
  const struct {
    const char* uri;
    std::optional<std::string> path;
  } cases[] = {
      {"file:///tmp/shot.png", "/tmp/shot.png"},
      {"file://host.example/tmp/shot.png", "/tmp/shot.png"},
      {"file:///tmp/my%20shot.png", "/tmp/my shot.png"},
      {"file:///tmp/100%zz.png", "/tmp/100%zz.png"},
      {"file:///tmp/end%2", "/tmp/end%2"},
      {"file:///tmp/caf%C3%A9.png", "/tmp/caf\xC3\xA9.png"},
      {"file:///tmp/bad%FF.png", std::nullopt},
      {"file:///tmp/shot.png%00.txt", std::nullopt},  // would open /tmp/shot.png        // decodes to bytes that are no UTF-8
      {"file:///tmp/%\xFF\xFE.png", std::nullopt},     // a "%" before bytes that are no text
      {"file://host", std::nullopt},
      {"file://", std::nullopt},
      {"https://example.com/shot.png", std::nullopt},
      {"FILE:///tmp/shot.png", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(file_path(c.uri), c.path) << c.uri;
}

// Written apart from the code under test, so that a wrong byte order there would show up here.
std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A chunk with a CRC that is not checked here (the walk does not read CRCs).
std::string chunk(std::string_view type, std::string_view data) {
  return be32(static_cast<std::uint32_t>(data.size())) + std::string(type) + std::string(data) + be32(0);
}

const std::string kSig("\x89PNG\r\n\x1a\n", 8);
// Thirteen data bytes and 12 around them make 25 bytes, the size the offsets in the mark test
// count on.
const std::string kIhdr = chunk("IHDR", std::string(13, '\1'));

// The chunk types in order, for a table's expectations.
std::vector<std::string> types(const std::string& png) {
  std::vector<std::string> out;
  // The walk starts past the signature and trusts each length, so it suits only well-formed input.
  // It stops once fewer than 12 bytes are left, without reporting them.
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t n = (std::uint32_t(static_cast<unsigned char>(png[at])) << 24) |
                            (std::uint32_t(static_cast<unsigned char>(png[at + 1])) << 16) |
                            (std::uint32_t(static_cast<unsigned char>(png[at + 2])) << 8) |
                            std::uint32_t(static_cast<unsigned char>(png[at + 3]));
    out.push_back(png.substr(at + 4, 4));
    at += 12 + n;
  }
  return out;
}

// Accepted rows check both the chunk order and the mark's exact bytes; refused rows check the
// error text. In the second row the two chunks with the keyword "Software" go, one of them without
// a NUL, while the "Comment" chunk and the empty tEXt stay.
TEST(MarkPng, OneProducerMarkRightAfterTheHeader) {
  const std::string idat = chunk("IDAT", "pixels");
  const std::string iend = chunk("IEND", "");
  const struct {
    std::string png;
    std::vector<std::string> types;  // empty: refused
    std::string error;
  } cases[] = {
      {kSig + kIhdr + idat + iend, {"IHDR", "tEXt", "IDAT", "IEND"}, ""},
      {kSig + kIhdr + chunk("tEXt", std::string("Software\0Other", 14)) + chunk("iTXt", "Software") +
           chunk("zTXt", std::string("Comment\0x", 9)) + chunk("tEXt", "") + idat + iend,
       {"IHDR", "tEXt", "zTXt", "tEXt", "IDAT", "IEND"}, ""},
      {"\xFF\xD8\xFF\xE0jpeg", {}, "not a PNG"},
      {kSig, {}, "a PNG has no header chunk"},
      {kSig + kIhdr + "short", {}, "a PNG chunk is cut short"},
      {kSig + kIhdr + be32(1000) + "IDAT" + "12345678", {}, "a PNG chunk is longer than the file"},
      {kSig + be32(0xFFFFFFFF) + "IDAT" + "1234", {}, "a PNG chunk is longer than the file"},
      {kSig + idat + kIhdr, {}, "a PNG starts with its header chunk"},
  };
  for (const auto& c : cases) {
    // The two bytes of the accented letter and the newline are outside printable ASCII, so the
    // expected text ends at "0.8.1".
    auto marked = mark_png(c.png, "Quorstudio Vine 0.8.1\xC3\xA9\n");
    if (c.types.empty()) {
      ASSERT_FALSE(marked) << c.error;
      EXPECT_EQ(marked.error(), c.error);
      continue;
    }
    ASSERT_TRUE(marked) << marked.error();
    EXPECT_EQ(types(*marked), c.types);
    // The mark's body and its CRC (the PNG standard's CRC-32 over type and data).
    const std::string expected = "tEXtSoftware" + std::string(1, '\0') + "Quorstudio Vine 0.8.1";
    // The mark's type begins after the signature (8), the header chunk (25) and the mark's own
    // length field (4), at offset 37.
    EXPECT_EQ(marked->substr(8 + 25 + 4, expected.size()), expected);
    EXPECT_EQ(marked->substr(8 + 25, 4), be32(static_cast<std::uint32_t>(expected.size() - 4)));
    EXPECT_EQ(marked->substr(8 + 25 + 4 + expected.size(), 4), be32(0xBCCA1D65u));  // zlib.crc32 of the body
  }
}

std::string url(std::string_view prefix, std::string_view bytes) {
  std::string out(prefix);
  append_base64(bytes, out);
  return out;
}

// A loaded deck of either kind in a temporary folder with a random name, so that runs do not meet,
// removed again at the end. The archive deck starts with no members and only names its file, which
// is not created.
struct Deck {
  fs::path dir = fs::temp_directory_path() / ("quor-shot-" + quor::random_name(8));
  Managed<AppState> state;
  explicit Deck(bool archive) {
    fs::create_directories(dir / "deck" / "images");
    // Held until the constructor returns, so manifest and source are set under one lock.
    auto g = state.lock();
    (**g).manifest.emplace();
    if (archive) (**g).source = quor::deck::ArchiveSource{dir / "deck.qvnx", {}};
    else (**g).source = quor::deck::FolderSource{dir / "deck"};
  }
  ~Deck() {
    // With an error code a failed removal does not throw, which in a destructor would end the test
    // program.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // The list is copied out while the temporary guard still holds the lock, and the lock is free
  // again when the call returns.
  std::vector<std::string> images() { return (**state.lock()).manifest->images; }
  std::string member(const std::string& name) {
    auto r = quor::deck::read_file(*(**state.lock()).source, name);
    // A failed read comes back as its error in parentheses, so a failed comparison shows the
    // reason.
    return r ? *r : "(" + r.error() + ")";
  }
};

// With no deck loaded, "No presentation loaded" shows that a row passed all checks on the picture
// itself: the one of exactly the largest size does, and so does an empty payload. The size in the
// message is a whole-number division, so one byte over the limit and 5.5 MB both read as 5 MB.
TEST(SaveScreenshot, RefusalsComeBeforeTheDeckIsLookedAt) {
  Managed<AppState> none;
  const struct {
    std::string data_url;
    std::string error;
  } cases[] = {
      {url("data:image/gif;base64,", "GIF89a"), "A screenshot must be a PNG or a JPEG"},
      {url("DATA:IMAGE/PNG;base64,", "x"), "A screenshot must be a PNG or a JPEG"},
      {"data:image/png", "A screenshot must be a PNG or a JPEG"},
      {"data:image/png;base64,QUJD\nREVG", "The screenshot did not decode: "},
      {"data:image/png;base64,QUJ", "The screenshot did not decode: "},
      {"data:image/png;base64,QUI=QUJD", "The screenshot did not decode: "},
      {"data:image/png;base64,QUJ=", "The screenshot did not decode: "},  // stray bits in the last symbol
      {url("data:image/jpeg;base64,", std::string(kMaxScreenshotBytes + 1, 'j')), "The screenshot is too large: 5 MB"},
      {url("data:image/jpeg;base64,", std::string(kMaxScreenshotBytes * 11 / 10, 'j')), "The screenshot is too large: 5 MB"},
      {url("data:image/jpeg;base64,", std::string(kMaxScreenshotBytes, 'j')), "No presentation loaded"},
      {"data:image/png;base64,", "No presentation loaded"},
  };
  for (const auto& c : cases) {
    auto saved = save_screenshot(none, c.data_url, "0.8.1");
    // Only the start of the address is printed, since some rows are several megabytes long.
    ASSERT_FALSE(saved) << c.data_url.substr(0, 40);
    // Compares the beginning only: the decoding rows leave out the detail that follows the colon.
    EXPECT_EQ(saved.error().rfind(c.error, 0), 0u) << saved.error();
  }
}

// Saves three pictures into each kind of deck, with an unlisted member planted under the name the
// second would otherwise get, then checks names, contents and the manifest.
TEST(SaveScreenshot, FreshNamesPastEveryMemberTheDeckHolds) {
  for (bool archive : {false, true}) {
    Deck d(archive);
    const std::string png = kSig + kIhdr + chunk("IEND", "");
    auto first = save_screenshot(d.state, url("data:image/png;base64,", png), "0.8.1");
    ASSERT_TRUE(first) << first.error();
    ASSERT_EQ(first->rfind("./images/screenshot-", 0), 0u);
    // Drops the leading "./" (2) and the trailing ".png" (4).
    const std::string stem = first->substr(2, first->size() - 2 - 4);  // images/screenshot-YYYYmmdd-HHMMSS
    // A member no list names takes a name too: the next picture must not go over it.
    const std::string unlisted = stem + "-2.png";
    if (archive) {
      // The guard must go out of scope before the next save, which takes the same lock itself.
      auto g = d.state.lock();
      std::get<quor::deck::ArchiveSource>(*(**g).source).files.emplace(unlisted, "someone's file");
    } else {
      std::ofstream(d.dir / "deck" / unlisted) << "someone's file";
    }
    auto second = save_screenshot(d.state, url("data:image/png;base64,", png), "0.8.1");
    auto third = save_screenshot(d.state, url("data:image/jpeg;base64,", "\xFF\xD8jpeg"), "0.8.1");
    ASSERT_TRUE(second && third);
    // The clock may have turned a second between the calls; within one second the counter goes on.
    if (second->find(stem) == 2) {
      // The first picture has the plain name and the planted member has "-2", so the counter,
      // which starts at 2, stops at 3.
      EXPECT_EQ(*second, "./" + stem + "-3.png") << archive;
    }
    // Only the ending is checked: with another extension the plain stem is free, so this name need
    // not carry a counter.
    EXPECT_EQ(third->substr(third->size() - 4), ".jpg");
    EXPECT_EQ(d.member(unlisted), "someone's file");
    // The list holds member names without "./", in the order they were saved, and the planted
    // member is not added to it.
    EXPECT_EQ(d.images(), (std::vector<std::string>{first->substr(2), second->substr(2), third->substr(2)}));
    EXPECT_EQ(types(d.member(first->substr(2))), (std::vector<std::string>{"IHDR", "tEXt", "IEND"}));
    // A JPEG gets no producer mark, so its bytes come back unchanged.
    EXPECT_EQ(d.member(third->substr(2)), "\xFF\xD8jpeg");
    EXPECT_NE(d.member("manifest.json").find(first->substr(2)), std::string::npos);
    // An archive deck's file is not rewritten by a screenshot.
    EXPECT_FALSE(fs::exists(d.dir / "deck.qvnx"));
  }
}

// The address's prefix alone decides the extension. mark_png refuses these bytes, and the save
// goes on with them unmarked instead of failing.
TEST(SaveScreenshot, PngBytesThatAreNoPngAreKeptAsTheyCame) {
  Deck d(false);
  auto saved = save_screenshot(d.state, url("data:image/png;base64,", "\xFF\xD8\xFF jpeg"), "0.8.1");
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved->substr(saved->size() - 4), ".png");
  EXPECT_EQ(d.member(saved->substr(2)), "\xFF\xD8\xFF jpeg");
}

}  // namespace
}  // namespace quor::screenshot
